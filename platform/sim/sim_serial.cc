// The simulated PC's UARTs as the serial driver's devices, the trace of the driver's calls and
// of the port I/O, and the UPS and the light on the lines.
#include "platform/sim/sim_serial.h"

#include <cstdio>
#include <string>

#include "platform/common/uart.h"
#include "platform/serial/serial_observer.h"
#include "platform/sim/sim_context.h"
#include "platform/win.h"

namespace sim {

namespace {

using uart::kMcrDtr;
using uart::kMcrRts;
using uart::kMsrCts;
using uart::kMsrDeltaCts;
using uart::kNoDevice;
constexpr int kMsrOffset = 6;

// The buffer holds seven digits and the closing zero; the callers here ask for two or four.
std::string hex(unsigned value, int digits) {
  char text[8];
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

bool valid(int com_number) {
  return com_number >= 1 && com_number <= 4;
}

// The COM number of a UART register address and the register's offset, or 0.
int com_of(uint16_t address, int* offset) {
  for (int n = 1; n <= 4; ++n) {
    if (address >= uart::kBase[n] && address < uart::kBase[n] + 8) {
      *offset = address - uart::kBase[n];
      return n;
    }
  }
  return 0;
}

const char* escape_name(int function) {
  switch (function) {
    case SETRTS:
      return "SETRTS";
    case CLRRTS:
      return "CLRRTS";
    case SETDTR:
      return "SETDTR";
    case CLRDTR:
      return "CLRDTR";
    case SETXON:
      return "SETXON";
    case SETXOFF:
      return "SETXOFF";
    default:
      return "?";
  }
}

void trace_call(const std::string& text) {
  trace(text, true);
}

}  // namespace

struct SimSerial::Impl {
  struct Uart {
    PortAvailability availability = PortAvailability::Present;
    uint8_t mcr = 0;
    uint8_t msr_delta = 0;  ///< the MSR's change bit, cleared by a read
    int error = 0;          ///< line errors not yet taken by the driver
  };

  Uart uarts[5];
  bool cts = false;
  bool mains = true;
  bool powered = true;
  bool traced_rts = false;
  bool traced_dtr = false;
  std::function<void()> power_return;
  std::unique_ptr<serial::Observer> observer;
  std::unique_ptr<serial::Ports> ports;  // last: it closes its devices while the UARTs are there

  Impl();
  void fresh_ports();

  bool present(int n) const {
    return valid(n) && uarts[n].availability != PortAvailability::Absent;
  }

  bool any_line(uint8_t bit) const {
    for (int n = 1; n <= 4; ++n) {
      if (present(n) && (uarts[n].mcr & bit))
        return true;
    }
    return false;
  }

  // Traces the levels the light and the supply see, and switches the supply off when DTR rises
  // while it runs on battery.
  void lines_changed() {
    bool rts = any_line(kMcrRts);
    bool dtr = any_line(kMcrDtr);
    if (rts != traced_rts) {
      traced_rts = rts;
      trace(rts ? "rts 1" : "rts 0");
    }
    // Taken before traced_dtr is updated below, or the rise would be lost. DTR that was already up
    // when the mains failed does not count; it must fall and rise again.
    bool dtr_rose = dtr && !traced_dtr;
    if (dtr != traced_dtr) {
      traced_dtr = dtr;
      trace(dtr ? "dtr 1" : "dtr 0");
    }
    if (dtr_rose && !mains && powered)
      switch_off();
  }

  // The driver's state goes with the next boot (reset), which a power cut always comes to.
  [[noreturn]] void switch_off() {
    powered = false;
    clear_uarts();
    traced_rts = traced_dtr = false;
    power_off();
  }

  void clear_uarts() {
    for (int n = 1; n <= 4; ++n) {
      PortAvailability availability = uarts[n].availability;
      uarts[n] = Uart{};
      uarts[n].availability = availability;
    }
  }

  void write_mcr(int n, uint8_t value) {
    if (tracing_detail())
      trace("mcr COM" + std::to_string(n) + " " + hex(value, 2), true);
    uarts[n].mcr = value;
    lines_changed();
  }
};

namespace {

// The UARTs as the serial driver's devices. They never fail once there.
class Uarts : public serial::Devices {
 public:
  explicit Uarts(SimSerial::Impl& impl) : impl_(impl) {}

  std::string device_of(int com_number) override { return "COM" + std::to_string(com_number); }
  serial::OpenResult open(int com_number, const std::string&, bool* cts,
                          std::string* why) override {
    if (!impl_.present(com_number)) {
      *why = "no UART";
      return serial::OpenResult::Unusable;
    }
    *cts = impl_.cts;
    return serial::OpenResult::Ok;
  }
  // While the driver had the port, its interrupts read the MSR at every change.
  void close(int com_number) override { impl_.uarts[com_number].msr_delta = 0; }
  bool set_line(int com_number, serial::Line line, bool on) override {
    uint8_t bit = line == serial::Line::Rts ? kMcrRts : kMcrDtr;
    uint8_t mcr = impl_.uarts[com_number].mcr;
    return write_mcr(com_number,
                     on ? static_cast<uint8_t>(mcr | bit) : static_cast<uint8_t>(mcr & ~bit));
  }
  bool set_lines(int com_number, bool dtr, bool rts) override {
    auto mcr = static_cast<uint8_t>(impl_.uarts[com_number].mcr & ~(kMcrDtr | kMcrRts));
    return write_mcr(com_number,
                     static_cast<uint8_t>(mcr | (dtr ? kMcrDtr : 0) | (rts ? kMcrRts : 0)));
  }
  bool write_mcr(int com_number, uint8_t value) override {
    impl_.write_mcr(com_number, value);
    return true;
  }
  bool read_status(int com_number, uint8_t* lines, bool* moved) override {
    SimSerial::Impl::Uart& uart = impl_.uarts[com_number];
    *lines = impl_.cts ? kMsrCts : 0;
    *moved = (uart.msr_delta & kMsrDeltaCts) != 0;
    uart.msr_delta = 0;
    return true;
  }
  int take_errors(int com_number) override {
    int error = impl_.uarts[com_number].error;
    impl_.uarts[com_number].error = 0;
    return error;
  }
  bool held_elsewhere(int com_number) override {
    return impl_.uarts[com_number].availability == PortAvailability::Busy;
  }
  void report(const std::string&) override {}

 private:
  SimSerial::Impl& impl_;
};

// The driver's calls as detail events, their texts built only for a trace that keeps details;
// the MSR copy the caller reads and the MSR read by a Windows program as events of their own;
// the port writes of a DOS program.
class DriverTrace : public serial::Observer {
 public:
  explicit DriverTrace(SimSerial::Impl& impl) : impl_(impl) {}

  void open_comm(const char* device, int result) override {
    if (tracing_detail())
      trace_call(std::string("OpenComm ") + quoted(device ? device : "") + " = " +
                 std::to_string(result));
  }
  void build_comm_dcb(const char* definition, int result) override {
    if (tracing_detail())
      trace_call(std::string("BuildCommDCB ") + quoted(definition ? definition : "") + " = " +
                 std::to_string(result));
  }
  void set_comm_state(int id, const DCB* dcb, int result) override {
    if (!tracing_detail())
      return;
    std::string call = "SetCommState " + std::to_string(id);
    if (!dcb) {
      trace_call(call + " = " + std::to_string(result));
      return;
    }
    trace_call(call + " rtsdisable " + std::to_string(dcb->fRtsDisable) + " dtrdisable " +
               std::to_string(dcb->fDtrDisable) + " rtsflow " + std::to_string(dcb->fRtsflow) +
               " dtrflow " + std::to_string(dcb->fDtrflow));
  }
  void escape_comm_function(int id, int function, LONG) override {
    if (tracing_detail())
      trace_call("EscapeCommFunction " + std::to_string(id) + " " + escape_name(function));
  }
  void set_comm_event_mask(int id, UINT mask, const uint8_t* status) override {
    if (tracing_detail())
      trace_call("SetCommEventMask " + std::to_string(id) + " " + hex(mask, 4));
    // The monitor reads the copy right after this call; nothing runs in between.
    if (status)
      trace("msr " + hex(*status, 2));
  }
  void get_comm_event_mask(int id, UINT events) override {
    if (tracing_detail())
      trace_call("GetCommEventMask " + std::to_string(id) + " = " + hex(events, 4));
  }
  void get_comm_error(int id, int error) override {
    if (tracing_detail())
      trace_call("GetCommError " + std::to_string(id) + " = " + std::to_string(error));
  }
  void close_comm(int id, int result) override {
    if (tracing_detail())
      trace_call("CloseComm " + std::to_string(id) + (result < 0 ? " = -1" : ""));
  }
  void port_out(uint16_t address, uint8_t value) override {
    if (dos_program_running())
      trace("out " + hex(address, 4) + " " + hex(value, 2));
  }
  void port_in(uint16_t address, uint8_t value) override {
    int offset = 0;
    int n = com_of(address, &offset);
    if (impl_.present(n) && offset == kMsrOffset && !dos_program_running())
      trace("msr " + hex(value, 2));
  }

 private:
  SimSerial::Impl& impl_;
};

}  // namespace

SimSerial::Impl::Impl() : observer(std::make_unique<DriverTrace>(*this)) {
  fresh_ports();
}

void SimSerial::Impl::fresh_ports() {
  ports.reset();
  ports = std::make_unique<serial::Ports>(std::make_unique<Uarts>(*this));
  ports->set_observer(observer.get());
}

SimSerial::SimSerial() : impl_(std::make_unique<Impl>()) {}
// Defined here because the unique_ptr needs the complete Impl to destroy it.
SimSerial::~SimSerial() = default;

void SimSerial::set_port(int com_number, PortAvailability availability) {
  if (valid(com_number))
    impl_->uarts[com_number].availability = availability;
}

void SimSerial::set_cts(bool on) {
  if (on == impl_->cts)
    return;
  impl_->cts = on;
  trace(on ? "cts 1" : "cts 0", true);
  for (int n = 1; n <= 4; ++n) {
    if (impl_->present(n))
      impl_->uarts[n].msr_delta |= kMsrDeltaCts;
  }
}

void SimSerial::set_mains(bool on) {
  // The order matters when the mains returns: CTS is already low and powered already true when the
  // hook runs. If the supply had not switched itself off, the hook is not called.
  impl_->mains = on;
  set_cts(!on);
  if (on && !impl_->powered) {
    impl_->powered = true;
    if (impl_->power_return)
      impl_->power_return();
  }
}

bool SimSerial::rts() const {
  return impl_->any_line(kMcrRts);
}
bool SimSerial::dtr() const {
  return impl_->any_line(kMcrDtr);
}
bool SimSerial::cts() const {
  return impl_->cts;
}
bool SimSerial::powered() const {
  return impl_->powered;
}

void SimSerial::set_power_return_hook(std::function<void()> hook) {
  impl_->power_return = std::move(hook);
}

void SimSerial::line_error(int com_number) {
  if (valid(com_number) && impl_->ports->driver_is_open(com_number))
    impl_->uarts[com_number].error |= CE_FRAME;
}

uint8_t SimSerial::mcr(int com_number) const {
  return impl_->present(com_number) ? impl_->uarts[com_number].mcr : kNoDevice;
}

void SimSerial::preset_mcr(int com_number, uint8_t value) {
  if (!valid(com_number))
    return;
  impl_->uarts[com_number].mcr = value;
  serial::Ports::Port& port = impl_->ports->port(com_number);
  port.mcr = value;
  port.dtr = (value & kMcrDtr) != 0;
  port.rts = (value & kMcrRts) != 0;
  impl_->traced_rts = impl_->any_line(kMcrRts);
  impl_->traced_dtr = impl_->any_line(kMcrDtr);
}

void SimSerial::reset() {
  impl_->clear_uarts();
  if (impl_->traced_rts)
    trace("rts 0");
  if (impl_->traced_dtr)
    trace("dtr 0");
  impl_->traced_rts = impl_->traced_dtr = false;
  impl_->fresh_ports();
}

serial::Ports& SimSerial::ports() {
  return *impl_->ports;
}

}  // namespace sim

serial::Ports& serial::ports() {
  return sim::serial().ports();
}
