// Far memory and the DOS handle calls of the real-mode DOS build.
#include "platform/dos16/dos16.h"

namespace dos16 {

uint16_t own_segment() {
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

namespace {

/// A read through FS, which nothing else uses; the register's size gives the move's. One move:
/// a timer interrupt cannot split a 32-bit read.
template <class Value>
Value far_read(uint16_t segment, uint16_t offset) {
  Value value;
  asm volatile("movw %w1, %%fs\n\tmov %%fs:(%2), %0"
               : "=q"(value)
               : "r"(segment), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return value;
}

}  // namespace

uint8_t far_byte(uint16_t segment, uint16_t offset) {
  return far_read<uint8_t>(segment, offset);
}

uint16_t far_word(uint16_t segment, uint16_t offset) {
  return far_read<uint16_t>(segment, offset);
}

uint32_t far_dword(uint16_t segment, uint16_t offset) {
  return far_read<uint32_t>(segment, offset);
}

unsigned text_length(const char* text) {
  unsigned n = 0;
  while (text && text[n]) ++n;
  return n;
}

namespace {

/// The registers of one int 21h call, as given and as DOS returns them.
struct Call {
  uint32_t ax, bx, cx;
  const void* dx;
  bool failed;  ///< DOS set the carry
};

void int21(Call& call) {
  uint8_t failed;
  asm volatile("int $0x21\n\tsetc %1"
               : "+a"(call.ax), "=qm"(failed), "+b"(call.bx), "+c"(call.cx)
               : "d"(call.dx)
               : "memory", "cc");
  call.failed = failed != 0;
}

/// The returned AX, or -1 when DOS failed.
int ax_or_failure(uint16_t ax, uint16_t bx, uint16_t cx, const void* dx) {
  Call call{ax, bx, cx, dx, false};
  int21(call);
  return call.failed ? -1 : static_cast<int>(call.ax & 0xFFFF);
}

}  // namespace

unsigned write_handle(uint16_t handle, const char* bytes, unsigned size) {
  int written = ax_or_failure(0x4000, handle, static_cast<uint16_t>(size), bytes);
  return written < 0 ? 0 : static_cast<unsigned>(written);
}

int create_file(const char* path) {
  return ax_or_failure(0x3C00, 0, 0, path);
}

int open_for_writing(const char* path) {
  return ax_or_failure(0x3D01, 0, 0, path);
}

int force_duplicate(uint16_t handle, uint16_t target) {
  return ax_or_failure(0x4600, handle, target, nullptr) < 0 ? -1 : 0;
}

void close_handle(uint16_t handle) {
  ax_or_failure(0x3E00, handle, 0, nullptr);
}

bool file_exists(const char* path) {
  constexpr uint32_t kNotAFile = 0x18;   // directory or volume label
  Call call{0x4300, 0, 0, path, false};  // get the attributes, in CX
  int21(call);
  return !call.failed && (call.cx & kNotAFile) == 0;
}

[[noreturn]] void end_program(int status) {
  asm volatile("int $0x21" : : "a"(0x4C00u | (static_cast<uint32_t>(status) & 0xFF)));
  __builtin_unreachable();
}

}  // namespace dos16
