// The formatted print of the real-mode DOS build, for the few conversions its programs use.
#include <stdarg.h>

#include <cstdint>
#include <cstdio>

namespace {

/// Appends characters to a buffer of `size` bytes, counting those that do not fit.
class Output {
 public:
  Output(char* buffer, size_t size) : buffer_(buffer), size_(size) {}
  // Past the end of the buffer, or with a null one, a character is only counted. The + 1 keeps a
  // byte for the terminator, and a size of 0 stores nothing.
  void put(char c) {
    if (buffer_ && length_ + 1 < size_)
      buffer_[length_] = c;
    ++length_;
  }
  void repeat(char c, int count) {
    for (; count > 0; --count) put(c);
  }
  // Returns the full length even when the text was cut: "abcdef" into 4 bytes leaves "abc" and
  // gives 6.
  int finish() {
    if (buffer_ && size_ > 0)
      buffer_[length_ < size_ ? length_ : size_ - 1] = '\0';
    return static_cast<int>(length_);
  }

 private:
  char* buffer_;
  size_t size_;
  size_t length_ = 0;
};

struct Spec {
  bool left = false;
  bool zeros = false;
  int width = 0;
};

// Text wider than the field is never cut: the padding count is then negative and repeat does
// nothing.
void put_text(Output& out, const Spec& spec, const char* text, int size) {
  if (!spec.left)
    out.repeat(' ', spec.width - size);
  for (int i = 0; i < size; ++i) out.put(text[i]);
  if (spec.left)
    out.repeat(' ', spec.width - size);
}

void put_number(Output& out, const Spec& spec, uint32_t magnitude, bool negative, unsigned base,
                bool capitals) {
  const char* digits = capitals ? "0123456789ABCDEF" : "0123456789abcdef";
  // Ten digits hold the largest 32-bit value in decimal, eight in hexadecimal; base 2 would
  // overrun this.
  char text[12];
  int n = 0;
  // The digits come out lowest first and are printed backwards; the test at the end gives 0 its
  // one digit.
  do {
    text[n++] = digits[magnitude % base];
    magnitude /= base;
  } while (magnitude > 0);
  int size = n + (negative ? 1 : 0);
  if (!spec.left && !spec.zeros)
    out.repeat(' ', spec.width - size);
  // The sign follows padding spaces but precedes padding zeros: -42 in width 5 is "  -42" or
  // "-0042".
  if (negative)
    out.put('-');
  if (!spec.left && spec.zeros)
    out.repeat('0', spec.width - size);
  while (n > 0) out.put(text[--n]);
  if (spec.left)
    out.repeat(' ', spec.width - size);
}

}  // namespace

extern "C" int snprintf(char* buffer, size_t size, const char* format, ...) {
  Output out(buffer, size);
  va_list args;
  va_start(args, format);
  for (const char* f = format; *f; ++f) {
    if (*f != '%') {
      out.put(*f);
      continue;
    }
    Spec spec;
    // Takes leading zeros as flags, so "%05d" leaves 5 for the width.
    for (++f; *f == '-' || *f == '0'; ++f) (*f == '-' ? spec.left : spec.zeros) = true;
    for (; *f >= '0' && *f <= '9'; ++f) spec.width = spec.width * 10 + (*f - '0');
    switch (*f) {
      case 'd':
      case 'i': {
        int value = va_arg(args, int);
        // Negating as unsigned keeps the lowest int defined: it gives 2147483648.
        uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : value;
        put_number(out, spec, magnitude, value < 0, 10, false);
        break;
      }
      case 'u':
        put_number(out, spec, va_arg(args, unsigned), false, 10, false);
        break;
      case 'x':
      case 'X':
        put_number(out, spec, va_arg(args, unsigned), false, 16, *f == 'X');
        break;
      case 'c': {
        char c = static_cast<char>(va_arg(args, int));
        put_text(out, spec, &c, 1);
        break;
      }
      case 's': {
        const char* text = va_arg(args, const char*);
        if (!text)
          text = "(null)";
        int n = 0;
        while (text[n]) ++n;
        put_text(out, spec, text, n);
        break;
      }
      case '%':
        out.put('%');
        break;
      default:  // an unknown conversion is shown as it stands
        // No argument is fetched here. When the format ends after '%', stepping back lets the
        // loop's ++f land on the terminator instead of beyond it.
        out.put('%');
        if (!*f)
          --f;
        else
          out.put(*f);
        break;
    }
  }
  va_end(args);
  return out.finish();
}
