// Helpers of the host backend's tests.
#include "tests/host/host_test_util.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/file_bytes.h"

// Runs programs as children with their output captured in temporary files, and writes the small
// files and scripts the tests need. A Process forks in start_fork; the child half of the
// constructor then sets its directory and environment and execs, while the parent half returns at
// once. The methods share pid_, which is positive while a child is still to be collected and -1
// once wait, ended or end has done so. run goes through the whole order: start, wait, end, and
// only then read the two files.
extern char** environ;

namespace host_test {

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The `>` after pwd starts the record afresh on each run and the arguments are then appended.
// `record` is pasted between single quotes, so it must not contain one itself.
void write_recorder(const std::string& script, const std::string& record) {
  write_file(script, "#!/bin/sh\npwd > '" + record +
                         "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record +
                         "'; done\n");
  ::chmod(script.c_str(), 0755);
}

namespace {

/// Leaks inside the libraries under the toolkit are theirs; our own are still reported.
void quiet_library_leaks() {
  // Static because putenv keeps the pointer it is given instead of copying the text, so the string
  // has to live on until the exec.
  static std::string setting =
      std::string("LSAN_OPTIONS=suppressions=") + VANTREL_SOURCE_DIR + "/tests/host/lsan.supp";
  ::putenv(setting.data());
}

}  // namespace

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& directory) {
  start_fork();
  if (pid_ != 0)
    return;
  // 126 here and 127 after a failed exec reach wait() as ordinary exit statuses.
  if (!directory.empty() && ::chdir(directory.c_str()) != 0)
    ::_exit(126);
  quiet_library_leaks();
  // Comes after the leak setting, so an LSAN_OPTIONS in `env` replaces it.
  for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
  // execv does not search PATH, so the first argument must be a path; the list has to end with a
  // null pointer.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

void Process::start_fork() {
  char out_name[] = "/tmp/vantrel-out-XXXXXX";
  char err_name[] = "/tmp/vantrel-err-XXXXXX";
  int out_fd = ::mkstemp(out_name);
  int err_fd = ::mkstemp(err_name);
  out_ = out_name;
  err_ = err_name;
  // Text still buffered at the fork would exist in the child as well, and a flush there would put
  // it into the captured output.
  std::fflush(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
  }
  ::close(out_fd);
  ::close(err_fd);
}

Process::~Process() {
  end();
  if (!out_.empty())
    ::unlink(out_.c_str());
  if (!err_.empty())
    ::unlink(err_.c_str());
}

// A timeout leaves pid_ as it is, so the child can still be waited for, signalled or ended
// afterwards.
int Process::wait(int timeout_s) {
  if (pid_ <= 0)
    return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

// Looks at least once, even with a timeout of 0, which wait() does not. The exit status is dropped
// here, so a later wait() returns -1.
bool Process::ended(int timeout_s) {
  if (pid_ <= 0)
    return true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  do {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

std::string Process::out() const {
  return read_file(out_);
}

std::string Process::err() const {
  return read_file(err_);
}

void Process::end() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // With pid_ at -1 a second call does nothing, which lets the destructor follow an explicit
  // end().
  pid_ = -1;
}

void Process::signal(int sig) const {
  if (pid_ > 0)
    ::kill(pid_, sig);
}

Run run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        const std::string& directory, int timeout_s) {
  Process program(argv, env, directory);
  Run result;
  result.status = program.wait(timeout_s);
  // Killed first when it overran, so that its output is complete when it is read.
  program.end();
  result.out = program.out();
  result.err = program.err();
  return result;
}

std::function<const char*(const char*)> environment_of(
    const std::map<std::string, std::string>& env) {
  // The map is held by reference: later changes to it are seen, and a returned pointer is good
  // only while its entry stays unchanged.
  return [&env](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
}

std::vector<std::string> missing_ports() {
  std::vector<std::string> env;
  for (int n = 1; n <= 4; ++n)
    env.push_back("VANTREL_COM" + std::to_string(n) + "=/nonexistent/vantrel-test/ttyCOM" +
                  std::to_string(n));
  return env;
}

}  // namespace host_test
