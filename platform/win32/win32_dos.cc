// The DOS program services on Windows: time, the console, waiting, running a program in place
// of this one and ending.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/common/dos_tm.h"
#include "platform/dos.h"
#include "platform/win32/win32_system.h"

namespace {

// `program` in the current directory, then in each folder of PATH; empty when none has it.
std::string find_overlay(win32::System& sys, const std::string& program) {
  if (program.find_first_of("\\/:") != std::string::npos)
    return sys.file_exists(program) ? program : std::string();
  std::string here = ".\\" + program;
  if (sys.file_exists(here))
    return here;
  std::string path = sys.environment("PATH");
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(';', start);
    if (end == std::string::npos)
      end = path.size();
    std::string folder = path.substr(start, end - start);
    if (!folder.empty()) {
      if (folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
      if (sys.file_exists(folder + program))
        return folder + program;
    }
    start = end + 1;
  }
  return std::string();
}

}  // namespace

dos::time_t dos::time() {
  return static_cast<dos::time_t>(_time64(nullptr));
}

dos::tm dos::localtime(dos::time_t t) {
  __time64_t native = static_cast<__time64_t>(t);
  std::tm parts{};
  if (_localtime64_s(&parts, &native) != 0)
    return dos::tm{};
  return dos_tm::from(parts);
}

void dos::write_stdout(const char* text) {
  std::fflush(stdout);
  win32::system().write_console(false, text);
}

void dos::write_stderr(const char* text) {
  std::fflush(stderr);
  win32::system().write_console(true, text);
}

void dos::sleep(unsigned seconds) {
  win32::system().sleep_ms(static_cast<unsigned long>(seconds) * 1000UL);
}

// Windows cannot put another program in this one's place: the program runs with this one's
// console and environment, and this one ends with its exit status when it ends.
int dos::execlp_overlay(const char* program) {
  if (!program || !*program)
    return -1;
  win32::System& sys = win32::system();
  std::string path = find_overlay(sys, program);
  if (path.empty())
    return -1;
  int status = sys.run_and_wait(path, "\"" + path + "\"");
  if (status < 0)
    return -1;
  std::fflush(nullptr);
  sys.exit_process(status);
  return -1;  // not reached: the process has ended
}

[[noreturn]] void dos::exit(int status) {
  std::fflush(nullptr);
  win32::system().exit_process(status);
  std::_Exit(status);  // not reached: the process has ended
}
