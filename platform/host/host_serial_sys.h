// The few system calls the serial side makes, behind an interface so that it runs against a fake.
#pragma once

#include <termios.h>

#include <cerrno>

#include <string>

namespace host {

/// Each call answers as the system call of the same name does: -1 with errno set on failure.
class SerialSystem {
 public:
  virtual ~SerialSystem() = default;
  virtual int open(const char* path, int flags) = 0;
  /// As open, for an absolute path whose every part is reached without following a link
  /// (ELOOP), through folders that no group or other user may write (EPERM), to a character
  /// device (ENODEV). A system that cannot tell refuses (ENOTSUP).
  virtual int open_without_links(const char*, int) {
    errno = ENOTSUP;
    return -1;
  }
  virtual int close(int fd) = 0;
  /// Only the modem-line requests: TIOCEXCL, TIOCNXCL, TIOCMGET, TIOCMBIS, TIOCMBIC,
  /// TIOCGICOUNT.
  virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
  virtual int tcgetattr(int fd, termios* settings) = 0;
  virtual int tcsetattr(int fd, const termios* settings) = 0;
  /// One line for the user (standard error on the real system).
  virtual void report(const std::string& line) = 0;
  /// The one line an administrator must see: on the real system on standard error and in the
  /// monitor's log.
  virtual void alert(const std::string& line) { report(line); }
  /// The environment variable `name`, or null.
  virtual const char* getenv(const char* name) = 0;
};

/// The operating system itself.
SerialSystem& real_serial_system();

}  // namespace host
