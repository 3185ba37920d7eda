// TICKS.COM for the DOSBox tests: writes the BIOS timer tick count (0040:006C) in decimal to its
// standard output, so that the shell's `>` puts the moment into a file.
#include <cstdio>

#include "platform/dos16/dos16.h"

int program_main(int, char*[]) {
  char text[24];
  int n = std::snprintf(text, sizeof text, "%u\r\n",
                        static_cast<unsigned>(dos16::far_dword(0x40, 0x6C)));
  dos16::write_handle(1, text, static_cast<unsigned>(n));
  return 0;
}
