// The serial port's signal lines: RTS (the light), DTR (the supply's switch-off), modem status.
#pragma once

#include <cstdint>

#include "core/line_state.h"
#include "platform/win.h"

/// The UART base address of COM1 to COM4.
extern const uint16_t port_table[5];

/// Turns the Comport setting into port_number, port_base and the device texts.
void select_port(int16_t comport);
/// 0 on success; -1 with the start error text "Couldn't open COMM port" when the driver cannot
/// open the port, or in direct mode when no UART answers at the port's address.
int16_t open_line();
void close_line();
void set_rts();
void clear_rts();
/// Raises DTR in either mode, also after close_line: in driver mode the port is then opened
/// again, without touching the lines, and kept open with DTR up.
void set_dtr();
/// Drops DTR again: the supply's switch-off request is withdrawn.
void clear_dtr();
/// The modem status byte, high byte 0. In driver mode after close_line the port is opened for
/// the read and closed again (lines left as they are); when even that fails, the last status
/// read without its change bits.
uint16_t read_modem_status();
