// The Linux host's serial devices over the kernel's tty driver: the modem lines only, no data.
#include "platform/host/host_serial.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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

/// Why open_without_links refused a device, for the user.
std::string path_refusal(int error) {
  switch (error) {
    case ELOOP:
      return "a symbolic link lies on its path";
    case EPERM:
      return "a folder on its path may be written by other users";
    case ENODEV:
      return "not a character device";
    default:
      return std::strerror(error);
  }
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
  const int flags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  int fd = without_links_ ? sys_.open_without_links(device.c_str(), flags)
                          : sys_.open(device.c_str(), flags);
  if (fd < 0) {
    int error = errno;
    *why = without_links_ ? path_refusal(error) : std::strerror(error);
    if (error == EBUSY) {
      // The ports say nothing of a busy port (a caller may ask again); the user must still
      // learn which device it is and why.
      *why += " (another program holds it)";
      refused(com_number, device, *why, true);
      return serial::OpenResult::Busy;
    }
    refused(com_number, device, *why, false);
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
    refused(com_number, device, *why, false);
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
  t.busy_reported = false;
  t.last_dtr = false;
  *cts = (bits & TIOCM_CTS) != 0;
  return serial::OpenResult::Ok;
}

// Busy is said here once (the ports leave it to the caller), the other reasons by the ports.
// The failed open for the last DTR is the one line an administrator must see whatever it was.
void TtyDevices::refused(int com_number, const std::string& device, const std::string& why,
                         bool busy) {
  Tty& t = tty(com_number);
  std::string name = "COM" + std::to_string(com_number) + " (" + device + ")";
  if (t.last_dtr) {
    t.last_dtr = false;
    sys_.alert("the supply cannot be switched off: " + name +
               " cannot be opened to raise DTR: " + why);
  }
  if (busy && !t.busy_reported) {
    t.busy_reported = true;
    sys_.report("cannot use " + name + ": " + why);
  }
}

void TtyDevices::expect_last_dtr(int com_number) {
  Tty& t = tty(com_number);
  t.last_dtr = t.fd < 0;
}

// The exclusive mode is the tty's, not the descriptor's: left set while another process has the
// tty open, it would refuse every later open, the one for the last DTR among them.
void TtyDevices::close(int com_number) {
  Tty& t = tty(com_number);
  if (t.fd < 0)
    return;
  sys_.ioctl(t.fd, TIOCNXCL, nullptr);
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

/// Fails with `error`, closing `fd` (when open) first.
int refuse(int fd, int error) {
  if (fd >= 0)
    ::close(fd);
  errno = error;
  return -1;
}

/// One folder on the way, opened without following a link, that no group or other user may
/// write; -1 with errno otherwise.
int open_folder_step(int dir, const std::string& name) {
  int fd = ::openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd < 0 && errno == ENOTDIR && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode))
    return refuse(-1, ELOOP);
  if (fd < 0)
    return refuse(-1, errno);
  if (::fstat(fd, &st) != 0)
    return refuse(fd, errno);
  if (st.st_mode & (S_IWGRP | S_IWOTH))
    return refuse(fd, EPERM);
  return fd;
}

// Each step is taken from the folder before it, so that nothing can be swapped for a link
// between a check and the open.
int open_plain_device(const char* path, int flags) {
  if (path == nullptr || path[0] != '/')
    return refuse(-1, EINVAL);
  std::string rest = path + 1;
  int dir = open_folder_step(AT_FDCWD, "/");
  for (size_t slash; dir >= 0 && (slash = rest.find('/')) != std::string::npos;) {
    int next = slash == 0 ? -1 : open_folder_step(dir, rest.substr(0, slash));
    int error = slash == 0 ? EINVAL : errno;
    ::close(dir);
    if (next < 0)
      return refuse(-1, error);
    dir = next;
    rest.erase(0, slash + 1);
  }
  if (dir < 0)
    return -1;
  struct stat before, after;
  if (rest.empty() || ::fstatat(dir, rest.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0)
    return refuse(dir, rest.empty() ? EINVAL : errno);
  if (S_ISLNK(before.st_mode))
    return refuse(dir, ELOOP);
  if (!S_ISCHR(before.st_mode))
    return refuse(dir, ENODEV);
  int fd = ::openat(dir, rest.c_str(), flags | O_NOFOLLOW);
  int error = errno;
  ::close(dir);
  if (fd < 0)
    return refuse(-1, error);
  if (::fstat(fd, &after) != 0 || !S_ISCHR(after.st_mode) || after.st_rdev != before.st_rdev)
    return refuse(fd, ENODEV);
  return fd;
}

class RealSerialSystem : public SerialSystem {
 public:
  int open(const char* path, int flags) override { return ::open(path, flags); }
  int open_without_links(const char* path, int flags) override {
    return open_plain_device(path, flags);
  }
  int close(int fd) override { return ::close(fd); }
  int ioctl(int fd, unsigned long request, void* arg) override { return ::ioctl(fd, request, arg); }
  int tcgetattr(int fd, termios* settings) override { return ::tcgetattr(fd, settings); }
  int tcsetattr(int fd, const termios* settings) override {
    return ::tcsetattr(fd, TCSANOW, settings);
  }
  void report(const std::string& line) override { say(line); }
  void alert(const std::string& line) override { host::alert(line); }
  const char* getenv(const char* name) override { return std::getenv(name); }
};

struct PortsInUse {
  std::unique_ptr<serial::Ports> ports;
  SerialSystem* sys = nullptr;
  TtyDevices* ttys = nullptr;  ///< under the layer, when there is one
  DeviceLayer layer;
  // What the ttys were told, for ttys made again under a layer.
  std::string mapped[5];
  bool without_links = false;
};

PortsInUse& in_use() {
  static PortsInUse instance;
  return instance;
}

void make_ports(SerialSystem& sys) {
  PortsInUse& u = in_use();
  auto ttys = std::make_unique<TtyDevices>(sys);
  for (int n = 1; n <= 4; ++n)
    if (!u.mapped[n].empty())
      ttys->map_device(n, u.mapped[n]);
  if (u.without_links)
    ttys->open_without_links();
  u.sys = &sys;
  u.ttys = ttys.get();
  std::unique_ptr<serial::Devices> devices = std::move(ttys);
  if (u.layer)
    devices = u.layer(std::move(devices));
  u.ports = std::make_unique<serial::Ports>(std::move(devices));
}

}  // namespace

SerialSystem& real_serial_system() {
  static RealSerialSystem system;
  return system;
}

serial::Ports& serial_ports() {
  PortsInUse& u = in_use();
  if (!u.ports)
    make_ports(real_serial_system());
  return *u.ports;
}

void map_com_device(int com_number, const std::string& device) {
  serial_ports();
  if (com_number >= 1 && com_number <= 4)
    in_use().mapped[com_number] = device;
  in_use().ttys->map_device(com_number, device);
}

void expect_last_dtr(int com_number) {
  serial_ports();
  in_use().ttys->expect_last_dtr(com_number);
}

void open_devices_without_links() {
  serial_ports();
  in_use().without_links = true;
  in_use().ttys->open_without_links();
}

void use_serial_system(SerialSystem* sys) {
  // Fresh ports: what the ports over the system before were told (mapped devices, no links)
  // belonged to that world; only the layer stays.
  PortsInUse& u = in_use();
  for (std::string& device : u.mapped) device.clear();
  u.without_links = false;
  make_ports(sys ? *sys : real_serial_system());
}

void layer_serial_devices(DeviceLayer layer) {
  PortsInUse& u = in_use();
  u.layer = std::move(layer);
  make_ports(u.sys ? *u.sys : real_serial_system());
}

}  // namespace host

serial::Ports& serial::ports() {
  return host::serial_ports();
}
