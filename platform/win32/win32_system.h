// The Windows calls that the backend's serial ports and DOS program services make, behind an
// interface so that they run against a fake. No Windows header is needed to use it: a native
// handle is a void*, kept whole (never cut to 16 bits), and DWORDs are unsigned long.
#pragma once

#include <string>

namespace win32 {

/// The line settings the ports give SetCommState (through GetCommState's block): the speed and
/// framing of the definition, and every line left to the program alone.
struct LineSettings {
  unsigned long baud = 9600;
  int byte_size = 8;
  int parity = 0;     ///< NOPARITY 0, ODDPARITY 1, EVENPARITY 2, MARKPARITY 3, SPACEPARITY 4
  int stop_bits = 0;  ///< ONESTOPBIT 0, TWOSTOPBITS 2
};

/// What an entry of the event log is: EVENTLOG_ERROR_TYPE, EVENTLOG_WARNING_TYPE or
/// EVENTLOG_INFORMATION_TYPE.
enum class EventKind { Error, Warning, Information };

/// What an overlapped WaitCommEvent came to.
enum class WaitState { Fired, Pending, Failed };

// The modem status bits of GetCommModemStatus (the MSR's upper half, in its places).
constexpr unsigned long kMsCtsOn = 0x10;
constexpr unsigned long kMsDsrOn = 0x20;
constexpr unsigned long kMsRingOn = 0x40;
constexpr unsigned long kMsRlsdOn = 0x80;
// SetCommMask and WaitCommEvent events.
constexpr unsigned long kEvCts = 0x0008;
constexpr unsigned long kEvErr = 0x0080;
// EscapeCommFunction codes (the Windows 3.1 numbers).
constexpr unsigned long kSetRts = 3;
constexpr unsigned long kClrRts = 4;
constexpr unsigned long kSetDtr = 5;
constexpr unsigned long kClrDtr = 6;
// GetLastError values the ports tell apart.
constexpr unsigned long kErrorFileNotFound = 2;
constexpr unsigned long kErrorAccessDenied = 5;
constexpr unsigned long kErrorSharingViolation = 32;

/// Each call answers as the Windows function of the same name does; false or null on failure
/// with last_error() telling why.
class System {
 public:
  virtual ~System() = default;

  // ---- Serial ports (kernel32) ----------------------------------------------------------------
  /// CreateFileA(path, GENERIC_READ | GENERIC_WRITE, no sharing, OPEN_EXISTING,
  /// FILE_FLAG_OVERLAPPED): the port for the program alone; null when it cannot be opened.
  virtual void* open_port(const char* path) = 0;
  /// SetCommMask(port, 0), which ends a pending WaitCommEvent, CancelIo, a wait of half a
  /// second at most for the wait's end, and CloseHandle: never longer.
  virtual bool close_port(void* port) = 0;
  /// GetCommState, the settings put in with DTR_CONTROL_DISABLE, RTS_CONTROL_DISABLE and no
  /// flow control of any kind, then SetCommState.
  virtual bool set_comm_state(void* port, const LineSettings& settings) = 0;
  virtual bool escape_comm_function(void* port, unsigned long function) = 0;
  virtual bool get_comm_modem_status(void* port, unsigned long* status) = 0;
  virtual bool set_comm_mask(void* port, unsigned long mask) = 0;
  /// Starts an overlapped WaitCommEvent on the port's own OVERLAPPED; `events` is filled when
  /// it fires at once.
  virtual WaitState wait_comm_event(void* port, unsigned long* events) = 0;
  /// GetOverlappedResult of the wait under way, without waiting.
  virtual WaitState poll_comm_event(void* port, unsigned long* events) = 0;
  /// ClearCommError without a status block; the error word.
  virtual unsigned long clear_comm_error(void* port) = 0;
  virtual unsigned long last_error() = 0;

  // ---- Console, waiting and programs ------------------------------------------------------------
  /// WriteFile of the whole text on the standard output (error: the standard error).
  virtual void write_console(bool error, const char* text) = 0;
  virtual void sleep_ms(unsigned long milliseconds) = 0;
  /// Whether `path` names an existing file (GetFileAttributesA, not a folder).
  virtual bool file_exists(const std::string& path) = 0;
  /// The environment variable, or empty.
  virtual std::string environment(const char* name) = 0;
  /// CreateProcessA of `path` with `command_line`, the same environment and console; waits for
  /// it and gives its exit code, or -1 when it cannot be started.
  virtual int run_and_wait(const std::string& path, const std::string& command_line) = 0;
  /// Ends the Windows session and switches the PC off: InitiateSystemShutdownExA (with the
  /// shutdown right enabled) after `seconds` of warning with `message`, applications asked
  /// and not forced, reason: power failure, planned. False when Windows refuses.
  virtual bool shut_down(const std::string& message, unsigned long seconds) = 0;
  /// FlushFileBuffers on each fixed volume (\\.\C: and so on, as GetDriveType names them):
  /// the volumes that could not be flushed, such as "C:" (a volume needs administrator rights),
  /// separated by spaces; empty when every one was.
  virtual std::string flush_fixed_volumes() = 0;
  /// GetTickCount: milliseconds since Windows started, wrapping after 49 days.
  virtual unsigned long tick_ms() = 0;

  // ---- The event log (advapi32) -------------------------------------------------------------
  /// ReportEventA of `text` as one string of the kind, under the event source "Vantrel"
  /// (registered once with RegisterEventSourceA), with the identifier event_id(kind).
  virtual void report_event(EventKind kind, const std::string& text) = 0;

  /// ExitProcess.
  [[noreturn]] virtual void exit_process(int status) = 0;
};

/// The event identifier of a kind: the number of its message in vantrel.exe's message table
/// (programs/win32/vantrel_events.mc), whose text is the event's one string.
unsigned long event_id(EventKind kind);

/// Windows itself.
System& real_system();
/// The system in use: Windows itself unless a test has put another in place.
System& system();
/// Puts `sys` in place (null: back to Windows itself); for the backend's tests.
void use_system(System* sys);
/// Ends the process's serial ports (win32_serial.h), so that fresh ones are made over the
/// system in use; use_system calls it.
void reset_serial_ports();

}  // namespace win32
