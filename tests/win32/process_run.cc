// Starting a program with pipes for its standard output and error (process_run.h).
#include "tests/win32/process_run.h"

#include <windows.h>

#include <thread>

namespace win32_test {

namespace {

struct Pipe {
  HANDLE read = nullptr, write = nullptr;
};

// CreatePipe makes both ends inheritable here; the read end is then taken back, so that the child
// inherits only the end it writes to.
bool make_pipe(Pipe& pipe) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!CreatePipe(&pipe.read, &pipe.write, &inherit, 0))
    return false;
  return SetHandleInformation(pipe.read, HANDLE_FLAG_INHERIT, 0) != 0;
}

// Reads until ReadFile fails, which it does once the last handle to the write end is closed and
// the pipe is empty.
void drain(HANDLE from, std::string* into) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) into->append(buffer, got);
}

}  // namespace

std::string program_folder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, n);
  size_t cut = folder.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
}

Ran run_program(const std::string& command_line, const std::string& folder, int seconds) {
  Ran ran;
  Pipe out, err;
  if (!make_pipe(out) || !make_pipe(err))
    return ran;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out.write;
  startup.hStdError = err.write;
  PROCESS_INFORMATION process{};
  // CreateProcessA takes a pointer to writable text, so it gets a copy of the caller's string.
  std::string line = command_line;
  ran.started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               folder.empty() ? nullptr : folder.c_str(), &startup, &process) != 0;
  // Our copies of the write ends must go before the reading starts: while they are open the pipes
  // never end, and the joins below would wait forever.
  CloseHandle(out.write);
  CloseHandle(err.write);
  if (ran.started) {
    // Both pipes are emptied while the child runs. Otherwise a child that fills one of them would
    // block in its write and never end.
    std::thread out_reader(drain, out.read, &ran.out);
    std::thread err_reader(drain, err.read, &ran.err);
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(seconds) * 1000) !=
        WAIT_OBJECT_0) {
      ran.timed_out = true;
      TerminateProcess(process.hProcess, 99);
      // TerminateProcess returns before the process is gone; this wait makes sure that the status
      // read below is the final one, 99 after a forced end.
      WaitForSingleObject(process.hProcess, INFINITE);
    }
    // The readers write into ran, so both must have finished before it is returned.
    out_reader.join();
    err_reader.join();
    GetExitCodeProcess(process.hProcess, &ran.status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(out.read);
  CloseHandle(err.read);
  return ran;
}

Started::Started(const std::string& command_line) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::string line = command_line;
  if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                     &process)) {
    CloseHandle(process.hThread);
    process_ = process.hProcess;
    id_ = process.dwProcessId;
  }
}

// The three rights serve the waits, the forced end and the exit status. A process followed this
// way is also ended by the destructor. If it can't be opened, id() stays 0.
Started::Started(unsigned long process_id) {
  process_ =
      OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE, process_id);
  if (process_)
    id_ = process_id;
}

Started::~Started() {
  if (!process_)
    return;
  if (running()) {
    TerminateProcess(process_, 99);
    WaitForSingleObject(process_, 10000);
  }
  CloseHandle(process_);
}

bool Started::running() const {
  // A wait of zero milliseconds only asks for the state; without a process the answer is false.
  return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

long Started::wait(int seconds) {
  if (!process_ ||
      WaitForSingleObject(process_, static_cast<DWORD>(seconds) * 1000) != WAIT_OBJECT_0)
    return -1;
  DWORD status = 0;
  GetExitCodeProcess(process_, &status);
  return static_cast<long>(status);
}

namespace {
struct Wanted {
  unsigned long id;
  const char* class_name;
  const char* title;
  HWND found;
};
// Returning FALSE stops EnumWindows at the first match. The class is compared without regard to
// case, the title exactly.
BOOL CALLBACK match(HWND hwnd, LPARAM lp) {
  auto* wanted = reinterpret_cast<Wanted*>(lp);
  DWORD process = 0;
  GetWindowThreadProcessId(hwnd, &process);
  char cls[64] = "", title[256] = "";
  GetClassNameA(hwnd, cls, sizeof cls);
  GetWindowTextA(hwnd, title, sizeof title);
  if (process == wanted->id && lstrcmpiA(cls, wanted->class_name) == 0 &&
      std::string(title) == wanted->title) {
    wanted->found = hwnd;
    return FALSE;
  }
  return TRUE;
}
}  // namespace

void* wait_for_window(unsigned long id, const char* class_name, const char* title, int seconds) {
  // Ten looks a second, so 30 seconds make 300 tries; with 0 seconds there is no look at all.
  for (int i = 0; i < seconds * 10; ++i) {
    Wanted wanted{id, class_name, title, nullptr};
    EnumWindows(match, reinterpret_cast<LPARAM>(&wanted));
    if (wanted.found)
      return wanted.found;
    Sleep(100);
  }
  return nullptr;
}

}  // namespace win32_test
