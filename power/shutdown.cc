// Placeholder: the shutdown sequencer (being built).
#include "power/shutdown.h"

void run_shutdown_stage() {}
void close_top_window(HWND) {}
void terminate_top_window(HWND) {}
