// One monitor per settings folder: a lock beside VANTREL.INI held for the whole run, and the
// socket through which a second start asks the running monitor to show its window (which a
// minimize hides) instead of starting a second monitor on the same settings and log.
#pragma once

#include <optional>
#include <string>

namespace host {

/// The lock file of the settings in `profile_folder`.
std::string settings_lock_path(const std::string& profile_folder);

enum class LockResult {
  Held,      ///< this program holds the lock until it ends
  Taken,     ///< another program holds it: a monitor runs with these settings
  Unusable,  ///< no lock can be had there (see `why`); the program may go on without one
};

/// Takes the lock at `path` for the rest of the run (the descriptor stays open, closed on exec,
/// and the file holds this program's pid). A file that belongs neither to this user nor to the
/// folder's owner is not trusted: another user could hold it for good.
LockResult hold_settings_lock(const std::string& path, std::string* why);

/// The pid written into the lock file at `path` by its holder, when there is one.
std::optional<long> lock_holder(const std::string& path);

/// Where the running monitor of `profile_folder` answers: a socket in the user's own
/// $XDG_RUNTIME_DIR when that is a private folder of this user, else a name in the abstract
/// namespace (written with a leading '@'), which anyone could take first.
std::string running_address(const std::string& profile_folder);

/// Starts answering requests at `address`; the descriptor to watch for them, or -1 when the
/// address is taken or no socket can be made. Called only by the lock's holder, which takes
/// the place of a socket file that a killed monitor left.
int listen_as_running(const std::string& address);

/// Takes one waiting request from `listener` and answers it; true when it came from a
/// program of this user (only then is the window to be shown).
bool take_show_request(int listener);

/// Asks the monitor that answers at `address` to show its window; true once it has answered.
/// A listener of another user is never asked, and one that does not take the call at once
/// counts as not there.
bool ask_running_to_show(const std::string& address);

}  // namespace host
