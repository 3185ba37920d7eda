// The Linux host's DOS disk: drive letters on host folders and the Windows directory, from the
// environment.
#include "platform/host/host_disk.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/host/host_journal.h"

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

void set_windows_dir(DosDisk& disk, const Environment& env) {
  std::string folder = windows_folder(env);
  if (folder.empty())
    return;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // Success here clears what create_directories left in `error`, so only a failure to resolve the
  // path ends the function.
  std::string real = std::filesystem::weakly_canonical(folder, error).string();
  if (error)
    return;
  std::string dos_path = disk.dos_path_of_host(real);
  // Entered only when no mapped drive holds the folder. A letter that is taken or cannot be mapped
  // is passed over: with W: in use and V: free, the folder goes on V:. X:, Y: and Z: are not
  // tried.
  for (int d = kDriveW; dos_path.empty() && d >= 0; --d) {
    if (!disk.mapped(d) && disk.map_drive(d, real))
      dos_path = DosDisk::dos_text(d, {});
  }
  if (!dos_path.empty())
    disk.set_windows_dir(dos_path);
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

void configure_disk(DosDisk& disk, const Environment& env, const std::string& host_cwd) {
  disk.set_attributes(&kAttributes);
  // Drives come first, because the two steps after it look paths up on them; the Windows directory
  // may add a drive that then holds `host_cwd` too.
  map_drives(disk, env);
  set_windows_dir(disk, env);
  set_start_directory(disk, host_cwd);
}

std::string disk_host_path(const std::string& path) {
  auto place = active_disk().locate(path);
  return place ? place->host : std::string();
}

}  // namespace host

DosDisk& active_disk() {
  // Built once, on the first call. Nothing run during the build may call active_disk, as
  // re-entering the initialization of a static is undefined; the exit handler calls it only later.
  static DosDisk* disk = [] {
    auto* d = new DosDisk;  // lives as long as the program; streams are written at exit
    // What the monitor writes must survive the power cut it prepares for, and a failed write
    // must reach the journal.
    d->set_durable(true);
    d->set_reporter(&host::journal_reporter());
    char* cwd = ::getcwd(nullptr, 0);
    host::configure_disk(
        *d, [](const char* name) { return std::getenv(name); }, cwd != nullptr ? cwd : "/");
    std::free(cwd);
    // Set after configure_disk, so that choosing the start directory does not move the host's own.
    d->set_cwd_listener([](const std::string& folder) {
      // When the host refuses, the DOS view still moves; only the host's own directory lags.
      [[maybe_unused]] int refused = ::chdir(folder.c_str());
    });
    std::atexit([] { active_disk().close_all(); });
    return d;
  }();
  return *disk;
}
