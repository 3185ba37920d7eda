// The DOS program services on Linux: time, the console, waiting, running a program in place of
// this one and ending.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/common/dos_tm.h"
#include "platform/dos.h"
#include "platform/host/host.h"
#include "platform/host/host_shell.h"

namespace {

// Carries out the dos:: calls with POSIX and C library ones. Console text first flushes the
// matching stdio stream, then goes straight to the descriptor, so it stays behind output already
// buffered. Running another program prefers the overlay function in use to a search for the file.
void write_all(int fd, const char* text) {
  if (!text)
    return;
  size_t left = std::strlen(text);
  while (left > 0) {
    ssize_t n = ::write(fd, text, left);
    // A signal before any byte went out is no failure: the same rest is tried again.
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

bool executable_file(const std::string& path) {
  struct stat st;
  // Folders can pass X_OK too, so only regular files count.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string in_folder(const std::string& dir, const std::string& name) {
  std::string path = dir;
  path += '/';
  path += name;
  return path;
}

std::string find_overlay(const char* program) {
  std::string name = program;
  // A name with a slash is taken as it stands, with no search.
  if (name.find('/') != std::string::npos)
    return executable_file(name) ? name : "";
  std::string here = in_folder(".", name);
  if (executable_file(here))
    return here;
  return host::along_path(name);
}

}  // namespace

dos::time_t dos::time() {
  return static_cast<dos::time_t>(::time(nullptr));
}

dos::tm dos::localtime(dos::time_t t) {
  ::time_t native = static_cast<::time_t>(t);
  struct ::tm parts;
  if (!::localtime_r(&native, &parts))
    return dos::tm{};
  return dos_tm::from(parts);
}

void dos::write_stdout(const char* text) {
  std::fflush(stdout);
  write_all(STDOUT_FILENO, text);
}

void dos::write_stderr(const char* text) {
  std::fflush(stderr);
  write_all(STDERR_FILENO, text);
}

void dos::sleep(unsigned seconds) {
  struct timespec left {
    static_cast<::time_t>(seconds), 0
  };
  // nanosleep puts the unslept time back into left: 10 seconds interrupted after 4 go on for 6.
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

int dos::execlp_overlay(const char* program) {
  if (!program || !*program)
    return -1;
  if (host::Overlay instead = host::overlay_in_use())
    return instead(program);
  std::string path = find_overlay(program);
  if (path.empty())
    return -1;
  // Coming back from this call counts as failure, hence the -1.
  host::replace_process(path, {program});
  return -1;
}

[[noreturn]] void dos::exit(int status) {
  std::fflush(nullptr);
  std::exit(host::exit_status_for(status));
}
