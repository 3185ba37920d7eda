// The timer's countdowns: what each one counts down from, in milliseconds of credit.
#pragma once

#include <cstdint>

constexpr int16_t kPowerReload = 15000;  ///< a power sample every 15 s of credit
constexpr int16_t kScanReload = 3000;    ///< a scan of the windows every 3 s of credit
constexpr int16_t kStartPeriod = 3000;   ///< the timer's period from the start
