// The 8250-style UART as the serial port's signal lines see it: the COM ports' addresses and the
// modem control and status register bits that the backends emulate.
#pragma once

#include <cstdint>

namespace uart {

/// The I/O base of COM1 to COM4 (index 0 unused).
constexpr uint16_t kBase[5] = {0, 0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr uint8_t kMcrDtr = 0x01;
constexpr uint8_t kMcrRts = 0x02;
constexpr uint8_t kMsrDeltaCts = 0x01;  ///< CTS changed since the last read of the MSR
constexpr uint8_t kMsrCts = 0x10;
constexpr uint8_t kNoDevice = 0xFF;  ///< what an empty I/O address reads: a floating bus

}  // namespace uart
