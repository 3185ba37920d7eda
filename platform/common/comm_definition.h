// What the serial driver is handed that both backends read alike: the port names "COMn", the
// definitions "COMn:baud,parity,data,stop", and the escape codes for the modem lines.
#pragma once

#include "platform/win.h"

namespace comm_definition {

/// The n of "COMn" at the start of `text` (letters in any case, n 1 to 4), or 0; `rest`, when
/// not null, then points after it.
int com_number(const char* text, const char** rest);

/// Fills Id, BaudRate, Parity (0 to 4 for n, o, e, m, s), ByteSize and StopBits (0 for one,
/// 2 for two) of `dcb` from "COMn:baud,parity,data,stop"; blanks may follow the colon. False,
/// with `dcb` untouched, on a null text or block or any malformed field.
bool build_dcb(const char* definition, DCB* dcb);

/// What an EscapeCommFunction code asks of the modem control lines.
struct EscapeAction {
  enum class Line { None, Rts, Dtr };
  bool known = false;  ///< false: no code the driver takes
  Line line = Line::None;
  bool raise = false;
};

/// SETRTS, CLRRTS, SETDTR and CLRDTR move a line; SETXON and SETXOFF are taken and move none.
EscapeAction escape_action(int function);

}  // namespace comm_definition
