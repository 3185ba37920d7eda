// Placeholder: the start and stop sequences and the program entry (being built).
#include "monitor/monitor.h"

int16_t start_monitor() { return -1; }
int16_t stop_monitor() { return 0; }
int WinMain(HINSTANCE, HINSTANCE, char*, int) { return 0; }
