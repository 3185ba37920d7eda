// The texts that name a serial port and set it up: "COMn" and "COMn:baud,parity,data,stop".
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

}  // namespace comm_definition
