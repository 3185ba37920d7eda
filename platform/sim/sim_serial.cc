// The simulated PC's UARTs, the Windows serial driver over them, and the UPS and the light on
// their lines.
#include "platform/sim/sim_serial.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/common/comm_definition.h"
#include "platform/common/uart.h"
#include "platform/dos.h"
#include "platform/sim/sim_context.h"
#include "platform/win.h"

namespace sim {

namespace {

using uart::kBase;
using uart::kMcrDtr;
using uart::kMcrRts;
using uart::kMsrCts;
using uart::kMsrDeltaCts;
using uart::kNoDevice;
constexpr int kStatusOffset = 35;  // the MSR copy, past the event word
constexpr int kCeFrame = 0x0008;

// The buffer holds seven digits and the closing zero; the callers here ask for two or four.
std::string hex(unsigned value, int digits) {
  char text[8];
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

}  // namespace

// Holds both the UART registers and the driver's state. Program writes to the MCR go through
// write_mcr, so that lines_changed sees the new levels; preset_mcr and clear_port bypass it, and
// their callers set the traced levels themselves.
struct SimSerial::Impl {
  // The driver's memory for one port: the event word first, the MSR copy 35 bytes beyond.
  struct alignas(alignof(UINT)) EventBlock {
    // The enclosing alignment lets event_word treat the first bytes as a UINT. SetCommEventMask
    // hands out a pointer into this memory.
    uint8_t bytes[64] = {};
  };

  struct Port {
    PortAvailability availability = PortAvailability::Present;
    uint8_t mcr = 0;
    // Change bits wait here until read_msr fetches and clears them.
    uint8_t msr_delta = 0;
    // The driver's side.
    bool open = false;
    bool rts_by_driver = false;  // RTS flow control: the driver holds RTS
    bool dtr_by_driver = false;
    UINT event_mask = 0;
    int error = 0;
    EventBlock block;
  };

  // Indexed by COM number, with element 0 unused. The driver's identifier is one lower: COM1 is
  // ports[1] and identifier 0.
  Port ports[5];
  bool cts = false;
  bool mains = true;
  bool powered = true;
  // The last known combined levels, kept to tell a real change from a repeated write.
  bool traced_rts = false;
  bool traced_dtr = false;
  std::function<void()> power_return;

  // A busy port counts as present: it has a UART, and just OpenComm refuses it.
  bool present(int n) const { return ports[n].availability != PortAvailability::Absent; }

  // One port is enough to hold a line up: if COM1 and COM2 both drive RTS, dropping it on COM1
  // changes nothing for the light.
  bool any_line(uint8_t bit) const {
    for (int n = 1; n <= 4; ++n) {
      if (present(n) && (ports[n].mcr & bit))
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

  // The state is settled before power_off, because control does not come back from it. The lines
  // drop without a trace here, and a later reset finds them already low.
  [[noreturn]] void switch_off() {
    powered = false;
    for (int n = 1; n <= 4; ++n) clear_port(ports[n]);
    traced_rts = traced_dtr = false;
    power_off();
  }

  // Availability is part of the machine's setup and survives; registers, open state, flow control,
  // mask, error and event block go back to their defaults.
  static void clear_port(Port& port) {
    PortAvailability availability = port.availability;
    port = Port{};
    port.availability = availability;
  }

  // May not return, since a rising DTR can switch the supply off. Callers therefore finish their
  // own changes first.
  void write_mcr(int n, uint8_t value) {
    trace("mcr COM" + std::to_string(n) + " " + hex(value, 2), true);
    ports[n].mcr = value;
    lines_changed();
  }

  // Reading has a side effect: the change bits are reported once, and a second read shows just the
  // CTS level.
  uint8_t read_msr(int n) {
    Port& port = ports[n];
    uint8_t msr = static_cast<uint8_t>((cts ? kMsrCts : 0) | port.msr_delta);
    port.msr_delta = 0;
    return msr;
  }

  UINT& event_word(Port& port) { return *reinterpret_cast<UINT*>(port.block.bytes); }
  void set_status_copy(Port& port, uint8_t msr) { port.block.bytes[kStatusOffset] = msr; }

  // The driver's interrupt handler on a modem status change: it reads the MSR (clearing its
  // change bits), keeps the copy and records the events of the mask.
  void modem_interrupt(Port& port, int n) {
    // EV_CTS stays recorded until it is fetched, while EV_CTSS follows the level. With both in the
    // mask, CTS going on sets both, and CTS going off leaves EV_CTS and removes EV_CTSS.
    set_status_copy(port, read_msr(n));
    UINT events = EV_CTS;
    if (cts)
      events |= EV_CTSS;
    UINT& word = event_word(port);
    word = static_cast<UINT>(word | (events & port.event_mask));
    if (!cts)
      word = static_cast<UINT>(word & ~EV_CTSS);
  }

  // Expects cts to hold the new level already. An open port's change bit is used up at once by the
  // interrupt; on a closed port it stays pending for the next MSR read.
  void cts_changed() {
    for (int n = 1; n <= 4; ++n) {
      Port& port = ports[n];
      if (!present(n))
        continue;
      port.msr_delta |= kMsrDeltaCts;
      if (port.open)
        modem_interrupt(port, n);
    }
  }

  // The port an identifier names, or null when it is not open.
  Port* open_port(int id) {
    // Identifier -1, which SetCommState uses for a null DCB, becomes 0 and is rejected by the
    // range check.
    int n = id + 1;
    if (n < 1 || n > 4 || !ports[n].open)
      return nullptr;
    return &ports[n];
  }

  // Drives one output of an open port through the driver; a line under flow control stays the
  // driver's.
  void drive(int n, uint8_t bit, bool on) {
    Port& port = ports[n];
    // The request is dropped silently, and EscapeCommFunction still reports success.
    if ((bit == kMcrRts && port.rts_by_driver) || (bit == kMcrDtr && port.dtr_by_driver))
      return;
    uint8_t mcr = on ? static_cast<uint8_t>(port.mcr | bit) : static_cast<uint8_t>(port.mcr & ~bit);
    write_mcr(n, mcr);
  }
};

SimSerial::SimSerial() : impl_(std::make_unique<Impl>()) {}
// Defined here because the unique_ptr needs the complete Impl to destroy it.
SimSerial::~SimSerial() = default;

void SimSerial::set_port(int com_number, PortAvailability availability) {
  if (com_number < 1 || com_number > 4)
    return;
  impl_->ports[com_number].availability = availability;
}

void SimSerial::set_cts(bool on) {
  // A repeated level is no edge, so it must not set change bits or raise events.
  if (on == impl_->cts)
    return;
  impl_->cts = on;
  trace(on ? "cts 1" : "cts 0", true);
  impl_->cts_changed();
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
  if (com_number < 1 || com_number > 4)
    return;
  Impl::Port& port = impl_->ports[com_number];
  if (!port.open)
    return;
  // The error is recorded whatever the mask says; the event word changes only if the mask includes
  // EV_ERR.
  port.error |= kCeFrame;
  UINT& word = impl_->event_word(port);
  word = static_cast<UINT>(word | (EV_ERR & port.event_mask));
}

uint8_t SimSerial::mcr(int com_number) const {
  if (com_number < 1 || com_number > 4 || !impl_->present(com_number))
    return kNoDevice;
  return impl_->ports[com_number].mcr;
}

void SimSerial::preset_mcr(int com_number, uint8_t value) {
  if (com_number < 1 || com_number > 4)
    return;
  impl_->ports[com_number].mcr = value;
  // Bringing the traced levels in line keeps the next write from reporting an old level as a
  // change. It also means that a preset DTR does not switch the supply off.
  impl_->traced_rts = impl_->any_line(kMcrRts);
  impl_->traced_dtr = impl_->any_line(kMcrDtr);
}

void SimSerial::reset() {
  // Clears the ports but not the supply's side: cts, mains, powered and the hook keep their
  // values. A line is traced as falling only if it was last known to be up.
  for (int n = 1; n <= 4; ++n) Impl::clear_port(impl_->ports[n]);
  if (impl_->traced_rts)
    trace("rts 0");
  if (impl_->traced_dtr)
    trace("dtr 0");
  impl_->traced_rts = impl_->traced_dtr = false;
}

}  // namespace sim

// ---- Port I/O -------------------------------------------------------------------------------

namespace {

// The COM number and register offset of a UART address, or false.
bool uart_register(uint16_t port, int* com, int* offset) {
  for (int n = 1; n <= 4; ++n) {
    // A UART covers eight addresses from its base, so kBase[2] + 4 gives COM 2 and offset 4.
    if (port >= sim::kBase[n] && port < sim::kBase[n] + 8) {
      *com = n;
      *offset = port - sim::kBase[n];
      return true;
    }
  }
  return false;
}

}  // namespace

void dos::outportb(uint16_t port, uint8_t value) {
  if (sim::dos_program_running())
    sim::trace("out " + sim::hex(port, 4) + " " + sim::hex(value, 2));
  // Offset 4, the MCR, is the one register whose writes have an effect; others are ignored, though
  // a DOS program's write has been traced by then.
  auto& impl = sim::serial().impl();
  int com = 0, offset = 0;
  if (!uart_register(port, &com, &offset) || !impl.present(com) || offset != 4)
    return;
  impl.write_mcr(com, value);
}

uint8_t dos::inportb(uint16_t port) {
  auto& impl = sim::serial().impl();
  int com = 0, offset = 0;
  if (!uart_register(port, &com, &offset) || !impl.present(com))
    return sim::kNoDevice;
  if (offset == 4)
    return impl.ports[com].mcr;
  if (offset != 6)
    return sim::kNoDevice;
  // This uses up the change bits, so a Windows program that reads the port directly takes them
  // from the driver too.
  uint8_t msr = impl.read_msr(com);
  if (!sim::dos_program_running())
    sim::trace("msr " + sim::hex(msr, 2));
  return msr;
}

// ---- The Windows serial driver ----------------------------------------------------------------

namespace {

std::string id_text(int id) {
  return std::to_string(id);
}

void trace_call(const std::string& text) {
  sim::trace(text, true);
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

}  // namespace

int OpenComm(const char* device, UINT, UINT) {
  auto& impl = sim::serial().impl();
  const char* rest = nullptr;
  int n = comm_definition::com_number(device, &rest);
  int result;
  // The zero test comes first, so `rest` is read only after a number was found. Text left over
  // behind the number makes the name invalid.
  if (n == 0 || *rest != '\0' || !impl.present(n)) {
    result = IE_BADID;
  } else if (impl.ports[n].availability == sim::PortAvailability::Busy || impl.ports[n].open) {
    result = IE_OPEN;
  } else {
    auto& port = impl.ports[n];
    port.open = true;
    port.rts_by_driver = port.dtr_by_driver = false;
    port.event_mask = 0;
    port.error = 0;
    port.block = {};
    // Must follow the clearing of the block, which would wipe it. The program thus finds the
    // current CTS level before any change happens, and older change bits are discarded. The MCR is
    // not touched by opening.
    impl.set_status_copy(port, impl.read_msr(n));
    result = n - 1;
  }
  trace_call(std::string("OpenComm ") + sim::quoted(device ? device : "") + " = " +
             id_text(result));
  return result;
}

int BuildCommDCB(const char* definition, DCB* dcb) {
  // Only fills in the DCB; no port changes until SetCommState is called with it.
  int result = comm_definition::build_dcb(definition, dcb) ? 0 : -1;
  trace_call(std::string("BuildCommDCB ") + sim::quoted(definition ? definition : "") + " = " +
             id_text(result));
  return result;
}

int SetCommState(const DCB* dcb) {
  auto& impl = sim::serial().impl();
  int id = dcb ? dcb->Id : -1;
  auto* port = impl.open_port(id);
  if (!port) {
    trace_call("SetCommState " + id_text(id) + " = " + id_text(IE_NOPEN));
    return IE_NOPEN;
  }
  trace_call("SetCommState " + id_text(id) + " rtsdisable " + id_text(dcb->fRtsDisable) +
             " dtrdisable " + id_text(dcb->fDtrDisable) + " rtsflow " + id_text(dcb->fRtsflow) +
             " dtrflow " + id_text(dcb->fDtrflow));
  // A line not disabled is raised by the driver itself; under flow control it stays the
  // driver's (with an empty receive queue it is up).
  port->rts_by_driver = dcb->fRtsflow;
  port->dtr_by_driver = dcb->fDtrflow;
  // Starts from the present value and only adds bits, so a disabled line keeps its level instead
  // of dropping. With MCR 0, RTS disabled, DTR enabled and no flow control, the result is 0x01.
  uint8_t mcr = port->mcr;
  if (!dcb->fRtsDisable || dcb->fRtsflow)
    mcr |= 0x02;
  if (!dcb->fDtrDisable || dcb->fDtrflow)
    mcr |= 0x01;
  if (mcr != port->mcr)
    impl.write_mcr(id + 1, mcr);
  return 0;
}

LONG EscapeCommFunction(int id, int function) {
  auto& impl = sim::serial().impl();
  trace_call("EscapeCommFunction " + id_text(id) + " " + escape_name(function));
  if (!impl.open_port(id))
    return -1;
  using Line = comm_definition::EscapeAction::Line;
  auto action = comm_definition::escape_action(function);
  if (!action.known)
    return -1;
  // A known function that concerns neither line does nothing and still returns 0.
  if (action.line != Line::None)
    impl.drive(id + 1, action.line == Line::Rts ? sim::kMcrRts : sim::kMcrDtr, action.raise);
  return 0;
}

UINT* SetCommEventMask(int id, UINT mask) {
  auto& impl = sim::serial().impl();
  trace_call("SetCommEventMask " + id_text(id) + " " + sim::hex(mask, 4));
  auto* port = impl.open_port(id);
  if (!port)
    return nullptr;
  // Filters events from now on; those already in the event word stay there.
  port->event_mask = mask;
  // The monitor reads the copy right after this call; nothing runs in between.
  sim::trace("msr " + sim::hex(port->block.bytes[sim::kStatusOffset], 2));
  return &impl.event_word(*port);
}

UINT GetCommEventMask(int id, int mask) {
  auto& impl = sim::serial().impl();
  auto* port = impl.open_port(id);
  UINT events = 0;
  if (port) {
    UINT& word = impl.event_word(*port);
    // Fetches and clears just the events asked for: with EV_CTS and EV_ERR recorded, a mask of
    // EV_CTS returns that one and leaves EV_ERR for a later call.
    events = static_cast<UINT>(word & static_cast<UINT>(mask));
    word = static_cast<UINT>(word & ~events);
  }
  trace_call("GetCommEventMask " + id_text(id) + " = " + sim::hex(events, 4));
  return events;
}

int GetCommError(int id, COMSTAT* stat) {
  auto& impl = sim::serial().impl();
  auto* port = impl.open_port(id);
  int error = port ? port->error : IE_NOPEN;
  if (port) {
    // Error and EV_ERR are cleared together, so the next line error shows up as a new event. The
    // old error was saved above for the result.
    port->error = 0;
    UINT& word = impl.event_word(*port);
    word = static_cast<UINT>(word & ~EV_ERR);
  }
  if (stat)
    *stat = COMSTAT{};
  trace_call("GetCommError " + id_text(id) + " = " + id_text(error));
  return error;
}

int CloseComm(int id) {
  auto& impl = sim::serial().impl();
  auto* port = impl.open_port(id);
  trace_call("CloseComm " + id_text(id) + (port ? "" : " = -1"));
  if (!port)
    return -1;
  // The lines stay as they are: the light and the supply keep what the program left.
  port->open = false;
  port->rts_by_driver = port->dtr_by_driver = false;
  return 0;
}
