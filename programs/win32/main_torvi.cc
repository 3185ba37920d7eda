// The entry of torvi.exe: the DOS power program as a Windows console program, its port I/O over
// Windows' comm API (win32_serial.h).
#include "dospower/torvi.h"

int main(int argc, char** argv) {
  return torvi_main(argc, argv);
}
