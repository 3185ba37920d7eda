// Placeholder: the light decision (being built).
#include "light/light.h"

#include "monitor/main_window.h"

bool blink_reason() { return false; }
int toggle_light() { return 0; }
int set_light_red() { return 0; }
int set_light_green() { return 0; }
void TMainWindow::scan_fax() {}
void TMainWindow::update_light() {}
