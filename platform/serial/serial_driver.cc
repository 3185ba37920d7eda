// The Windows 3.1 serial driver functions and the UART port I/O over the backend's ports.
//
// Every backend keeps the rules of Windows 3.1's driver where the monitor relies on them:
// - What the driver's modem status interrupt does is done, for all the changes since, at each
//   call that looks at the port (catch_up): when CTS moved, the copy of the MSR beyond the event
//   word becomes the register as read then, change bit included, and stays so until the next
//   change; EV_CTS, and EV_CTSS while CTS is up, join the event word as far as the mask then in
//   force takes them, and CTS down takes EV_CTSS away. A line error adds its CE_ bits to the
//   error word and EV_ERR to the event word.
// - OpenComm starts with an empty event word and mask and no error; the copy holds CTS then.
// - GetCommEventMask takes the events asked for out of the word; GetCommError gives the error
//   word, clears it and takes EV_ERR away.
// - SetCommState raises a line that is not disabled, or under flow control; a line under flow
//   control is the driver's until the next SetCommState or CloseComm: escapes pass it by.
// - CloseComm leaves the lines as they are.
#include <cstring>

#include "platform/common/comm_definition.h"
#include "platform/common/uart.h"
#include "platform/dos.h"
#include "platform/serial/serial_ports.h"
#include "platform/win.h"

namespace {

using serial::ports;
using Port = serial::Ports::Port;

// The open port an identifier names, or null.
Port* open_port(int id) {
  int n = id + 1;
  if (!ports().driver_is_open(n))
    return nullptr;
  return &ports().port(n);
}

serial::Observer& observer() {
  return ports().observer();
}

uint8_t& status_copy(Port& port) {
  return port.block.bytes[Port::kStatusOffset];
}

void store_event_word(Port& port) {
  std::memcpy(port.block.bytes, &port.events, sizeof port.events);
}

// The modem status interrupt's work for a change of CTS seen now.
void modem_changed(Port& port, uint8_t msr) {
  status_copy(port) = msr;
  bool cts = (msr & uart::kMsrCts) != 0;
  UINT events = cts ? EV_CTS | EV_CTSS : EV_CTS;
  port.events = static_cast<UINT>(port.events | (events & port.event_mask));
  if (!cts)
    port.events = static_cast<UINT>(port.events & ~EV_CTSS);
}

// What the driver's interrupts would have recorded since the last look at the port.
void catch_up(Port& port) {
  uint8_t msr = ports().modem_status(port.number);
  if (msr & uart::kMsrDeltaCts) {
    modem_changed(port, msr);
  } else if ((msr & 0xF0) != (status_copy(port) & 0xF0)) {
    status_copy(port) = msr;  // another line moved, or the device is gone
  }
  int errors = ports().take_errors(port.number);
  if (errors) {
    port.error |= errors;
    port.events = static_cast<UINT>(port.events | (EV_ERR & port.event_mask));
  }
  store_event_word(port);
}

int open_result(const char* device) {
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

bool held_by_flow_control(const Port& port, comm_definition::EscapeAction::Line line) {
  using Line = comm_definition::EscapeAction::Line;
  return (line == Line::Rts && port.rts_flow) || (line == Line::Dtr && port.dtr_flow);
}

}  // namespace

int OpenComm(const char* device, UINT, UINT) {
  int result = open_result(device);
  observer().open_comm(device, result);
  return result;
}

int BuildCommDCB(const char* definition, DCB* dcb) {
  int result = comm_definition::build_dcb(definition, dcb) ? 0 : -1;
  observer().build_comm_dcb(definition, result);
  return result;
}

// The device carries no data (the backend opened it so), whatever speed the block asks; only
// the lines it leaves to the driver matter.
int SetCommState(const DCB* dcb) {
  int id = dcb ? dcb->Id : -1;
  Port* port = dcb ? open_port(id) : nullptr;
  observer().set_comm_state(id, port ? dcb : nullptr, port ? 0 : IE_NOPEN);
  if (!port)
    return IE_NOPEN;
  port->rts_flow = dcb->fRtsflow != 0;
  port->dtr_flow = dcb->fDtrflow != 0;
  ports().raise(port->number, !dcb->fRtsDisable || dcb->fRtsflow,
                !dcb->fDtrDisable || dcb->fDtrflow);
  return 0;
}

LONG EscapeCommFunction(int id, int function) {
  using Line = comm_definition::EscapeAction::Line;
  Port* port = open_port(id);
  auto action = comm_definition::escape_action(function);
  LONG result = port && action.known ? 0 : -1;
  observer().escape_comm_function(id, function, result);
  if (result < 0 || action.line == Line::None || held_by_flow_control(*port, action.line))
    return result;
  ports().drive(port->number, action.line == Line::Rts ? serial::Line::Rts : serial::Line::Dtr,
                action.raise);
  return 0;
}

UINT* SetCommEventMask(int id, UINT mask) {
  Port* port = open_port(id);
  if (!port) {
    observer().set_comm_event_mask(id, mask, nullptr);
    return nullptr;
  }
  catch_up(*port);
  port->event_mask = mask;
  observer().set_comm_event_mask(id, mask, &status_copy(*port));
  return reinterpret_cast<UINT*>(port->block.bytes);
}

UINT GetCommEventMask(int id, int mask) {
  Port* port = open_port(id);
  UINT events = 0;
  if (port) {
    catch_up(*port);
    events = static_cast<UINT>(port->events & static_cast<UINT>(mask));
    port->events = static_cast<UINT>(port->events & ~events);
    store_event_word(*port);
  }
  observer().get_comm_event_mask(id, events);
  return events;
}

int GetCommError(int id, COMSTAT* stat) {
  if (stat)
    *stat = COMSTAT{};
  Port* port = open_port(id);
  int error = IE_NOPEN;
  if (port) {
    catch_up(*port);
    error = port->error;
    port->error = 0;
    port->events = static_cast<UINT>(port->events & ~EV_ERR);
    store_event_word(*port);
    ports().clear_errors(port->number);
  }
  observer().get_comm_error(id, error);
  return error;
}

int CloseComm(int id) {
  Port* port = open_port(id);
  observer().close_comm(id, port ? 0 : -1);
  if (!port)
    return -1;
  ports().driver_close(port->number);
  return 0;
}

void dos::outportb(uint16_t port, uint8_t value) {
  ports().observer().port_out(port, value);
  ports().out(port, value);
}

uint8_t dos::inportb(uint16_t port) {
  uint8_t value = ports().in(port);
  ports().observer().port_in(port, value);
  return value;
}
