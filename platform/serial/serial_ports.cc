// The serial ports over a backend's devices: the modem lines only, no data.
#include "platform/serial/serial_ports.h"

#include "platform/common/uart.h"

namespace serial {

namespace {

using uart::kBase;
using uart::kMcrDtr;
using uart::kMcrRts;
using uart::kMsrCts;
using uart::kMsrDeltaCts;
using uart::kNoDevice;

// Entry 0 of the array is the spare, so a number must pass here before it indexes a real port.
bool valid(int com_number) {
  return com_number >= 1 && com_number <= 4;
}

std::string name_of(const Ports::Port& port) {
  return "COM" + std::to_string(port.number) + " (" + port.device + ")";
}

// Each UART covers eight addresses from its base: `kBase[2] + 6` gives 2 with `*offset` 6. On 0,
// `*offset` is left untouched.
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

// Five entries let the COM number be the index; entry 0 is what `port()` hands out for an invalid
// number.
Ports::Ports(std::unique_ptr<Devices> devices) : devices_(std::move(devices)), ports_(new Port[5]) {
  for (int n = 0; n < 5; ++n) ports_[n].number = n;
}

Ports::~Ports() {
  for (int n = 1; n <= 4; ++n) close_device(ports_[n]);
}

Ports::Port& Ports::port(int com_number) {
  return ports_[valid(com_number) ? com_number : 0];
}

// Leaves `driver` and `gone` alone, since they belong to the callers. Busy comes back without a
// report; only Unusable gives one.
OpenResult Ports::open_device(Port& port) {
  port.device = devices_->device_of(port.number);
  bool cts = false;
  std::string why;
  OpenResult result = devices_->open(port.number, port.device, &cts, &why);
  if (result == OpenResult::Unusable)
    refused(port, why);
  if (result != OpenResult::Ok)
    return result;
  port.open = true;
  port.cts = cts;
  // A gone port is passed over because `usable()` drives its lines itself once the device has
  // reopened.
  if (port.asked && !port.gone && devices_->open_drops_lines())
    devices_->restore_lines(port.number, port.dtr, port.rts);
  return OpenResult::Ok;
}

void Ports::refused(Port& port, const std::string& why) {
  // A device that went away while in use has said so already.
  if (port.refusal_reported || port.gone)
    return;
  // Stays set until a gone port comes back, so a program that polls a refused port causes one line
  // and not one per poll.
  port.refusal_reported = true;
  devices_->report("cannot use " + name_of(port) + ": " + why);
}

void Ports::close_device(Port& port) {
  if (!port.open)
    return;
  devices_->close(port.number);
  port.open = false;
}

// The device is closed first because `usable()` takes an open port as working; only a closed one
// is tried again at the next use.
void Ports::lost(Port& port) {
  close_device(port);
  port.cts = false;
  if (port.gone)
    return;
  port.gone = true;
  devices_->report(name_of(port) + " is gone: no CTS until it is back");
}

// A device that went away is looked for again at every use; when it is back its lines are
// driven as the program last asked.
bool Ports::usable(Port& port) {
  if (port.open)
    return true;
  if (open_device(port) != OpenResult::Ok)
    return false;
  if (port.gone) {
    port.gone = false;
    port.refusal_reported = false;
    devices_->restore_lines(port.number, port.dtr, port.rts);
    devices_->report(name_of(port) + " is back: port reopened");
  }
  return true;
}

std::string Ports::device_of(int com_number) {
  return devices_->device_of(com_number);
}

bool Ports::reachable(int com_number) {
  return valid(com_number) && usable(ports_[com_number]);
}

OpenResult Ports::driver_open(int com_number) {
  if (!valid(com_number))
    return OpenResult::Unusable;
  Port& port = ports_[com_number];
  if (port.driver || devices_->held_elsewhere(com_number))
    return OpenResult::Busy;
  // Port I/O may have opened the device already; the driver then shares it and its `cts` as last
  // read.
  if (!port.open) {
    OpenResult result = open_device(port);
    if (result != OpenResult::Ok)
      return result;
  }
  port.driver = true;
  port.gone = false;
  port.rts_flow = port.dtr_flow = false;
  port.events = 0;
  port.event_mask = 0;
  port.error = 0;
  port.block = {};
  // Only the level is seeded, without the delta bit: 0x10 with CTS on, otherwise 0.
  port.block.bytes[Port::kStatusOffset] = port.cts ? kMsrCts : 0;
  return OpenResult::Ok;
}

// Closes the device even if port I/O opened it; the next port access reopens it through
// `usable()`. The lines last asked for are kept.
void Ports::driver_close(int com_number) {
  if (!valid(com_number))
    return;
  Port& port = ports_[com_number];
  port.driver = false;
  port.gone = false;
  port.rts_flow = port.dtr_flow = false;
  close_device(port);
}

bool Ports::driver_is_open(int com_number) const {
  return valid(com_number) && ports_[com_number].driver;
}

// The wish is stored before the device is tried, so it survives a failure and can be driven on a
// later reopen.
void Ports::drive(int com_number, Line line, bool on) {
  if (!valid(com_number))
    return;
  Port& port = ports_[com_number];
  (line == Line::Rts ? port.rts : port.dtr) = on;
  port.asked = true;
  if (!usable(port))
    return;
  if (!devices_->set_line(com_number, line, on))
    lost(port);
}

// A single line goes through `drive()`, which leaves the other untouched; both together take one
// `set_lines` call.
void Ports::raise(int com_number, bool rts, bool dtr) {
  if (!valid(com_number) || (!rts && !dtr))
    return;
  if (!rts || !dtr) {
    drive(com_number, rts ? Line::Rts : Line::Dtr, true);
    return;
  }
  Port& port = ports_[com_number];
  port.rts = port.dtr = port.asked = true;
  if (!usable(port))
    return;
  if (!devices_->set_lines(com_number, true, true))
    lost(port);
}

// Reading uses up the change: with CTS off before, lines of 0x30 give 0x31, and the same lines
// read again give 0x30 unless the device reports another move.
uint8_t Ports::modem_status(int com_number) {
  if (!valid(com_number))
    return 0;
  Port& port = ports_[com_number];
  if (!usable(port))
    return 0;
  uint8_t lines = 0;
  bool moved = false;
  if (!devices_->read_status(com_number, &lines, &moved)) {
    lost(port);
    return 0;
  }
  bool cts = (lines & kMsrCts) != 0;
  // The device's own record catches a change that came and went between two reads; without
  // one only a different level shows.
  bool changed = moved || cts != port.cts;
  port.cts = cts;
  auto msr = static_cast<uint8_t>(lines & 0xF0);
  if (changed)
    msr |= kMsrDeltaCts;
  return msr;
}

// Does not go through `usable()`, so asking about errors never opens a device.
void Ports::clear_errors(int com_number) {
  if (valid(com_number) && ports_[com_number].open)
    devices_->clear_errors(com_number);
}

int Ports::take_errors(int com_number) {
  if (!valid(com_number) || !ports_[com_number].open)
    return 0;
  return devices_->take_errors(com_number);
}

// The shared do-nothing observer spares callers a null check.
Observer& Ports::observer() {
  static Observer nobody;
  return observer_ ? *observer_ : nobody;
}

uint8_t Ports::in(uint16_t address) {
  int offset = 0;
  int n = com_of_address(address, &offset);
  if (n == 0 || (offset != 4 && offset != 6))
    return kNoDevice;
  Port& port = ports_[n];
  // A gone port still answers like a UART: the MCR from memory, the MSR as 0. Only one that was
  // refused without having been lost reads as no device.
  if (!usable(port) && !port.gone)
    return kNoDevice;
  if (offset == 6)
    return modem_status(n);
  // `drive()` and `raise()` change the lines without touching `mcr`, so both bits are taken from
  // the line state: after a write of 0x0B and a dropped RTS (0x02), this reads 0x09.
  uint8_t mcr = port.mcr & static_cast<uint8_t>(~(kMcrDtr | kMcrRts));
  if (port.dtr)
    mcr |= kMcrDtr;
  if (port.rts)
    mcr |= kMcrRts;
  return mcr;
}

void Ports::out(uint16_t address, uint8_t value) {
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
  port.asked = true;
  // Reached with a closed device only when the port is gone; the value is then just remembered.
  if (!port.open)
    return;
  if (!devices_->write_mcr(n, value))
    lost(port);
}

}  // namespace serial
