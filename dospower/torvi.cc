// Placeholder: the DOS power program (being built).
#include "dospower/torvi.h"

int torvi_main(int, char*[]) { return 0; }
