// A serial system call layer for tests: devices by path, every call recorded, nothing real.
#pragma once

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "platform/host/host_serial_sys.h"

namespace host_test {

struct FakeDevice {
  bool present = true;
  int open_error = 0;       ///< errno that open fails with, 0: opens
  bool modem_lines = true;  ///< false: TIOCMGET fails with ENOTTY (a pseudo-terminal)
  bool counters = true;     ///< the driver answers TIOCGICOUNT
  bool held_elsewhere = false;  ///< another program holds it locked: every open fails with EBUSY
  /// Another program has the tty open without locking it (the other end of a pseudo-terminal, a
  /// getty): the exclusive mode then outlives the last close of ours, as the kernel keeps it.
  bool open_elsewhere = false;
  /// errno that open_without_links fails with: ELOOP (a link on the way), EPERM (a folder that
  /// others may write), ENODEV (not a character device); 0: none of these.
  int path_error = 0;
  int reads_left = -1;  ///< TIOCMGET answers this many more times, then fails with EIO (-1: always)
  bool exclusive = false;  ///< TIOCEXCL set and not yet released with TIOCNXCL
  int lines = 0;           ///< TIOCM_RTS and TIOCM_DTR as the device has them
  bool cts = false;
  int cts_count = 0;
  int frame_count = 0;  ///< framing errors, as the kernel counts them
  termios settings{};
};

class FakeSerialSystem : public host::SerialSystem {
 public:
  FakeSerialSystem() {
    // Indexing creates the entry, so ttyS0 to ttyS3 exist from the start; any other path fails
    // with ENOENT until a test adds it.
    for (int n = 0; n < 4; ++n) devices["/dev/ttyS" + std::to_string(n)];
    for (auto& [path, device] : devices) {
      device.settings.c_cflag = B9600 | CS8 | CREAD | HUPCL;
      cfsetospeed(&device.settings, B9600);
      cfsetispeed(&device.settings, B9600);
    }
  }

  int open(const char* path, int flags) override {
    calls.push_back(std::string("open ") + path);
    open_flags = flags;
    auto it = devices.find(path);
    if (it == devices.end() || !it->second.present)
      return fail(ENOENT);
    if (it->second.open_error)
      return fail(it->second.open_error);
    if (it->second.held_elsewhere || it->second.exclusive)
      return fail(EBUSY);
    int fd = next_fd++;
    fds[fd] = path;
    return fd;
  }
  int open_without_links(const char* path, int flags) override {
    auto it = devices.find(path);
    if (it != devices.end() && it->second.path_error) {
      calls.push_back(std::string("open ") + path);
      return fail(it->second.path_error);
    }
    return open(path, flags);
  }
  int close(int fd) override {
    calls.push_back("close " + std::to_string(fd));
    auto it = fds.find(fd);
    if (it == fds.end())
      return fail(EBADF);
    FakeDevice& device = devices[it->second];
    fds.erase(it);
    if (!device.open_elsewhere)
      device.exclusive = false;  // the tty's last close releases it
    return 0;
  }
  int ioctl(int fd, unsigned long request, void* arg) override {
    FakeDevice* device = device_of(fd);
    std::string name = request_name(request);
    int* bits = static_cast<int*>(arg);
    if (request == TIOCMBIS || request == TIOCMBIC)
      name += " " + line_names(*bits);
    calls.push_back("ioctl " + name);
    if (!device)
      return fail(EBADF);
    if (!device->present)
      return fail(EIO);
    switch (request) {
      case TIOCEXCL:
        device->exclusive = true;
        return 0;
      case TIOCNXCL:
        device->exclusive = false;
        return 0;
      case TIOCMGET:
        if (!device->modem_lines)
          return fail(ENOTTY);
        if (device->reads_left == 0)
          return fail(EIO);
        if (device->reads_left > 0)
          --device->reads_left;
        *bits = device->lines | (device->cts ? TIOCM_CTS : 0);
        return 0;
      case TIOCMBIS:
        device->lines |= *bits;
        return 0;
      case TIOCMBIC:
        device->lines &= ~*bits;
        return 0;
      case TIOCGICOUNT: {
        if (!device->counters)
          return fail(EINVAL);
        auto* counts = static_cast<serial_icounter_struct*>(arg);
        *counts = serial_icounter_struct{};
        counts->cts = device->cts_count;
        counts->frame = device->frame_count;
        return 0;
      }
      default:
        return fail(EINVAL);
    }
  }
  int tcgetattr(int fd, termios* settings) override {
    FakeDevice* device = device_of(fd);
    if (!device)
      return fail(EBADF);
    *settings = device->settings;
    return 0;
  }
  int tcsetattr(int fd, const termios* settings) override {
    calls.push_back("tcsetattr");
    FakeDevice* device = device_of(fd);
    if (!device)
      return fail(EBADF);
    device->settings = *settings;
    return 0;
  }
  void report(const std::string& line) override { reports.push_back(line); }
  void alert(const std::string& line) override { alerts.push_back(line); }
  const char* getenv(const char* name) override {
    auto it = environment.find(name);
    return it == environment.end() ? nullptr : it->second.c_str();
  }

  /// The UPS: CTS to `on`, counted as the kernel counts each edge.
  void set_cts(const std::string& path, bool on) {
    FakeDevice& device = devices[path];
    // Setting the level it already has is no edge: off, on, on, off counts 2.
    if (device.cts != on)
      ++device.cts_count;
    device.cts = on;
  }
  /// A CTS pulse that came and went between two reads.
  void pulse_cts(const std::string& path) { devices[path].cts_count += 2; }
  int open_count() const { return static_cast<int>(fds.size()); }
  void clear_calls() { calls.clear(); }

  std::map<std::string, FakeDevice> devices;
  std::map<std::string, std::string> environment;
  std::vector<std::string> calls;
  std::vector<std::string> reports;
  std::vector<std::string> alerts;
  int open_flags = 0;

 private:
  static int fail(int error) {
    errno = error;
    return -1;
  }
  FakeDevice* device_of(int fd) {
    auto it = fds.find(fd);
    return it == fds.end() ? nullptr : &devices[it->second];
  }
  static std::string request_name(unsigned long request) {
    switch (request) {
      case TIOCEXCL:
        return "TIOCEXCL";
      case TIOCNXCL:
        return "TIOCNXCL";
      case TIOCMGET:
        return "TIOCMGET";
      case TIOCMBIS:
        return "TIOCMBIS";
      case TIOCMBIC:
        return "TIOCMBIC";
      case TIOCGICOUNT:
        return "TIOCGICOUNT";
      default:
        return "other";
    }
  }
  // DTR comes first whatever the caller's order, so both bits give "DTR|RTS", the text tests must
  // match.
  static std::string line_names(int bits) {
    std::string names;
    if (bits & TIOCM_DTR)
      names += "DTR";
    if (bits & TIOCM_RTS)
      names += names.empty() ? "RTS" : "|RTS";
    return names;
  }

  std::map<int, std::string> fds;
  int next_fd = 3;
};

}  // namespace host_test
