// Placeholder: the signal lines (being built).
#include "lines/line_driver.h"

const uint16_t port_table[5] = {0, 0x3F8, 0x2F8, 0x3E8, 0x2E8};
void select_port(int16_t) {}
int16_t open_line() { return 0; }
void close_line() {}
void set_rts() {}
void clear_rts() {}
void set_dtr() {}
uint16_t read_modem_status() { return 0; }
