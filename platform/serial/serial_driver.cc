// The Windows 3.1 serial driver functions and the UART port I/O over the backend's ports.
#include <cstring>

#include "platform/common/comm_definition.h"
#include "platform/dos.h"
#include "platform/serial/serial_ports.h"
#include "platform/win.h"

namespace {

using serial::ports;

// The open port an identifier names, or null.
serial::Ports::Port* open_port(int id) {
  int n = id + 1;
  if (!ports().driver_is_open(n))
    return nullptr;
  return &ports().port(n);
}

}  // namespace

int OpenComm(const char* device, UINT, UINT) {
  const char* rest = nullptr;
  int n = comm_definition::com_number(device, &rest);
  if (n == 0 || *rest != '\0')
    return IE_BADID;
  switch (ports().driver_open(n)) {
    case serial::OpenResult::Ok:
      return n - 1;
    case serial::OpenResult::Busy:
      return IE_OPEN;
    default:
      return IE_BADID;
  }
}

int BuildCommDCB(const char* definition, DCB* dcb) {
  return comm_definition::build_dcb(definition, dcb) ? 0 : -1;
}

// The device carries no data (the backend opened it so), whatever speed the block asks; only
// the lines it leaves to the driver matter: a line not disabled, or under flow control, is
// raised.
int SetCommState(const DCB* dcb) {
  if (!dcb || !open_port(dcb->Id))
    return IE_NOPEN;
  int n = dcb->Id + 1;
  if (!dcb->fRtsDisable || dcb->fRtsflow)
    ports().drive(n, serial::Line::Rts, true);
  if (!dcb->fDtrDisable || dcb->fDtrflow)
    ports().drive(n, serial::Line::Dtr, true);
  return 0;
}

LONG EscapeCommFunction(int id, int function) {
  if (!open_port(id))
    return -1;
  using Line = comm_definition::EscapeAction::Line;
  auto action = comm_definition::escape_action(function);
  if (!action.known)
    return -1;
  if (action.line != Line::None)
    ports().drive(id + 1, action.line == Line::Rts ? serial::Line::Rts : serial::Line::Dtr,
                  action.raise);
  return 0;
}

// The status is read from the device here, so that the copy beyond the event word is current
// when the caller looks at it.
UINT* SetCommEventMask(int id, UINT mask) {
  auto* port = open_port(id);
  if (!port)
    return nullptr;
  port->event_mask = mask;
  uint8_t msr = ports().modem_status(id + 1);
  UINT events = 0;
  if (msr & 0x01)
    events |= EV_CTS;
  if (msr & 0x10)
    events |= EV_CTSS;
  port->events = static_cast<UINT>(port->events | (events & mask));
  if (!(msr & 0x10))
    port->events = static_cast<UINT>(port->events & ~EV_CTSS);
  port->block.bytes[serial::Ports::Port::kStatusOffset] = msr;
  std::memcpy(port->block.bytes, &port->events, sizeof port->events);
  return reinterpret_cast<UINT*>(port->block.bytes);
}

UINT GetCommEventMask(int id, int mask) {
  auto* port = open_port(id);
  if (!port)
    return 0;
  UINT events = static_cast<UINT>(port->events & static_cast<UINT>(mask));
  port->events = static_cast<UINT>(port->events & ~events);
  std::memcpy(port->block.bytes, &port->events, sizeof port->events);
  return events;
}

int GetCommError(int id, COMSTAT* stat) {
  if (stat)
    *stat = COMSTAT{};
  if (!open_port(id))
    return IE_NOPEN;
  ports().clear_errors(id + 1);
  return 0;
}

int CloseComm(int id) {
  if (!open_port(id))
    return -1;
  ports().driver_close(id + 1);
  return 0;
}

void dos::outportb(uint16_t port, uint8_t value) {
  ports().out(port, value);
}
uint8_t dos::inportb(uint16_t port) {
  return ports().in(port);
}
