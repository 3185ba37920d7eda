// The C library's broken-down local time as dos.h gives it, for the backends over a C library.
#pragma once

#include <ctime>

#include "platform/dos.h"

namespace dos_tm {

inline dos::tm from(const std::tm& parts) {
  dos::tm out;
  out.tm_sec = parts.tm_sec;
  out.tm_min = parts.tm_min;
  out.tm_hour = parts.tm_hour;
  out.tm_mday = parts.tm_mday;
  out.tm_mon = parts.tm_mon;
  out.tm_year = parts.tm_year;
  out.tm_wday = parts.tm_wday;
  out.tm_yday = parts.tm_yday;
  return out;
}

}  // namespace dos_tm
