// The Linux host's DOS disk: drive letters on host folders and the Windows directory, from the
// environment.
#include "platform/host/host_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/common/dos_names.h"
#include "platform/host/host_journal.h"
#include "platform/host/host_state.h"

namespace host {

namespace {

// Drive numbers count from A as 0, so a letter is 'A' plus its number: 'A' + 22 is W.
constexpr int kDriveC = 2;
constexpr int kDriveW = 22;
constexpr int kDriveZ = 25;

class HostAttributes : public DiskAttributes {
 public:
  int flags(const std::string&, const std::string& name, bool writable) const override {
    int flags = 0;
    if (!name.empty() && name[0] == '.')
      flags |= dos::FA_HIDDEN;
    if (!writable)
      flags |= dos::FA_RDONLY;
    return flags;
  }
};

const HostAttributes kAttributes;

// An unset variable, an empty one and an empty `env` all give "" here; is_set tells the first two
// apart where that matters.
std::string value_of(const Environment& env, const std::string& name) {
  const char* value = env ? env(name.c_str()) : nullptr;
  return value != nullptr ? value : "";
}

bool is_set(const Environment& env, const std::string& name) {
  return env && env(name.c_str()) != nullptr;
}

std::string windows_folder(const Environment& env) {
  std::string named = value_of(env, "VANTREL_WINDIR");
  if (!named.empty())
    return named;
  std::string config = value_of(env, "XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME counts as unset: HOME=/home/u then gives /home/u/.config/vantrel.
  if (config.empty() || config[0] != '/') {
    std::string home = value_of(env, "HOME");
    if (home.empty())
      return std::string();
    config = home + "/.config";
  }
  return config + "/vantrel";
}

void map_drives(DosDisk& disk, const Environment& env) {
  for (int d = 0; d < DosDisk::kDrives; ++d) {
    std::string name = std::string("VANTREL_DRIVE_") + static_cast<char>('A' + d);
    std::string folder = value_of(env, name);
    // Tested before the defaults, so that a variable set to nothing keeps C: or Z: unmapped
    // instead of bringing the default back.
    if (is_set(env, name)) {
      if (!folder.empty())
        disk.map_drive(d, folder);
    } else if (d == kDriveC && !value_of(env, "HOME").empty()) {
      disk.map_drive(d, value_of(env, "HOME"));
    } else if (d == kDriveZ) {
      disk.map_drive(d, "/");
    }
  }
  for (int d = 0; d < DosDisk::kDrives; ++d)
    if (disk.mapped(d) && disk.drive_folder(d).empty())
      disk.set_native_root(d);
}

/// Where the folder of the profile files came from, for the user.
std::string windows_folder_source(const Environment& env) {
  if (!value_of(env, "VANTREL_WINDIR").empty())
    return "VANTREL_WINDIR";
  std::string config = value_of(env, "XDG_CONFIG_HOME");
  return !config.empty() && config[0] == '/' ? "XDG_CONFIG_HOME" : "HOME";
}

/// Empty when the folder of the profile files is there (made when missing), else the line that
/// says why it cannot be used.
std::string set_windows_dir(DosDisk& disk, const Environment& env) {
  std::string folder = windows_folder(env);
  if (folder.empty())
    return "no folder for the settings: neither VANTREL_WINDIR nor HOME is set";
  std::error_code error;
  // A home folder is the system's to make: a missing one is told, not made here.
  std::string home = value_of(env, "HOME");
  if (windows_folder_source(env) == "HOME" && !std::filesystem::is_directory(home, error))
    return "cannot use the settings folder " + folder + " (from HOME): the home folder " + home +
           " is not there";
  error.clear();
  std::filesystem::create_directories(folder, error);
  std::string real;
  if (!error)
    real = std::filesystem::canonical(folder, error).string();
  if (!error && !std::filesystem::is_directory(real, error) && !error)
    error = std::make_error_code(std::errc::not_a_directory);  // made, or there, but no folder
  if (error)
    return "cannot use the settings folder " + folder + " (from " + windows_folder_source(env) +
           "): " + error.message();
  std::string dos_path = disk.dos_path_of_host(real);
  for (int d = kDriveW; dos_path.empty() && d >= 0; --d) {
    if (!disk.mapped(d) && disk.map_drive(d, real))
      dos_path = DosDisk::dos_text(d, {});
  }
  if (!dos_path.empty())
    disk.set_windows_dir(dos_path);
  return std::string();
}

void set_start_directory(DosDisk& disk, const std::string& host_cwd) {
  std::error_code error;
  std::string real = std::filesystem::weakly_canonical(host_cwd, error).string();
  std::string dos_path = error ? std::string() : disk.dos_path_of_host(real);
  if (dos_path.empty()) {
    // Reached when the path cannot be resolved or lies on no drive; without C: the current drive
    // stays as it was.
    if (disk.mapped(kDriveC))
      disk.setdisk(kDriveC);
    return;
  }
  // The letter back to its number: a path on D: gives 'D' - 'A' = 3.
  disk.setdisk(dos_path[0] - 'A');
  disk.chdir(dos_path.c_str());
}

}  // namespace

std::string profile_folder(const Environment& env) {
  return windows_folder(env);
}

std::string configure_disk(DosDisk& disk, const Environment& env, const std::string& host_cwd) {
  disk.set_attributes(&kAttributes);
  map_drives(disk, env);
  std::string problem = set_windows_dir(disk, env);
  set_start_directory(disk, host_cwd);
  return problem;
}

std::string& settings_folder_problem() {
  return state().session.settings_folder_problem;
}

/// The copy's name begins with its profile file's, which ends in ".INI" (in any case).
bool copies_a_profile_file(std::string_view copy) {
  size_t mark = copy.rfind(".new-");
  return mark != std::string_view::npos && mark >= 4 &&
         dos_names::iequal(copy.substr(mark - 4, 4), ".INI");
}

// Only what a rewrite of this user's own left behind goes: a regular file of ours with the
// copy's name, never a link or another user's file.
int remove_stale_rewrite_copies(const std::string& folder, const Reporter& say_line) {
  int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0)
    return 0;
  DIR* dir = ::fdopendir(dir_fd);
  if (dir == nullptr) {
    ::close(dir_fd);
    return 0;
  }
  int removed = 0;
  while (dirent* entry = ::readdir(dir)) {
    if (!is_rewrite_copy_name(entry->d_name) || !copies_a_profile_file(entry->d_name))
      continue;
    struct stat st;
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
      continue;
    if (::unlinkat(dir_fd, entry->d_name, 0) == 0) {
      ++removed;
      if (say_line)
        say_line("removed " + folder + "/" + entry->d_name +
                 ", the copy of a rewrite that was cut short");
    }
  }
  ::closedir(dir);
  return removed;
}

std::string disk_host_path(const std::string& path) {
  auto place = active_disk().locate(path);
  return place ? place->host : std::string();
}

}  // namespace host

DosDisk& active_disk() {
  DosDisk*& disk = host::state().session.disk;
  if (disk)
    return *disk;
  disk = [] {
    auto* d = new DosDisk;  // lives as long as the program; streams are written at exit
    // What the monitor writes must survive the power cut it prepares for, and a failed write
    // must reach the journal.
    d->set_durable(true);
    d->set_reporter(&host::journal_reporter());
    char* cwd = ::getcwd(nullptr, 0);
    host::settings_folder_problem() = host::configure_disk(
        *d, [](const char* name) { return std::getenv(name); }, cwd != nullptr ? cwd : "/");
    std::free(cwd);
    d->set_cwd_listener([](const std::string& folder) {
      // When the host refuses, the DOS view still moves; only the host's own directory lags.
      [[maybe_unused]] int refused = ::chdir(folder.c_str());
    });
    // A working directory that cannot be had (Directory= naming a missing folder) leaves the
    // log and the programs in the folder the monitor started in: the user must learn where.
    d->set_chdir_refusal_listener([](const char* path, const char* why) {
      char* now = ::getcwd(nullptr, 0);
      host::say(std::string("cannot change to the folder ") + path + ": " + why +
                "; the current folder stays " + (now != nullptr ? now : "?"));
      std::free(now);
    });
    std::atexit([] { active_disk().close_all(); });
    return d;
  }();
  return *disk;
}
