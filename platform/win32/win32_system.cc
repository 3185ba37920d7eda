// Windows itself behind win32::System, and the process's choice of system.
#include "platform/win32/win32_system.h"

#include <windows.h>

#include <cstring>
#include <map>
#include <memory>

namespace win32 {

namespace {

// Information leaves the switch by break and shares the final return, so a value outside the three
// kinds is logged as information too.
WORD event_type(EventKind kind) {
  switch (kind) {
    case EventKind::Error:
      return EVENTLOG_ERROR_TYPE;
    case EventKind::Warning:
      return EVENTLOG_WARNING_TYPE;
    case EventKind::Information:
      break;
  }
  return EVENTLOG_INFORMATION_TYPE;
}

// A port's wait for its next event: the OVERLAPPED must stay in place while it is under way.
struct PortWait {
  OVERLAPPED overlapped{};
  // Filled by the driver when the wait fires, possibly long after the call that started it, so it
  // has to live as long as the OVERLAPPED.
  DWORD events = 0;
  bool pending = false;  ///< a WaitCommEvent is under way
};

/// How long a port's close waits for the end of its pending event wait.
constexpr DWORD kWaitEndMs = 500;

// Waits on the event that the driver signals when the operation completes. On a timeout pending
// stays true, and close_port must then not free the block.
bool wait_ended(PortWait& wait) {
  if (WaitForSingleObject(wait.overlapped.hEvent, kWaitEndMs) != WAIT_OBJECT_0)
    return false;
  wait.pending = false;
  return true;
}

// The real calls, with two things kept between them: a PortWait for each port opened here, found
// by its handle, and the event source once it is registered.
class RealSystem : public System {
 public:
  void* open_port(const char* path) override {
    HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
      return nullptr;
    auto wait = std::make_unique<PortWait>();
    // A manual-reset event, not signalled at first. If it cannot be made the port still opens, and
    // wait_comm_event answers Failed for it.
    wait->overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The map holds a pointer, so the PortWait keeps its address, which the driver is given, while
    // other ports come and go.
    waits_[handle] = std::move(wait);
    return handle;
  }

  // A pending WaitCommEvent is ended by clearing the port's event mask: CancelIo alone may
  // leave it pending for good (it does under Wine). The wait for its end is bounded; should it
  // still be under way then, its OVERLAPPED and event are left in place for good, since the
  // driver may still write into them.
  bool close_port(void* port) override {
    auto found = waits_.find(port);
    if (found != waits_.end()) {
      std::unique_ptr<PortWait> wait = std::move(found->second);
      // The entry goes before the handle is closed: Windows may give the same handle value to a
      // later open, which must not find this wait.
      waits_.erase(found);
      SetCommMask(port, 0);
      CancelIo(port);
      if (wait->pending && !wait_ended(*wait))
        wait.release();  // NOLINT(bugprone-unused-return-value): kept for the driver
      else if (wait->overlapped.hEvent)
        CloseHandle(wait->overlapped.hEvent);
    }
    return CloseHandle(port) != 0;
  }

  bool set_comm_state(void* port, const LineSettings& settings) override {
    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    // The driver's present settings are read first, so that fields not set below keep their
    // values; DCBlength has to be filled in before the call.
    if (!GetCommState(port, &dcb))
      return false;
    dcb.BaudRate = settings.baud;
    dcb.ByteSize = static_cast<BYTE>(settings.byte_size);
    dcb.Parity = static_cast<BYTE>(settings.parity);
    dcb.StopBits = static_cast<BYTE>(settings.stop_bits);
    dcb.fBinary = TRUE;
    // Disabled means low at the open but still free for EscapeCommFunction. With handshake control
    // the driver would own the line and the program could not set it.
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    // With CTS or DSR flow control, or DSR sensitivity, the driver would act on inputs that are
    // meant only to be read.
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    return SetCommState(port, &dcb) != 0;
  }

  bool escape_comm_function(void* port, unsigned long function) override {
    return EscapeCommFunction(port, function) != 0;
  }

  bool get_comm_modem_status(void* port, unsigned long* status) override {
    DWORD bits = 0;
    if (!GetCommModemStatus(port, &bits))
      return false;
    *status = bits;
    return true;
  }

  bool set_comm_mask(void* port, unsigned long mask) override {
    return SetCommMask(port, mask) != 0;
  }

  WaitState wait_comm_event(void* port, unsigned long* events) override {
    PortWait* wait = wait_of(port);
    if (!wait || !wait->overlapped.hEvent)
      return WaitState::Failed;
    // A manual-reset event stays signalled after the wait before, so it is reset by hand before
    // the OVERLAPPED is used again.
    ResetEvent(wait->overlapped.hEvent);
    wait->events = 0;
    if (WaitCommEvent(port, &wait->events, &wait->overlapped)) {
      *events = wait->events;
      return WaitState::Fired;
    }
    // FALSE with ERROR_IO_PENDING is the normal start of a wait, not a failure; close_port relies
    // on this flag to know whether the driver still holds the block.
    wait->pending = GetLastError() == ERROR_IO_PENDING;
    return wait->pending ? WaitState::Pending : WaitState::Failed;
  }

  WaitState poll_comm_event(void* port, unsigned long* events) override {
    PortWait* wait = wait_of(port);
    if (!wait)
      return WaitState::Failed;
    // GetOverlappedResult demands a byte count, but it means nothing for WaitCommEvent; the result
    // is in wait->events.
    DWORD ignored = 0;
    if (GetOverlappedResult(port, &wait->overlapped, &ignored, FALSE)) {
      wait->pending = false;
      *events = wait->events;
      return WaitState::Fired;
    }
    // ERROR_IO_INCOMPLETE says that the wait is still under way. Any other error ends it, and the
    // caller may start a new one.
    wait->pending = GetLastError() == ERROR_IO_INCOMPLETE;
    return wait->pending ? WaitState::Pending : WaitState::Failed;
  }

  unsigned long clear_comm_error(void* port) override {
    // Stays 0, no error, when the call itself fails.
    DWORD errors = 0;
    ClearCommError(port, &errors, nullptr);
    return errors;
  }

  unsigned long last_error() override { return GetLastError(); }

  void write_console(bool error, const char* text) override {
    if (!text)
      return;
    HANDLE out = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    // A program without a console may have no standard handle; the text is then dropped silently.
    if (out == nullptr || out == INVALID_HANDLE_VALUE)
      return;
    DWORD left = static_cast<DWORD>(std::strlen(text));
    // WriteFile may take only part of the text: with 10 bytes left and 4 written, the next turn
    // sends the last 6. A write of nothing ends the loop, which would otherwise never finish.
    while (left > 0) {
      DWORD written = 0;
      if (!WriteFile(out, text, left, &written, nullptr) || written == 0)
        return;
      text += written;
      left -= written;
    }
  }

  void sleep_ms(unsigned long milliseconds) override { Sleep(milliseconds); }

  bool file_exists(const std::string& path) override {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  std::string environment(const char* name) override {
    char value[1024];
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    // On success n is the length without the closing zero; for a buffer too small it is the size
    // needed with it. So 1023 characters still fit, while a longer value comes back empty, as an
    // unset one does.
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
  }

  int run_and_wait(const std::string& path, const std::string& command_line) override {
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    std::memset(&process, 0, sizeof process);
    // CreateProcessA takes a pointer to writable text, so it gets a copy of the caller's constant
    // string.
    std::string line = command_line;
    if (!CreateProcessA(path.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process))
      return -1;
    // No time limit: the caller stands still until the program ends.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
  }

  bool shut_down(const std::string& message, unsigned long seconds) override {
    HANDLE token = nullptr;
    // A process holds the shutdown right disabled until it asks for it. Failures in these steps
    // are not reported here, since the request below then fails by itself and gives the answer.
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
      TOKEN_PRIVILEGES privileges;
      std::memset(&privileges, 0, sizeof privileges);
      privileges.PrivilegeCount = 1;
      privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
      if (LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid))
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
      CloseHandle(token);
    }
    std::string text = message;
    // The first FALSE leaves the applications unforced, the second asks for no restart.
    return InitiateSystemShutdownExA(nullptr, text.data(), seconds, FALSE, FALSE,
                                     SHTDN_REASON_MAJOR_POWER | SHTDN_REASON_MINOR_ENVIRONMENT |
                                         SHTDN_REASON_FLAG_PLANNED) != 0;
  }

  std::string flush_fixed_volumes() override {
    std::string not_flushed;
    DWORD drives = GetLogicalDrives();
    for (int d = 0; d < 26; ++d) {
      // Bit 0 stands for A:, so bit 2 gives "C:".
      if (!(drives & (1UL << d)))
        continue;
      std::string root = std::string(1, static_cast<char>('A' + d)) + ":";
      // GetDriveTypeA wants the root with its trailing backslash, whereas flush_volume needs the
      // name without one to open the volume itself.
      if (GetDriveTypeA((root + "\\").c_str()) != DRIVE_FIXED)
        continue;
      if (!flush_volume(root))
        not_flushed += (not_flushed.empty() ? "" : " ") + root;
    }
    return not_flushed;
  }

  // A caller that subtracts two readings as 32-bit unsigned numbers gets the right span across the
  // wrap: from 0xFFFFFF00 to 0x100 is 0x200, 512 ms.
  unsigned long tick_ms() override { return GetTickCount(); }

  void report_event(EventKind kind, const std::string& text) override {
    // Registered at the first report and kept. After a failure the handle stays null, so the next
    // report tries again and this one is lost.
    if (!event_source_)
      event_source_ = RegisterEventSourceA(nullptr, "Vantrel");
    if (!event_source_)
      return;
    const char* strings[] = {text.c_str()};
    ReportEventA(event_source_, event_type(kind), 0, event_id(kind), nullptr, 1, 0, strings,
                 nullptr);
  }

  [[noreturn]] void exit_process(int status) override { ExitProcess(static_cast<UINT>(status)); }

 private:
  PortWait* wait_of(void* port) {
    auto found = waits_.find(port);
    return found == waits_.end() ? nullptr : found->second.get();
  }

  static bool flush_volume(const std::string& root) {
    // Flushing a whole volume takes a handle with write access, and the sharing flags are needed
    // because other programs have files open on it.
    HANDLE volume =
        CreateFileA(("\\\\.\\" + root).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (volume == INVALID_HANDLE_VALUE)
      return false;
    bool flushed = FlushFileBuffers(volume) != 0;
    CloseHandle(volume);
    return flushed;
  }

  std::map<void*, std::unique_ptr<PortWait>> waits_;
  HANDLE event_source_ = nullptr;
};

// Null stands for Windows itself. The pointer is not owned, so whoever puts a system in place
// keeps it alive while it is in use.
System*& system_in_use() {
  static System* in_use = nullptr;
  return in_use;
}

}  // namespace

// These numbers must match those in the message table, or the event log cannot find the text of an
// event.
unsigned long event_id(EventKind kind) {
  switch (kind) {
    case EventKind::Error:
      return 1;
    case EventKind::Warning:
      return 2;
    case EventKind::Information:
      break;
  }
  return 3;
}

System& real_system() {
  static RealSystem system;
  return system;
}

System& system() {
  System* in_use = system_in_use();
  return in_use ? *in_use : real_system();
}

void use_system(System* sys) {
  // The ports go first, while the system they were opened through is still in place: their handles
  // mean something only to that one. The system being replaced must therefore still exist when
  // this is called.
  reset_serial_ports();
  system_in_use() = sys;
}

}  // namespace win32
