// ERRTO.COM for the DOSBox tests: "ERRTO device program words..." runs the program with its
// standard error on the device (a COM port the test listens on) and ends with its exit code.
// DOSBox's shell redirects standard output only.
#include "platform/dos.h"
#include "platform/dos16/dos16.h"

int program_main(int argc, char* argv[]) {
  if (argc < 3)
    return 99;
  int device = dos16::open_for_writing(argv[1]);  // a device, or a file that is there
  if (device < 0)
    device = dos16::create_file(argv[1]);
  if (device < 0 || dos16::force_duplicate(static_cast<uint16_t>(device), 2) != 0)
    return 98;
  dos16::close_handle(static_cast<uint16_t>(device));
  char tail[127];
  unsigned n = 0;
  for (int i = 3; i < argc; ++i) {
    unsigned size = dos16::text_length(argv[i]);
    if (n + 1 + size >= sizeof tail)
      return 97;
    tail[n++] = ' ';
    for (unsigned k = 0; k < size; ++k) tail[n++] = argv[i][k];
  }
  tail[n] = '\0';
  int status = dos16::run_child(argv[2], tail);
  // The UART still holds the last bytes, and DOSBox ends with the autoexec: a second for the
  // cable to carry them.
  dos::sleep(1);
  return status < 0 ? 96 : status;
}
