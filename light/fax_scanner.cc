// Placeholder: the fax window scanner (being built).
#include "monitor/main_window.h"

BOOL TMainWindow::next_top_window(HWND, LPARAM) { return 1; }
