// RTS, DTR and the modem status of the selected port, through the serial driver or at the UART.
#include "lines/line_driver.h"

#include <cstdio>
#include <cstring>

#include "core/program.h"
#include "log/messages.h"
#include "platform/dos.h"

const uint16_t port_table[5] = {0, 0x3F8, 0x2F8, 0x3E8, 0x2E8};

namespace {

constexpr UINT kQueueSize = 1024;
constexpr UINT kEventMask = EV_CTS | EV_ERR | EV_CTSS;  // 0x0488
constexpr int kStatusOffset = 35;  // the driver's MSR copy, past the event word
constexpr uint8_t kChangeBits = 0x0F;

constexpr uint8_t kMcrDtr = 0x01;
constexpr uint8_t kMcrRts = 0x02;

LineDriverState& line() {
  return program().line;
}
bool driver_mode() {
  return state().windows_io != 0;
}
uint16_t mcr_address() {
  return static_cast<uint16_t>(state().port_base + 4);
}
uint16_t msr_address() {
  return static_cast<uint16_t>(state().port_base + 6);
}

// One read and one write of the MCR; every bit outside `set` and `clear` is written back as read.
void change_mcr(uint8_t set, uint8_t clear) {
  uint8_t mcr = dos::inportb(mcr_address());
  dos::outportb(mcr_address(), static_cast<uint8_t>((mcr | set) & ~clear));
}

// Opens the port so that the driver neither raises RTS or DTR by itself nor uses any line for
// flow control: both outputs follow the program's requests alone. The lines are not touched
// here. The driver's identifier, or its negative error.
int open_port() {
  int id = OpenComm(line().device_name, kQueueSize, kQueueSize);
  if (id < 0)
    return id;
  DCB& dcb = line().dcb;
  dcb = DCB{};
  BuildCommDCB(line().device_definition, &dcb);
  dcb.fRtsDisable = 1;
  dcb.fDtrDisable = 1;
  dcb.fOutxCtsFlow = 0;
  dcb.fOutxDsrFlow = 0;
  dcb.fDtrflow = 0;
  dcb.fRtsflow = 0;
  SetCommState(&dcb);
  return id;
}

// The status byte is taken before GetCommEventMask clears the events, so the change bit it
// carries is the one the driver saw.
uint16_t read_open_port(int id) {
  UINT* event_word = SetCommEventMask(id, kEventMask);
  if (!event_word)
    return line().last_status;
  uint8_t status = reinterpret_cast<const uint8_t*>(event_word)[kStatusOffset];
  UINT events = GetCommEventMask(id, static_cast<int>(kEventMask));
  if (events & EV_ERR)
    GetCommError(id, nullptr);
  line().last_status = static_cast<uint8_t>(status & ~kChangeBits);
  return status;
}

bool port_usable() {
  return line().port_open || line().held_open;
}

}  // namespace

void select_port(int16_t comport) {
  int16_t n = comport;
  if (n > 4)
    n = 4;
  if (n < 1)
    n = 4;
  state().port_number = n;
  std::snprintf(line().device_name, sizeof line().device_name, "COM%d", n);
  std::snprintf(line().device_definition, sizeof line().device_definition, "COM%d:9600,n,8,1", n);
  state().port_base = port_table[n];
}

int16_t open_line() {
  if (!driver_mode()) {
    dos::outportb(mcr_address(), 0);
    // An address with no UART behind it reads as a floating bus (0xFF): its status would show
    // CTS set and start a shutdown. A UART's MCR reads back the 0 just written.
    if (dos::inportb(mcr_address()) != 0) {
      line().uart_missing = true;
      copy_text(program().error_text, message::kPortStartError);
      return -1;
    }
    return 0;
  }
  int id = open_port();
  state().comm_id = static_cast<int16_t>(id);
  if (id < 0) {
    copy_text(program().error_text, message::kPortStartError);
    return -1;
  }
  line().port_open = true;
  EscapeCommFunction(id, CLRDTR);
  EscapeCommFunction(id, CLRRTS);
  return 0;
}

void close_line() {
  if (!driver_mode() || !port_usable())
    return;
  CloseComm(state().comm_id);
  line().port_open = false;
  line().held_open = false;
}

void set_rts() {
  if (!driver_mode()) {
    change_mcr(kMcrRts, 0);
  } else if (line().port_open) {
    EscapeCommFunction(state().comm_id, SETRTS);
  }
}

void clear_rts() {
  if (!driver_mode()) {
    change_mcr(0, kMcrRts);
  } else if (line().port_open) {
    EscapeCommFunction(state().comm_id, CLRRTS);
  }
}

void set_dtr() {
  if (!driver_mode()) {
    change_mcr(kMcrDtr, 0);
    return;
  }
  if (!port_usable()) {
    // The port was closed a stage earlier; the supply must still be told to switch off, so the
    // port is opened again and stays open: a close might drop the line.
    int id = open_port();
    if (id < 0)
      return;
    state().comm_id = static_cast<int16_t>(id);
    line().held_open = true;
  }
  EscapeCommFunction(state().comm_id, SETDTR);
}

void clear_dtr() {
  if (!driver_mode()) {
    change_mcr(0, kMcrDtr);
  } else if (port_usable()) {
    EscapeCommFunction(state().comm_id, CLRDTR);
  }
}

uint16_t read_modem_status() {
  if (!driver_mode())
    return line().uart_missing ? 0 : dos::inportb(msr_address());
  if (port_usable())
    return read_open_port(state().comm_id);
  // Not open (after close_line): the shutdown still samples the supply, so the port is opened
  // for this one read and closed again with its lines as they are.
  int id = open_port();
  if (id < 0)
    return line().last_status;
  uint16_t status = read_open_port(id);
  CloseComm(id);
  return status;
}
