// The entry of `torvi` on Linux: the DOS power program over the host's port I/O (its COMn map
// reaches the tty device that the monitor used), with the host's own options and its run from
// the system-shutdown hook.
#include "dospower/torvi.h"
#include "platform/host/host_torvi.h"

int main(int argc, char** argv) {
  return host::torvi_command(argc, argv, torvi_main);
}
