// One monitor per settings folder on a desktop: a second start asks the running one to show its
// window (which a minimize hides) instead of failing on the port that the first one holds.
#pragma once

#include <string>

namespace host {

/// The name the running monitor answers under: one per folder of the profile files, per machine.
std::string running_name(const std::string& profile_folder);

/// Starts answering requests under `name`; the descriptor to watch for them, or -1 when the
/// name is taken or no socket can be made.
int listen_as_running(const std::string& name);

/// Takes one waiting request from `listener` and answers it; true when it came from a
/// program of this user (only then is the window to be shown).
bool take_show_request(int listener);

/// Asks the monitor that runs under `name` to show its window; true once it has answered.
bool ask_running_to_show(const std::string& name);

/// Remembers that `name` was taken when this program tried to answer under it.
void note_running_elsewhere(const std::string& name);

}  // namespace host
