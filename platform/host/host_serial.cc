// The Linux host's serial ports over the kernel's tty driver: the modem lines only, no data.
#include "platform/host/host_serial.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/host_journal.h"
#include "platform/host/host_serial_port.h"

namespace host {

namespace {

constexpr uint16_t kBase[5] = {0, 0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr uint8_t kMcrDtr = 0x01;
constexpr uint8_t kMcrRts = 0x02;
constexpr uint8_t kNoDevice = 0xFF;

bool valid(int com_number) {
  return com_number >= 1 && com_number <= 4;
}

std::string name_of(const SerialPorts::Port& port) {
  return "COM" + std::to_string(port.number) + " (" + port.device + ")";
}

}  // namespace

std::string com_device(SerialSystem& sys, int com_number) {
  std::string variable = "VANTREL_COM" + std::to_string(com_number);
  const char* mapped = sys.getenv(variable.c_str());
  if (mapped && *mapped)
    return mapped;
  return "/dev/ttyS" + std::to_string(com_number - 1);
}

SerialPorts::SerialPorts(SerialSystem& sys) : sys_(sys), ports_(new Port[5]) {
  for (int n = 0; n < 5; ++n) ports_[n].number = n;
}

SerialPorts::~SerialPorts() {
  for (int n = 1; n <= 4; ++n) close_device(ports_[n]);
}

SerialPorts::Port& SerialPorts::port(int com_number) {
  return ports_[valid(com_number) ? com_number : 0];
}

// The kernel raises DTR and RTS when a tty opens at a non-zero speed, and the drop to speed 0
// lowers them; a port left at speed 0 opens later without touching them. HUPCL cleared keeps
// the lines as they are when the port closes.
OpenResult SerialPorts::open_device(Port& port) {
  port.device = device_of(port.number);
  int fd = sys_.open(port.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    if (error == EBUSY)
      return OpenResult::Busy;
    refused(port, std::strerror(error));
    return OpenResult::Unusable;
  }
  int bits = 0;
  bool exclusive = sys_.ioctl(fd, TIOCEXCL, nullptr) == 0;
  if (!exclusive || sys_.ioctl(fd, TIOCMGET, &bits) < 0) {
    int error = errno;
    // The exclusive mode outlives our descriptor while another program holds the tty open:
    // a port we cannot use must not stay locked against everyone else.
    if (exclusive)
      sys_.ioctl(fd, TIOCNXCL, nullptr);
    sys_.close(fd);
    refused(port,
            error == ENOTTY || error == EINVAL ? "it has no modem lines" : std::strerror(error));
    return OpenResult::Unusable;
  }
  termios settings;
  if (sys_.tcgetattr(fd, &settings) == 0) {
    settings.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    settings.c_cflag |= CLOCAL | CREAD;
    cfsetospeed(&settings, B0);
    cfsetispeed(&settings, B0);
    sys_.tcsetattr(fd, &settings);
  }
  serial_icounter_struct counts{};
  port.counters = sys_.ioctl(fd, TIOCGICOUNT, &counts) == 0;
  port.cts_count = counts.cts;
  port.cts = (bits & TIOCM_CTS) != 0;
  port.fd = fd;
  port.ever_open = true;
  return OpenResult::Ok;
}

void SerialPorts::refused(Port& port, const char* why) {
  // A device that went away while in use has said so already.
  if (port.refusal_reported || port.gone)
    return;
  port.refusal_reported = true;
  sys_.report("cannot use " + name_of(port) + ": " + why);
}

void SerialPorts::close_device(Port& port) {
  if (port.fd < 0)
    return;
  sys_.close(port.fd);
  port.fd = -1;
}

void SerialPorts::lost(Port& port) {
  close_device(port);
  port.cts = false;
  if (port.gone)
    return;
  port.gone = true;
  sys_.report(name_of(port) + " is gone: no CTS until it is back");
}

// A device that went away is looked for again at every use; when it is back its lines are
// driven as the program last asked.
bool SerialPorts::usable(Port& port) {
  if (port.fd >= 0)
    return true;
  if (open_device(port) != OpenResult::Ok)
    return false;
  if (port.gone) {
    port.gone = false;
    port.refusal_reported = false;
    int up = port.wanted & (TIOCM_RTS | TIOCM_DTR);
    int down = ~port.wanted & (TIOCM_RTS | TIOCM_DTR);
    if (up)
      sys_.ioctl(port.fd, TIOCMBIS, &up);
    if (down)
      sys_.ioctl(port.fd, TIOCMBIC, &down);
    sys_.report(name_of(port) + " is back: port reopened");
  }
  return true;
}

std::string SerialPorts::device_of(int com_number) {
  Port& p = port(com_number);
  return p.mapped.empty() ? com_device(sys_, com_number) : p.mapped;
}

void SerialPorts::map_device(int com_number, const std::string& device) {
  if (valid(com_number))
    ports_[com_number].mapped = device;
}

bool SerialPorts::reachable(int com_number) {
  return valid(com_number) && usable(ports_[com_number]);
}

OpenResult SerialPorts::driver_open(int com_number) {
  if (!valid(com_number))
    return OpenResult::Unusable;
  Port& port = ports_[com_number];
  if (port.driver)
    return OpenResult::Busy;
  if (port.fd < 0) {
    OpenResult result = open_device(port);
    if (result != OpenResult::Ok)
      return result;
  }
  port.driver = true;
  port.gone = false;
  port.events = 0;
  port.event_mask = 0;
  port.block = {};
  return OpenResult::Ok;
}

void SerialPorts::driver_close(int com_number) {
  if (!valid(com_number))
    return;
  Port& port = ports_[com_number];
  port.driver = false;
  port.gone = false;
  close_device(port);
}

bool SerialPorts::driver_is_open(int com_number) const {
  return valid(com_number) && ports_[com_number].driver;
}

void SerialPorts::drive(int com_number, int line, bool on) {
  if (!valid(com_number))
    return;
  Port& port = ports_[com_number];
  port.wanted = on ? port.wanted | line : port.wanted & ~line;
  if (!usable(port))
    return;
  if (sys_.ioctl(port.fd, on ? TIOCMBIS : TIOCMBIC, &line) < 0)
    lost(port);
}

uint8_t SerialPorts::modem_status(int com_number) {
  if (!valid(com_number))
    return 0;
  Port& port = ports_[com_number];
  if (!usable(port))
    return 0;
  int bits = 0;
  if (sys_.ioctl(port.fd, TIOCMGET, &bits) < 0) {
    lost(port);
    return 0;
  }
  bool cts = (bits & TIOCM_CTS) != 0;
  // The counter catches a change that came and went between two reads; without one only a
  // different level shows.
  bool changed = cts != port.cts;
  if (port.counters) {
    serial_icounter_struct counts{};
    if (sys_.ioctl(port.fd, TIOCGICOUNT, &counts) == 0) {
      changed = changed || counts.cts != port.cts_count;
      port.cts_count = counts.cts;
    } else {
      port.counters = false;
    }
  }
  port.cts = cts;
  uint8_t msr = 0;
  if (changed)
    msr |= 0x01;
  if (cts)
    msr |= 0x10;
  if (bits & TIOCM_DSR)
    msr |= 0x20;
  if (bits & TIOCM_RNG)
    msr |= 0x40;
  if (bits & TIOCM_CAR)
    msr |= 0x80;
  return msr;
}

namespace {

int com_of_address(uint16_t address, int* offset) {
  for (int n = 1; n <= 4; ++n) {
    if (address >= kBase[n] && address < kBase[n] + 8) {
      *offset = address - kBase[n];
      return n;
    }
  }
  return 0;
}

}  // namespace

uint8_t SerialPorts::in(uint16_t address) {
  int offset = 0;
  int n = com_of_address(address, &offset);
  if (n == 0 || (offset != 4 && offset != 6))
    return kNoDevice;
  Port& port = ports_[n];
  if (!usable(port) && !port.gone)
    return kNoDevice;
  if (offset == 6)
    return modem_status(n);
  uint8_t mcr = port.mcr & static_cast<uint8_t>(~(kMcrDtr | kMcrRts));
  if (port.wanted & TIOCM_DTR)
    mcr |= kMcrDtr;
  if (port.wanted & TIOCM_RTS)
    mcr |= kMcrRts;
  return mcr;
}

void SerialPorts::out(uint16_t address, uint8_t value) {
  int offset = 0;
  int n = com_of_address(address, &offset);
  if (n == 0 || offset != 4)
    return;
  Port& port = ports_[n];
  if (!usable(port) && !port.gone)
    return;
  port.mcr = value;
  int up = 0, down = 0;
  ((value & kMcrDtr) ? up : down) |= TIOCM_DTR;
  ((value & kMcrRts) ? up : down) |= TIOCM_RTS;
  port.wanted = up;
  if (port.fd < 0)
    return;
  if ((up && sys_.ioctl(port.fd, TIOCMBIS, &up) < 0) ||
      (down && sys_.ioctl(port.fd, TIOCMBIC, &down) < 0)) {
    lost(port);
  }
}

// ---- The real system and the process's ports --------------------------------------------------

namespace {

class RealSerialSystem : public SerialSystem {
 public:
  int open(const char* path, int flags) override { return ::open(path, flags); }
  int close(int fd) override { return ::close(fd); }
  int ioctl(int fd, unsigned long request, void* arg) override { return ::ioctl(fd, request, arg); }
  int tcgetattr(int fd, termios* settings) override { return ::tcgetattr(fd, settings); }
  int tcsetattr(int fd, const termios* settings) override {
    return ::tcsetattr(fd, TCSANOW, settings);
  }
  void report(const std::string& line) override { say(line); }
  const char* getenv(const char* name) override { return std::getenv(name); }
};

std::unique_ptr<SerialPorts>& ports_instance() {
  static std::unique_ptr<SerialPorts> instance;
  return instance;
}

}  // namespace

SerialSystem& real_serial_system() {
  static RealSerialSystem system;
  return system;
}

SerialPorts& serial_ports() {
  auto& instance = ports_instance();
  if (!instance)
    instance = std::make_unique<SerialPorts>(real_serial_system());
  return *instance;
}

void use_serial_system(SerialSystem* sys) {
  ports_instance() = std::make_unique<SerialPorts>(sys ? *sys : real_serial_system());
}

}  // namespace host
