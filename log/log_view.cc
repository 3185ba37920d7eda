// Placeholder: the log view (being built).
#include "log/log_view.h"

#include "monitor/main_window.h"

int view_append(const char*) { return 0; }
int scroll_to_end() { return 0; }
DWORD view_draw(const char*, int, int, int) { return 0; }
void TMainWindow::Paint(HDC, PAINTSTRUCT&) {}
