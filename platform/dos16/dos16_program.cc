// Programs in the real-mode DOS build: the environment, the search for a program in the current
// directory and along PATH, and starting it in this program's place.
//
// DOS has no call that replaces the running program. TORVI gives back all memory above its own
// few kilobytes, runs the program as a child with EXEC (int 21h function 4Bh) and, when the child
// ends, ends with the child's exit code: to whoever started TORVI it is as if the child had run
// in its place. Only TORVI's image stays in memory meanwhile.
#include "platform/dos.h"
#include "platform/dos16/dos16.h"

extern "C" char __image_end[];  // from the linker script: the end of the image and its stack
extern "C" int dos16_exec(const char* path, void* parameter_block);

namespace {

constexpr uint16_t kEnvironmentWord = 0x2C;  // in the PSP
constexpr uint16_t kEnvironmentLimit = 0x8000;
constexpr int kPathSize = 132;

uint16_t environment_segment() {
  return dos16::far_word(dos16::own_segment(), kEnvironmentWord);
}

/// The offset of the value of `name` in the environment, or -1.
long find_variable(const char* name) {
  uint16_t env = environment_segment();
  uint16_t at = 0;
  while (at < kEnvironmentLimit && dos16::far_byte(env, at) != 0) {
    uint16_t i = 0;
    while (name[i] && dos16::far_byte(env, static_cast<uint16_t>(at + i)) ==
                          static_cast<unsigned char>(name[i]))
      ++i;
    if (!name[i] && dos16::far_byte(env, static_cast<uint16_t>(at + i)) == '=')
      return at + i + 1;
    while (at < kEnvironmentLimit && dos16::far_byte(env, at) != 0) ++at;
    ++at;
  }
  return -1;
}

/// The offset just past the environment's last string (its closing zero byte).
uint16_t environment_end() {
  uint16_t env = environment_segment();
  uint16_t at = 0;
  while (at < kEnvironmentLimit && dos16::far_byte(env, at) != 0) {
    while (at < kEnvironmentLimit && dos16::far_byte(env, at) != 0) ++at;
    ++at;
  }
  return static_cast<uint16_t>(at + 1);
}

bool has_folder(const char* name) {
  for (; *name; ++name) {
    if (*name == '\\' || *name == '/' || *name == ':')
      return true;
  }
  return false;
}

/// `folder` (length `size`, from far memory) + "\" + `name` into `path`; false when it does not
/// fit.
bool join(uint16_t segment, uint16_t folder, unsigned size, const char* name, char* path) {
  unsigned name_size = dos16::text_length(name);
  if (size + 1 + name_size + 1 > static_cast<unsigned>(kPathSize))
    return false;
  unsigned n = 0;
  for (; n < size; ++n) path[n] = static_cast<char>(dos16::far_byte(segment, folder + n));
  char last = n > 0 ? path[n - 1] : '\\';
  if (last != '\\' && last != '/' && last != ':')
    path[n++] = '\\';
  for (unsigned i = 0; i <= name_size; ++i) path[n + i] = name[i];
  return true;
}

/// The first `name` in the current directory, then in each folder of PATH, into `path`.
bool find_program(const char* name, char* path) {
  if (dos16::text_length(name) + 1 > static_cast<unsigned>(kPathSize))
    return false;
  for (unsigned i = 0; i <= dos16::text_length(name); ++i) path[i] = name[i];
  if (dos16::file_exists(path))
    return true;
  if (has_folder(name))
    return false;
  long value = find_variable("PATH");
  if (value < 0)
    return false;
  uint16_t env = environment_segment();
  uint16_t at = static_cast<uint16_t>(value);
  while (at < kEnvironmentLimit && dos16::far_byte(env, at) != 0) {
    uint16_t end = at;
    while (end < kEnvironmentLimit && dos16::far_byte(env, end) != 0 &&
           dos16::far_byte(env, end) != ';')
      ++end;
    if (end > at && join(env, at, end - at, name, path) && dos16::file_exists(path))
      return true;
    at = dos16::far_byte(env, end) == ';' ? static_cast<uint16_t>(end + 1) : end;
  }
  return false;
}

struct [[gnu::packed]] FarPointer {
  uint16_t offset, segment;
};
struct [[gnu::packed]] ParameterBlock {
  uint16_t environment;  ///< 0: the child gets a copy of this program's environment
  FarPointer tail, fcb1, fcb2;
};

/// Gives every paragraph above the image back to DOS, so that the child can be loaded.
bool shrink_to_image() {
  uint32_t paragraphs = (reinterpret_cast<uint32_t>(__image_end) + 15) / 16;
  uint32_t ax = 0x4A00;
  uint8_t failed;
  // ES is the program's own segment, the block to resize.
  asm volatile("int $0x21\n\tsetc %1"
               : "+a"(ax), "=qm"(failed), "+b"(paragraphs)
               :
               : "memory", "cc");
  return !failed;
}

uint8_t child_exit_code() {
  uint32_t ax = 0x4D00;
  asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
  return static_cast<uint8_t>(ax & 0xFF);
}

}  // namespace

namespace dos16 {

bool environment_value(const char* name, char* buffer, unsigned size) {
  long value = find_variable(name);
  if (value < 0 || size == 0)
    return false;
  uint16_t env = environment_segment();
  unsigned n = 0;
  for (uint16_t at = static_cast<uint16_t>(value);
       n + 1 < size && at < kEnvironmentLimit && far_byte(env, at) != 0; ++at)
    buffer[n++] = static_cast<char>(far_byte(env, at));
  buffer[n] = '\0';
  return true;
}

void program_path(char* buffer, unsigned size) {
  if (size == 0)
    return;
  buffer[0] = '\0';
  uint16_t env = environment_segment();
  uint16_t at = environment_end();
  if (at >= kEnvironmentLimit || far_word(env, at) == 0)  // the count of strings that follow
    return;
  at = static_cast<uint16_t>(at + 2);
  for (unsigned n = 0; n + 1 < size && at < kEnvironmentLimit; ++n, ++at) {
    buffer[n] = static_cast<char>(far_byte(env, at));
    buffer[n + 1] = '\0';
    if (!buffer[n])
      return;
  }
}

int run_child(const char* path, const char* tail) {
  // Unused file control blocks: no drive, blank name.
  static char blank_fcb[16] = {0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  static char command_tail[128];
  unsigned size = text_length(tail);
  if (size > 126)
    return -1;
  command_tail[0] = static_cast<char>(size);
  for (unsigned i = 0; i < size; ++i) command_tail[1 + i] = tail[i];
  command_tail[1 + size] = '\r';

  if (!shrink_to_image())
    return -1;
  uint16_t segment = own_segment();
  auto far = [segment](const char* p) {
    return FarPointer{static_cast<uint16_t>(reinterpret_cast<uint32_t>(p)), segment};
  };
  ParameterBlock block{0, far(command_tail), far(blank_fcb), far(blank_fcb)};
  if (dos16_exec(path, &block) != 0)
    return -1;
  return child_exit_code();
}

}  // namespace dos16

int dos::execlp_overlay(const char* program) {
  char path[kPathSize];
  if (!program || !*program || !find_program(program, path))
    return -1;
  int status = dos16::run_child(path, "");
  if (status < 0)
    return -1;
  dos16::end_program(status);
}

[[noreturn]] void dos::exit(int status) {
  dos16::end_program(status);
}
