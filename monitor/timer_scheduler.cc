// Placeholder: the timer tick (being built).
#include "monitor/main_window.h"

void TMainWindow::WMTimer(RTMessage) {}
