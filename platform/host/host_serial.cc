// The Linux host's serial devices over the kernel's tty driver: the modem lines only, no data.
#include "platform/host/host_serial.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/host_journal.h"

namespace host {

namespace {

int tiocm_of(serial::Line line) {
  return line == serial::Line::Rts ? TIOCM_RTS : TIOCM_DTR;
}

// The TIOCM bits to raise and to drop for the two outputs.
void split_lines(bool dtr, bool rts, int* up, int* down) {
  (dtr ? *up : *down) |= TIOCM_DTR;
  (rts ? *up : *down) |= TIOCM_RTS;
}

}  // namespace

std::string com_device(SerialSystem& sys, int com_number) {
  std::string variable = "VANTREL_COM" + std::to_string(com_number);
  const char* mapped = sys.getenv(variable.c_str());
  if (mapped && *mapped)
    return mapped;
  return "/dev/ttyS" + std::to_string(com_number - 1);
}

TtyDevices::TtyDevices(SerialSystem& sys) : sys_(sys) {}

TtyDevices::~TtyDevices() {
  for (int n = 1; n <= 4; ++n) close(n);
}

TtyDevices::Tty& TtyDevices::tty(int com_number) {
  return ttys_[com_number >= 1 && com_number <= 4 ? com_number : 0];
}

std::string TtyDevices::device_of(int com_number) {
  const Tty& t = tty(com_number);
  return t.mapped.empty() ? com_device(sys_, com_number) : t.mapped;
}

void TtyDevices::map_device(int com_number, const std::string& device) {
  if (com_number >= 1 && com_number <= 4)
    ttys_[com_number].mapped = device;
}

// The kernel raises DTR and RTS when a tty opens at a non-zero speed, and the drop to speed 0
// lowers them; a port left at speed 0 opens later without touching them. HUPCL cleared keeps
// the lines as they are when the port closes.
serial::OpenResult TtyDevices::open(int com_number, const std::string& device, bool* cts,
                                    std::string* why) {
  Tty& t = tty(com_number);
  int fd = sys_.open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    if (error == EBUSY)
      return serial::OpenResult::Busy;
    *why = std::strerror(error);
    return serial::OpenResult::Unusable;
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
    *why = error == ENOTTY || error == EINVAL ? "it has no modem lines" : std::strerror(error);
    return serial::OpenResult::Unusable;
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
  t.counters = sys_.ioctl(fd, TIOCGICOUNT, &counts) == 0;
  t.cts_count = counts.cts;
  t.errors = {counts.frame, counts.parity, counts.overrun, counts.buf_overrun};
  t.fd = fd;
  *cts = (bits & TIOCM_CTS) != 0;
  return serial::OpenResult::Ok;
}

void TtyDevices::close(int com_number) {
  Tty& t = tty(com_number);
  if (t.fd < 0)
    return;
  sys_.close(t.fd);
  t.fd = -1;
}

bool TtyDevices::set_line(int com_number, serial::Line line, bool on) {
  int bit = tiocm_of(line);
  return sys_.ioctl(tty(com_number).fd, on ? TIOCMBIS : TIOCMBIC, &bit) >= 0;
}

bool TtyDevices::set_lines(int com_number, bool dtr, bool rts) {
  int up = 0, down = 0;
  split_lines(dtr, rts, &up, &down);
  int fd = tty(com_number).fd;
  return (!up || sys_.ioctl(fd, TIOCMBIS, &up) >= 0) &&
         (!down || sys_.ioctl(fd, TIOCMBIC, &down) >= 0);
}

void TtyDevices::restore_lines(int com_number, bool dtr, bool rts) {
  int up = 0, down = 0;
  split_lines(dtr, rts, &up, &down);
  int fd = tty(com_number).fd;
  if (up)
    sys_.ioctl(fd, TIOCMBIS, &up);
  if (down)
    sys_.ioctl(fd, TIOCMBIC, &down);
}

bool TtyDevices::read_status(int com_number, uint8_t* lines, bool* moved) {
  Tty& t = tty(com_number);
  int bits = 0;
  if (sys_.ioctl(t.fd, TIOCMGET, &bits) < 0)
    return false;
  // The counter catches a change that came and went between two reads.
  if (t.counters) {
    serial_icounter_struct counts{};
    if (sys_.ioctl(t.fd, TIOCGICOUNT, &counts) == 0) {
      *moved = counts.cts != t.cts_count;
      t.cts_count = counts.cts;
    } else {
      t.counters = false;
    }
  }
  uint8_t msr = 0;
  if (bits & TIOCM_CTS)
    msr |= 0x10;
  if (bits & TIOCM_DSR)
    msr |= 0x20;
  if (bits & TIOCM_RNG)
    msr |= 0x40;
  if (bits & TIOCM_CAR)
    msr |= 0x80;
  *lines = msr;
  return true;
}

// Each counter that moved since the last look is one kind of error.
int TtyDevices::take_errors(int com_number) {
  Tty& t = tty(com_number);
  serial_icounter_struct counts{};
  if (!t.counters || sys_.ioctl(t.fd, TIOCGICOUNT, &counts) != 0)
    return 0;
  int errors = 0;
  if (counts.frame != t.errors.frame)
    errors |= CE_FRAME;
  if (counts.parity != t.errors.parity)
    errors |= CE_RXPARITY;
  if (counts.overrun != t.errors.overrun)
    errors |= CE_OVERRUN;
  if (counts.buf_overrun != t.errors.buf_overrun)
    errors |= CE_RXOVER;
  t.errors = {counts.frame, counts.parity, counts.overrun, counts.buf_overrun};
  return errors;
}

void TtyDevices::report(const std::string& line) {
  sys_.report(line);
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

std::unique_ptr<serial::Ports>& ports_instance() {
  static std::unique_ptr<serial::Ports> instance;
  return instance;
}

std::unique_ptr<serial::Ports> ports_over(SerialSystem& sys) {
  return std::make_unique<serial::Ports>(std::make_unique<TtyDevices>(sys));
}

}  // namespace

SerialSystem& real_serial_system() {
  static RealSerialSystem system;
  return system;
}

serial::Ports& serial_ports() {
  auto& instance = ports_instance();
  if (!instance)
    instance = ports_over(real_serial_system());
  return *instance;
}

void map_com_device(int com_number, const std::string& device) {
  static_cast<TtyDevices&>(serial_ports().devices()).map_device(com_number, device);
}

void use_serial_system(SerialSystem* sys) {
  ports_instance() = ports_over(sys ? *sys : real_serial_system());
}

}  // namespace host

serial::Ports& serial::ports() {
  return host::serial_ports();
}
