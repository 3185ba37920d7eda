// What the real-mode DOS files share: DOS calls, far memory and starting a program as a child.
//
// The programs are tiny-model .COM files: CS = DS = ES = SS, the program segment prefix (PSP) at
// offset 0 and the code at 0x100. g++ -m16 writes 32-bit code that runs in real mode on an 80386
// or later; pointers are offsets in that one segment.
#pragma once

#include <cstdint>

namespace dos16 {

/// The program's own segment (the PSP's), which is also CS, DS, ES and SS.
uint16_t own_segment();
/// One byte at `segment`:`offset` (the environment, the BIOS data area).
uint8_t far_byte(uint16_t segment, uint16_t offset);
uint16_t far_word(uint16_t segment, uint16_t offset);
uint32_t far_dword(uint16_t segment, uint16_t offset);

/// Writes `size` bytes to a DOS handle (1 standard output, 2 standard error); bytes written.
unsigned write_handle(uint16_t handle, const char* bytes, unsigned size);
/// Creates or empties a file and opens it for writing; its handle, or -1.
int create_file(const char* path);
/// Opens a file or a device (COM1) for writing; its handle, or -1.
int open_for_writing(const char* path);
/// Makes `target` (a standard handle) a duplicate of `handle`; 0, or -1.
int force_duplicate(uint16_t handle, uint16_t target);
void close_handle(uint16_t handle);
/// The length of a zero-terminated text.
unsigned text_length(const char* text);

/// The value of `name` (upper case, without '=') in the environment, copied into `buffer` of
/// `size` bytes and cut to fit; false when the name is not there.
bool environment_value(const char* name, char* buffer, unsigned size);
/// The program's own path, which DOS 3 and later put behind the environment, into `buffer` of
/// `size` bytes and cut to fit; empty when there is none.
void program_path(char* buffer, unsigned size);
/// True when `path` names a file that is not a directory or a volume label.
bool file_exists(const char* path);
/// Runs `path` as a child with the command tail `tail` (the text after the program name, at most
/// 126 characters) and a copy of this program's environment, after giving every paragraph above
/// the program's image back to DOS. The child's exit code, or -1 when DOS cannot start it.
int run_child(const char* path, const char* tail);
/// Ends the program with `status` (int 21h function 4Ch).
[[noreturn]] void end_program(int status);

}  // namespace dos16

/// The program's own entry, called by the start-up routine with the words of the command tail
/// (argv[0] is the program's path when DOS gives one); its result is the exit code.
int program_main(int argc, char* argv[]);
