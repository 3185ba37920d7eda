// The Linux host's DOS disk: drive letters on host folders and the Windows directory, from the
// environment.
//
//   VANTREL_DRIVE_A .. VANTREL_DRIVE_Z  the host folder of that drive; an empty value leaves the
//                                       drive unmapped. Without them C: is $HOME and Z: is "/".
//   VANTREL_WINDIR                      the folder of the profile files (the settings); default
//                                       $XDG_CONFIG_HOME/vantrel, else $HOME/.config/vantrel.
//                                       It is made when missing (a missing $HOME is not);
//                                       one that cannot be made or used is told (see
//                                       configure_disk), never replaced by another folder.
//
// While a drive is "/" (Z: by default), a path that starts with '/' is a native Linux path on
// that drive: Directory=/var/lib/vantrel works as well as Directory=Z:\var\lib\vantrel. The
// Windows directory and the current directory at start are given as DOS paths on the drive
// with the longest folder that holds them; a Windows directory that no drive holds gets a
// drive of its own, the first free letter from W: down. A directory that no drive holds as
// the current directory at start leaves the first mapped drive's root current.
//
// Names keep the case they are written in when a file is made. An entry is hidden when its
// name starts with a dot, read-only when its owner may not write it; none is a system entry.
// The host's current directory follows the DOS current directory, so that programs started
// from here and relative host paths agree with it.
#pragma once

#include <functional>
#include <string>

#include "platform/common/dos_disk.h"

namespace host {

/// One environment variable's value, or null when it is not set.
using Environment = std::function<const char*(const char*)>;

/// Maps the drives and the Windows directory of `disk` from `env`; `host_cwd` is the host's
/// current directory, which becomes the DOS current drive and directory. Does not touch the
/// host's own current directory. Empty, or the line that says why the folder of the profile
/// files cannot be used (none named, cannot be made, not a folder): the disk then has none.
std::string configure_disk(DosDisk& disk, const Environment& env, const std::string& host_cwd);

/// What configure_disk said of the active disk's folder of the profile files.
std::string& settings_folder_problem();

/// One line for the user.
using Reporter = std::function<void(const std::string&)>;
/// Removes from `folder` the copies that rewrites of profile files left when the program was
/// killed during one (is_rewrite_copy_name, of a file named *.INI): regular files of this user
/// only, each removal told through `say_line`. The number removed.
int remove_stale_rewrite_copies(const std::string& folder, const Reporter& say_line);

/// The host folder of the profile files as `env` names it (see above); empty without HOME.
std::string profile_folder(const Environment& env);

/// The host path of a DOS or native path on the active disk (the names found without regard to
/// case); empty when it names no mapped drive.
std::string disk_host_path(const std::string& path);

}  // namespace host
