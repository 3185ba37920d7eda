// Windows' serial devices over the comm API: the modem lines only, no data.
#include "platform/win32/win32_serial.h"

#include <memory>

#include "platform/win32/win32_report.h"

namespace win32 {

namespace {

// Events that a wait fired at once may bring before it settles into a pending one.
constexpr int kRearmTries = 8;

// Gives the words for a Windows error that end up in the caller's *why. Access denied and a
// sharing violation read the same, since either means that somebody else has the port; a code
// without words of its own keeps its number, so 31 becomes "error 31".
std::string reason(unsigned long error) {
  switch (error) {
    case kErrorFileNotFound:
      return "no such port";
    case kErrorAccessDenied:
    case kErrorSharingViolation:
      return "held by another program";
    default:
      return "error " + std::to_string(error);
  }
}

// Picks one of four codes from the line and its wanted level: RTS off gives kClrRts (4), DTR on
// gives kSetDtr (5).
unsigned long escape_of(Line line, bool on) {
  return line == Line::Rts ? (on ? kSetRts : kClrRts) : (on ? kSetDtr : kClrDtr);
}

}  // namespace

std::string com_device(System& sys, int com_number) {
  std::string variable = "VANTREL_COM" + std::to_string(com_number);
  std::string mapped = sys.environment(variable.c_str());
  // environment() answers empty both for a variable that is not set and for one set to nothing, so
  // either falls through to the plain device name.
  if (!mapped.empty())
    return mapped;
  return "\\\\.\\COM" + std::to_string(com_number);
}

CommDevices::~CommDevices() {
  // close() does nothing for a slot without a handle, so ports already closed or never opened cost
  // nothing here.
  for (int n = 1; n <= 4; ++n) close(n);
}

// Slots 1 to 4 belong to COM1 to COM4. Any other number lands in slot 0, which keeps the index
// inside the five entries.
CommDevices::Comm& CommDevices::comm(int com_number) {
  return comms_[com_number >= 1 && com_number <= 4 ? com_number : 0];
}

std::string CommDevices::device_of(int com_number) {
  return com_device(sys_, com_number);
}

void CommDevices::report(const std::string& line) {
  win32::report(sys_, line, kind_of_loss_or_recovery(line));
}

// The settings leave both outputs to the program alone and use no line for flow control;
// SetCommState with DTR and RTS disabled drops both lines.
serial::OpenResult CommDevices::open(int com_number, const std::string& device, bool* cts,
                                     std::string* why) {
  Comm& c = comm(com_number);
  void* handle = sys_.open_port(device.c_str());
  if (handle == nullptr) {
    // The error is read straight after the failed call, before another Windows call can replace
    // it. A port held elsewhere answers Busy and leaves *why untouched; only Unusable fills it.
    unsigned long error = sys_.last_error();
    if (error == kErrorAccessDenied || error == kErrorSharingViolation)
      return serial::OpenResult::Busy;
    *why = reason(error);
    return serial::OpenResult::Unusable;
  }
  unsigned long status = 0;
  // The modem status is read after the settings are in, so the first CTS level handed back is the
  // one seen with both outputs dropped.
  if (!sys_.set_comm_state(handle, LineSettings{}) ||
      !sys_.get_comm_modem_status(handle, &status)) {
    // Taken before close_port, whose own Windows calls would overwrite the last error.
    unsigned long error = sys_.last_error();
    sys_.close_port(handle);
    *why = reason(error);
    return serial::OpenResult::Unusable;
  }
  // The handle is stored only once both calls have succeeded, so a failed open leaves no closed
  // handle behind in the slot.
  c.handle = handle;
  c.waiting = false;
  *cts = (status & kMsCtsOn) != 0;
  // The mask has to name CTS before a wait can fire on it. Failure here does not fail the open:
  // the port then works without a wait under way.
  if (sys_.set_comm_mask(handle, kEvCts))
    watch_cts(c);
  return serial::OpenResult::Ok;
}

void CommDevices::close(int com_number) {
  Comm& c = comm(com_number);
  if (c.handle == nullptr)
    return;
  // close_port also ends a wait still under way, so the flag is cleared with the handle and the
  // next open starts from nothing.
  sys_.close_port(c.handle);
  c.handle = nullptr;
  c.waiting = false;
}

// Starts the wait for the next CTS change when none is under way.
void CommDevices::watch_cts(Comm& c) {
  if (c.waiting || c.handle == nullptr)
    return;
  unsigned long events = 0;
  // A wait that fires at once leaves none under way, so it is started again, up to kRearmTries
  // times. The bound keeps a driver that fires every time from holding the program here; waiting
  // then stays false and the next cts_event tries again.
  for (int tries = 0; tries < kRearmTries; ++tries) {
    WaitState state = sys_.wait_comm_event(c.handle, &events);
    if (state == WaitState::Pending) {
      c.waiting = true;
      return;
    }
    if (state == WaitState::Failed)
      return;
  }
}

// Whether the wait under way has seen CTS move; the next wait is started either way.
bool CommDevices::cts_event(Comm& c) {
  bool fired = false;
  if (c.waiting) {
    unsigned long events = 0;
    WaitState state = sys_.poll_comm_event(c.handle, &events);
    // The wait is still under way and must not be started a second time on the same OVERLAPPED, so
    // this returns before watch_cts.
    if (state == WaitState::Pending)
      return false;
    c.waiting = false;
    // A failed poll counts as no change, yet still clears waiting, so that a new wait can be
    // started below.
    fired = state == WaitState::Fired && (events & kEvCts) != 0;
  }
  watch_cts(c);
  return fired;
}

bool CommDevices::set_line(int com_number, Line line, bool on) {
  return sys_.escape_comm_function(comm(com_number).handle, escape_of(line, on));
}

bool CommDevices::set_lines(int com_number, bool dtr, bool rts) {
  void* handle = comm(com_number).handle;
  // DTR goes first, and RTS is left alone when DTR could not be set.
  return sys_.escape_comm_function(handle, escape_of(Line::Dtr, dtr)) &&
         sys_.escape_comm_function(handle, escape_of(Line::Rts, rts));
}

void CommDevices::restore_lines(int com_number, bool dtr, bool rts) {
  void* handle = comm(com_number).handle;
  // Both lines are attempted whatever the first call answers, RTS before DTR.
  sys_.escape_comm_function(handle, escape_of(Line::Rts, rts));
  sys_.escape_comm_function(handle, escape_of(Line::Dtr, dtr));
}

bool CommDevices::read_status(int com_number, uint8_t* lines, bool* moved) {
  Comm& c = comm(com_number);
  unsigned long status = 0;
  if (!sys_.get_comm_modem_status(c.handle, &status))
    return false;
  *moved = cts_event(c);
  *lines = static_cast<uint8_t>(status & (kMsCtsOn | kMsDsrOn | kMsRingOn | kMsRlsdOn));
  return true;
}

void CommDevices::clear_errors(int com_number) {
  Comm& c = comm(com_number);
  if (c.handle)
    sys_.clear_comm_error(c.handle);
}

int CommDevices::take_errors(int com_number) {
  Comm& c = comm(com_number);
  if (!c.handle)
    return 0;
  // ClearCommError resets the errors as it reports them, so each is handed over once; bits outside
  // these four are dropped.
  return static_cast<int>(sys_.clear_comm_error(c.handle) &
                          (CE_RXOVER | CE_OVERRUN | CE_RXPARITY | CE_FRAME));
}

namespace {

// The one owner of the process's ports, shared by serial_ports, which fills it, and
// reset_serial_ports, which empties it.
std::unique_ptr<serial::Ports>& ports_instance() {
  static std::unique_ptr<serial::Ports> instance;
  return instance;
}

}  // namespace

serial::Ports& serial_ports() {
  auto& instance = ports_instance();
  // Made at the first use, over the system in use at that moment. CommDevices keeps that
  // reference, so a later change of system takes effect only after a reset.
  if (!instance)
    instance = std::make_unique<serial::Ports>(std::make_unique<CommDevices>(system()));
  return *instance;
}

void reset_serial_ports() {
  ports_instance().reset();
}

}  // namespace win32

serial::Ports& serial::ports() {
  return win32::serial_ports();
}
