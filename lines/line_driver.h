// The serial port's signal lines: RTS (the light), DTR (the supply's switch-off), modem status.
#pragma once

#include <cstdint>

#include "monitor/monitor_state.h"
#include "platform/win.h"

/// What the line access keeps for itself.
struct LineDriverState {
  char device_name[kTextSize] = {};        ///< "COM%d"
  char device_definition[kTextSize] = {};  ///< "COM%d:9600,n,8,1"
  DCB dcb;
  bool port_open = false;  ///< the serial driver has the port open
};

/// The UART base address of COM1 to COM4.
extern const uint16_t port_table[5];

/// Turns the Comport setting into port_number, port_base and the device texts.
void select_port(int16_t comport);
/// 0 on success; -1 with the start error text "Couldn't open COMM port".
int16_t open_line();
void close_line();
void set_rts();
void clear_rts();
void set_dtr();
/// The modem status byte, high byte 0.
uint16_t read_modem_status();
