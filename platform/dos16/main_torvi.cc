// The entry of TORVI.COM: the DOS power program on real-mode DOS.
#include "dospower/torvi.h"
#include "platform/dos16/dos16.h"

int program_main(int argc, char* argv[]) {
  return torvi_main(argc, argv);
}
