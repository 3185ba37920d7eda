// The timestamp text of log messages.
#include "log/timestamp.h"

#include <cstring>

#include "platform/dos.h"

namespace {

const char* const kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

/// `value` held to lowest .. highest, so that an odd time from the platform can neither read
/// past a name table nor widen the text beyond its 24 characters.
int held(int value, int lowest, int highest) {
  return value < lowest ? lowest : value > highest ? highest : value;
}

/// Writes `value` (0 .. 10^digits - 1) with `digits` digits, zero-padded.
char* put_number(char* out, int value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + digits;
}

/// Writes a year of 0 .. 9999 as "%4d" does: right-aligned in four places.
char* put_year(char* out, int year) {
  char* end = put_number(out, year, 4);
  for (char* c = out; c < end - 1 && *c == '0'; ++c) *c = ' ';
  return end;
}

char* put_text(char* out, const char* text) {
  const size_t length = std::strlen(text);
  std::memcpy(out, text, length);
  return out + length;
}

}  // namespace

// Laid out as "%s %s %02d %02d:%02d:%02d %4d\n".
const char* timestamp_text(char (&buffer)[kTimestampSize]) {
  const dos::tm now = dos::localtime(dos::time());
  char* out = buffer;
  out = put_text(out, kWeekdays[held(now.tm_wday, 0, 6)]);
  *out++ = ' ';
  out = put_text(out, kMonths[held(now.tm_mon, 0, 11)]);
  *out++ = ' ';
  out = put_number(out, held(now.tm_mday, 0, 99), 2);
  *out++ = ' ';
  out = put_number(out, held(now.tm_hour, 0, 99), 2);
  *out++ = ':';
  out = put_number(out, held(now.tm_min, 0, 99), 2);
  *out++ = ':';
  out = put_number(out, held(now.tm_sec, 0, 99), 2);
  *out++ = ' ';
  out = put_year(out, held(now.tm_year, -1900, 9999 - 1900) + 1900);
  *out++ = '\n';
  *out = '\0';
  return buffer;
}
