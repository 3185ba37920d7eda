// DOS and run-time library services: the DOS file system, text streams, time, port I/O, console.
//
// Paths are DOS paths (drive letters, backslashes, names matched without regard to case) unless
// a backend documents more. The simulated PC, the Linux host and Windows implement every
// function declared here; the real-mode DOS build (platform/dos16/), which serves TORVI alone,
// implements the last section (console, waiting, port I/O, programs), and a program of its
// that used anything else would not link.
#pragma once

#include <cstdint>

namespace dos {

// ---- Drives and directories ------------------------------------------------------------------

/// Selects the current drive, 0 = A. Returns the number of drives; an unknown drive changes
/// nothing.
int setdisk(int drive);
/// The current drive, 0 = A.
int getdisk();
/// 0 on success, -1 when the directory does not exist.
int chdir(const char* path);
/// The current drive and directory, such as C:\WINDOWS, cut to size - 1 characters; null when
/// it does not fit.
char* getcwd(char* buffer, int size);

// ---- Directory search ------------------------------------------------------------------------

constexpr int FA_RDONLY = 0x01;
constexpr int FA_HIDDEN = 0x02;
constexpr int FA_SYSTEM = 0x04;
constexpr int FA_LABEL = 0x08;
constexpr int FA_DIREC = 0x10;
constexpr int FA_ARCH = 0x20;

struct ffblk {
  int32_t ff_reserved = 0;  ///< the backend's search; 0 when none is open
  char ff_attrib = 0;
  uint16_t ff_ftime = 0;
  uint16_t ff_fdate = 0;
  int32_t ff_fsize = 0;
  char ff_name[13] = {};  ///< the entry's name in DOS 8.3 form, upper case
};

/// Starts a search for `pattern` (a directory and a wildcard name such as C:\UP\*.*). With
/// attrib 0 only normal files are listed: hidden, system, directory and label entries are not.
/// Returns 0 with the first entry in `block`, or -1 when nothing matches. The search ends (and
/// frees its resources) when findnext returns -1.
int findfirst(const char* pattern, ffblk* block, int attrib);
int findnext(ffblk* block);

// ---- Text streams ----------------------------------------------------------------------------

/// A run-time library stream in text mode on the DOS file system: each '\n' written is stored as
/// CR LF; on reading every CR is dropped and a Ctrl-Z ends the file. Mode "a+" creates the file
/// when it is missing, allows reading and writes every byte at the physical end.
struct FILE;
FILE* fopen(const char* path, const char* mode);
int fclose(FILE* stream);
/// Writes the text unchanged; EOF (-1) on failure.
int fputs(const char* text, FILE* stream);
/// Reads up to size - 1 characters, stopping after a line end; null at the end of the file.
char* fgets(char* buffer, int size, FILE* stream);
/// Reads up to `size` characters as fgets would, across line ends; the number read, 0 at the end
/// of the file. A large text is read at once where line by line would cost a call a line.
int fread(char* buffer, int size, FILE* stream);
/// `origin` is SEEK_SET or SEEK_END of <cstdio>; 0 on success.
int fseek(FILE* stream, long offset, int origin);

// ---- Time ------------------------------------------------------------------------------------

using time_t = int64_t;
struct tm {
  int tm_sec = 0, tm_min = 0, tm_hour = 0;
  int tm_mday = 1, tm_mon = 0, tm_year = 0;  ///< tm_mon 0 = January, tm_year since 1900
  int tm_wday = 0;                           ///< 0 = Sunday
  int tm_yday = 0;
};
/// Seconds since 1970-01-01 00:00:00 UTC.
time_t time();
/// The local date and time of `t`, by the platform's time zone rule.
tm localtime(time_t t);

// ---- Console, waiting, port I/O and programs --------------------------------------------------

/// One print to standard output or standard error (the simulated PC traces each call).
void write_stdout(const char* text);
void write_stderr(const char* text);
/// Waits whole seconds.
void sleep(unsigned seconds);
/// Byte-wide port I/O (the PC's UART registers).
void outportb(uint16_t port, uint8_t value);
uint8_t inportb(uint16_t port);
/// Runs `program` in place of this one: looked for in the current directory, then along PATH,
/// started with no arguments and the same environment. Comes back (-1) only when it cannot.
int execlp_overlay(const char* program);
/// Ends the running program with `status` (the simulated PC unwinds it; the host exits).
[[noreturn]] void exit(int status);

}  // namespace dos
