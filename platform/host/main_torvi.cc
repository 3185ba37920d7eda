// The entry of `torvi` on Linux: the DOS power program over the host's port I/O (its COMn map
// reaches the tty device that the monitor used).
#include "dospower/torvi.h"

int main(int argc, char** argv) {
  return torvi_main(argc, argv);
}
