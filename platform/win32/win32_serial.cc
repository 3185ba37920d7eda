// Windows' serial ports over the comm API: the modem lines only, no data.
#include "platform/win32/win32_serial.h"

namespace win32 {

namespace {

constexpr uint16_t kBase[5] = {0, 0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr uint8_t kMcrDtr = 0x01;
constexpr uint8_t kMcrRts = 0x02;
constexpr uint8_t kNoDevice = 0xFF;
// Events that a wait fired at once may bring before it settles into a pending one.
constexpr int kRearmTries = 8;

bool valid(int com_number) {
  return com_number >= 1 && com_number <= 4;
}

std::string name_of(const SerialPorts::Port& port) {
  return "COM" + std::to_string(port.number) + " (" + port.device + ")";
}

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

}  // namespace

std::string com_device(System& sys, int com_number) {
  std::string variable = "VANTREL_COM" + std::to_string(com_number);
  std::string mapped = sys.environment(variable.c_str());
  if (!mapped.empty())
    return mapped;
  return "\\\\.\\COM" + std::to_string(com_number);
}

SerialPorts::SerialPorts(System& sys) : sys_(sys), ports_(new Port[5]) {
  for (int n = 0; n < 5; ++n) ports_[n].number = n;
}

SerialPorts::~SerialPorts() {
  for (int n = 1; n <= 4; ++n) close_device(ports_[n]);
}

SerialPorts::Port& SerialPorts::port(int com_number) {
  return ports_[valid(com_number) ? com_number : 0];
}

void SerialPorts::report(const std::string& line) {
  sys_.write_console(true, (line + "\n").c_str());
}

// The settings leave both outputs to the program alone and use no line for flow control;
// SetCommState with DTR and RTS disabled drops both lines.
OpenResult SerialPorts::open_device(Port& port) {
  port.device = com_device(sys_, port.number);
  void* handle = sys_.open_port(port.device.c_str());
  if (handle == nullptr) {
    unsigned long error = sys_.last_error();
    if (error == kErrorAccessDenied || error == kErrorSharingViolation)
      return OpenResult::Busy;
    refused(port, error);
    return OpenResult::Unusable;
  }
  unsigned long status = 0;
  if (!sys_.set_comm_state(handle, LineSettings{}) ||
      !sys_.get_comm_modem_status(handle, &status)) {
    unsigned long error = sys_.last_error();
    sys_.close_port(handle);
    refused(port, error);
    return OpenResult::Unusable;
  }
  port.handle = handle;
  port.cts = (status & kMsCtsOn) != 0;
  port.waiting = false;
  if (sys_.set_comm_mask(handle, kEvCts))
    watch_cts(port);
  return OpenResult::Ok;
}

void SerialPorts::refused(Port& port, unsigned long error) {
  if (port.refusal_reported || port.gone)
    return;
  port.refusal_reported = true;
  report("cannot use " + name_of(port) + ": " + reason(error));
}

void SerialPorts::close_device(Port& port) {
  if (port.handle == nullptr)
    return;
  sys_.close_port(port.handle);
  port.handle = nullptr;
  port.waiting = false;
}

void SerialPorts::lost(Port& port) {
  close_device(port);
  port.cts = false;
  if (port.gone)
    return;
  port.gone = true;
  report(name_of(port) + " is gone: no CTS until it is back");
}

bool SerialPorts::usable(Port& port) {
  if (port.handle != nullptr)
    return true;
  if (open_device(port) != OpenResult::Ok)
    return false;
  if (port.gone) {
    port.gone = false;
    port.refusal_reported = false;
    sys_.escape_comm_function(port.handle, port.rts ? kSetRts : kClrRts);
    sys_.escape_comm_function(port.handle, port.dtr ? kSetDtr : kClrDtr);
    report(name_of(port) + " is back: port reopened");
  }
  return true;
}

// Starts the wait for the next CTS change when none is under way.
void SerialPorts::watch_cts(Port& port) {
  if (port.waiting || port.handle == nullptr)
    return;
  unsigned long events = 0;
  for (int tries = 0; tries < kRearmTries; ++tries) {
    WaitState state = sys_.wait_comm_event(port.handle, &events);
    if (state == WaitState::Pending) {
      port.waiting = true;
      return;
    }
    if (state == WaitState::Failed)
      return;
  }
}

// Whether the wait under way has seen CTS move; the next wait is started either way.
bool SerialPorts::cts_event(Port& port) {
  bool fired = false;
  if (port.waiting) {
    unsigned long events = 0;
    WaitState state = sys_.poll_comm_event(port.handle, &events);
    if (state == WaitState::Pending)
      return false;
    port.waiting = false;
    fired = state == WaitState::Fired && (events & kEvCts) != 0;
  }
  watch_cts(port);
  return fired;
}

OpenResult SerialPorts::driver_open(int com_number) {
  if (!valid(com_number))
    return OpenResult::Unusable;
  Port& port = ports_[com_number];
  if (port.driver)
    return OpenResult::Busy;
  if (port.handle == nullptr) {
    OpenResult result = open_device(port);
    if (result != OpenResult::Ok)
      return result;
  }
  port.driver = true;
  port.gone = false;
  port.events = 0;
  port.event_mask = 0;
  port.block = {};
  return OpenResult::Ok;
}

void SerialPorts::driver_close(int com_number) {
  if (!valid(com_number))
    return;
  Port& port = ports_[com_number];
  port.driver = false;
  port.gone = false;
  close_device(port);
}

bool SerialPorts::driver_is_open(int com_number) const {
  return valid(com_number) && ports_[com_number].driver;
}

void SerialPorts::drive(int com_number, Line line, bool on) {
  if (!valid(com_number))
    return;
  Port& port = ports_[com_number];
  (line == Line::Rts ? port.rts : port.dtr) = on;
  if (!usable(port))
    return;
  unsigned long function = line == Line::Rts ? (on ? kSetRts : kClrRts) : (on ? kSetDtr : kClrDtr);
  if (!sys_.escape_comm_function(port.handle, function))
    lost(port);
}

uint8_t SerialPorts::modem_status(int com_number) {
  if (!valid(com_number))
    return 0;
  Port& port = ports_[com_number];
  if (!usable(port))
    return 0;
  unsigned long status = 0;
  if (!sys_.get_comm_modem_status(port.handle, &status)) {
    lost(port);
    return 0;
  }
  bool cts = (status & kMsCtsOn) != 0;
  bool changed = cts_event(port) || cts != port.cts;
  port.cts = cts;
  uint8_t msr = static_cast<uint8_t>(status & (kMsCtsOn | kMsDsrOn | kMsRingOn | kMsRlsdOn));
  if (changed)
    msr |= 0x01;
  return msr;
}

namespace {

int com_of_address(uint16_t address, int* offset) {
  for (int n = 1; n <= 4; ++n) {
    if (address >= kBase[n] && address < kBase[n] + 8) {
      *offset = address - kBase[n];
      return n;
    }
  }
  return 0;
}

}  // namespace

uint8_t SerialPorts::in(uint16_t address) {
  int offset = 0;
  int n = com_of_address(address, &offset);
  if (n == 0 || (offset != 4 && offset != 6))
    return kNoDevice;
  Port& port = ports_[n];
  if (!usable(port) && !port.gone)
    return kNoDevice;
  if (offset == 6)
    return modem_status(n);
  uint8_t mcr = port.mcr & static_cast<uint8_t>(~(kMcrDtr | kMcrRts));
  if (port.dtr)
    mcr |= kMcrDtr;
  if (port.rts)
    mcr |= kMcrRts;
  return mcr;
}

void SerialPorts::out(uint16_t address, uint8_t value) {
  int offset = 0;
  int n = com_of_address(address, &offset);
  if (n == 0 || offset != 4)
    return;
  Port& port = ports_[n];
  if (!usable(port) && !port.gone)
    return;
  port.mcr = value;
  port.dtr = (value & kMcrDtr) != 0;
  port.rts = (value & kMcrRts) != 0;
  if (port.handle == nullptr)
    return;
  if (!sys_.escape_comm_function(port.handle, port.dtr ? kSetDtr : kClrDtr) ||
      !sys_.escape_comm_function(port.handle, port.rts ? kSetRts : kClrRts))
    lost(port);
}

namespace {

std::unique_ptr<SerialPorts>& ports_instance() {
  static std::unique_ptr<SerialPorts> instance;
  return instance;
}

}  // namespace

SerialPorts& serial_ports() {
  auto& instance = ports_instance();
  if (!instance)
    instance = std::make_unique<SerialPorts>(system());
  return *instance;
}

void reset_serial_ports() {
  ports_instance().reset();
}

}  // namespace win32
