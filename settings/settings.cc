// Placeholder: the settings file (being built).
#include "settings/settings.h"

void read_settings() {}
void save_unread_messages() {}
