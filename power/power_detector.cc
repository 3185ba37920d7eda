// Placeholder: the power-fail detector (being built).
#include "monitor/main_window.h"

void TMainWindow::check_power() {}
