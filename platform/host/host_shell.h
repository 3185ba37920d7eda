// Starting other programs without a shell, and replacing this one.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace host {

/// Reaps the programs that ShellExecute started and that have ended, without waiting.
void reap_children();
/// The program that may run at the end of a shutdown, as the program entry names it.
struct EndProgram {
  std::string dos_name;
  std::string file;
  std::string caller;
};
/// The one program that may run at the end of a shutdown: `dos_name` as the settings name it
/// (in any folder, any case), `file` the installed program that stands for it, looked for
/// beside this executable, then along PATH; `caller` names this program in the report when it
/// is in neither place. Set by host::start from the program entry's names; until then there is
/// none, and ExitWindowsExec refuses every program.
void set_end_program(const std::string& dos_name, const std::string& file,
                     const std::string& caller);
/// The host path of a program named in the settings: the end program's DOS name is its file
/// (above); other names are looked up as they are, then along PATH when they have no slash.
/// Empty when nothing is found.
std::string find_program(const std::string& name, const std::string& directory);
/// The first executable regular file `name` in the folders of PATH, in order (an empty entry
/// is the working directory); empty when there is none or PATH is not set.
std::string along_path(const std::string& name);
/// The folder of this executable, with no trailing slash; empty when unknown.
std::string own_folder();
/// Starts `path` with `args` (args[0] is the program's name) without a shell and without
/// waiting: signals unblocked and at their defaults, standard input /dev/null, standard output
/// on `out_fd` unless it is -1, no other descriptor of ours, in `directory` unless it is empty.
/// 0 with the child's id in `pid`, or the errno value.
int spawn_program(const std::string& path, std::vector<std::string> args,
                  const std::string& directory, int out_fd, pid_t* pid);
/// Replaces this process with `path` and `args` (args[0] is the program's name), keeping
/// the environment. Comes back with the errno value only when that cannot be done.
int replace_process(const std::string& path, const std::vector<std::string>& args);

/// What the end of a shutdown leaves for the supply's switch-off: torvi's record for the words
/// `params` (torvi's port and OFF), or what a SupplySwitchOff put in place leaves
/// (host_leaving.h). Empty when done, else why not.
std::string leave_for_switch_off(const char* params);
/// Takes back what leave_for_switch_off left, when the system refused to power off.
void take_back_switch_off();

/// What the DOS call that runs a program in place of this one (execlp_overlay) does instead,
/// while one is set: for torvi's run at the end of a poweroff, where "WIN.COM" is the machine.
/// Returns what execlp_overlay returns.
using Overlay = int (*)(const char* program);
void use_overlay(Overlay overlay);
Overlay overlay_in_use();

}  // namespace host
