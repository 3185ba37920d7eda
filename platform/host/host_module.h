// The program's own modules (the X11 drivers, TLS): found beside the program or in its private
// folder, loaded on first use, never from where the current folder or the environment says.
#pragma once

#include <string>

namespace host {

/// The entry `entry` of the module file `name`, looked for beside the running program (a build
/// tree), then in lib/vantrel/ of the tree that holds the program's folder (bin/, as installed).
/// Loaded once and never unloaded; null when it cannot be had, with the reason in `why`
/// ("<name> cannot be loaded (<dlerror()>)").
void* module_entry(const char* name, const char* entry, std::string* why);

}  // namespace host
