// A preload library that makes one pseudo-terminal look like a serial port with modem lines,
// for measuring programs on a machine without one. Not part of the build: bench/idle/*.sh
// compiles it.
//
//   FAKE_SERIAL_DEVICE  the pseudo-terminal (its slave, such as /dev/pts/3)
//   FAKE_SERIAL_CTS     a file: CTS is raised while it starts with '1'
//   FAKE_SERIAL_LOG     a file that gets one line per change of RTS or DTR:
//                       "<seconds since the epoch> <pid> RTS=<0|1> DTR=<0|1>"
//   FAKE_SERIAL_LOST    a file: while it exists, the modem line calls fail with EIO, as on
//                       a port whose adapter was pulled out
//
// TIOCMGET, TIOCMSET, TIOCMBIS and TIOCMBIC on that device are answered here (DSR is always
// raised, CD and RI never); TIOCGICOUNT fails with EINVAL, as on a port without counters.
// Every other call goes to the C library. Built for i386, it also answers __ioctl_time64,
// which 32-bit programs built with a 64-bit time_t (32-bit Wine) call in place of ioctl.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using IoctlFn = int (*)(int, unsigned long, ...);

int lines = 0;  // RTS and DTR as this process last set them
bool device_known = false;
dev_t device_rdev = 0;
struct timespec cts_stamp {};
bool cts_raised = false;

bool is_the_device(int fd) {
  if (!device_known) {
    const char* path = std::getenv("FAKE_SERIAL_DEVICE");
    struct stat st;
    if (path == nullptr || ::stat(path, &st) != 0 || !S_ISCHR(st.st_mode))
      return false;
    device_rdev = st.st_rdev;
    device_known = true;
  }
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device_rdev;
}

/// The control file is read again only when it has changed.
bool cts() {
  const char* path = std::getenv("FAKE_SERIAL_CTS");
  struct stat st;
  if (path == nullptr || ::stat(path, &st) != 0)
    return false;
  if (st.st_mtim.tv_sec == cts_stamp.tv_sec && st.st_mtim.tv_nsec == cts_stamp.tv_nsec)
    return cts_raised;
  cts_stamp = st.st_mtim;
  char first = '0';
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    if (::read(fd, &first, 1) != 1)
      first = '0';
    ::close(fd);
  }
  cts_raised = first == '1';
  return cts_raised;
}

bool lost() {
  const char* path = std::getenv("FAKE_SERIAL_LOST");
  struct stat st;
  return path != nullptr && ::stat(path, &st) == 0;
}

void record(int before) {
  if (before == lines)
    return;
  const char* path = std::getenv("FAKE_SERIAL_LOG");
  if (path == nullptr)
    return;
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0)
    return;
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  char text[96];
  int n = std::snprintf(text, sizeof text, "%lld.%03ld %d RTS=%d DTR=%d\n",
                        static_cast<long long>(now.tv_sec), now.tv_nsec / 1000000,
                        static_cast<int>(::getpid()), (lines & TIOCM_RTS) ? 1 : 0,
                        (lines & TIOCM_DTR) ? 1 : 0);
  if (n > 0) [[maybe_unused]]
    ssize_t w = ::write(fd, text, static_cast<size_t>(n));
  ::close(fd);
}

int modem_lines(unsigned long request, int* bits) {
  if (bits == nullptr) {
    errno = EFAULT;
    return -1;
  }
  const int before = lines;
  const int ours = TIOCM_RTS | TIOCM_DTR;
  switch (request) {
    case TIOCMGET:
      *bits = lines | TIOCM_DSR | (cts() ? TIOCM_CTS : 0);
      return 0;
    case TIOCMSET:
      lines = *bits & ours;
      break;
    case TIOCMBIS:
      lines |= *bits & ours;
      break;
    case TIOCMBIC:
      lines &= ~(*bits & ours);
      break;
    default:
      break;
  }
  record(before);
  return 0;
}

int answer(int fd, unsigned long request, void* arg, IoctlFn real) {
  const bool modem = request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS ||
                     request == TIOCMBIC || request == TIOCGICOUNT;
  if (modem && is_the_device(fd)) {
    if (request == TIOCGICOUNT || lost()) {
      errno = request == TIOCGICOUNT ? EINVAL : EIO;
      return -1;
    }
    return modem_lines(request, static_cast<int*>(arg));
  }
  return real(fd, request, arg);
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  static IoctlFn real = reinterpret_cast<IoctlFn>(dlsym(RTLD_NEXT, "ioctl"));
  return answer(fd, request, arg, real);
}

#if defined(__i386__)
extern "C" int __ioctl_time64(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  static IoctlFn real = reinterpret_cast<IoctlFn>(dlsym(RTLD_NEXT, "__ioctl_time64"));
  return answer(fd, request, arg, real);
}
#endif
