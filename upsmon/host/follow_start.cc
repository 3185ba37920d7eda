// Reading the follower's settings, starting it, and what the end of a shutdown does with a
// followed UPS: the secondary logs out and leaves no switch-off behind, the primary waits for
// the others and leaves the power-down flag.
#include "upsmon/host/follow_start.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/program.h"
#include "platform/common/dos_disk.h"
#include "platform/host/host_disk.h"
#include "platform/host/host_leaving.h"
#include "platform/host/host_serial.h"
#include "platform/win.h"
#include "upsmon/host/follow_client.h"
#include "upsmon/host/followed_devices.h"

namespace upsmon {
namespace {

constexpr const char* kIni = "VANTREL.INI";
constexpr const char* kSection = "upsmon";
/// What NUT's own shutdown hook (upsmon -K) finds in the flag file.
constexpr const char* kFlagText = "upsmon-shutdown-file\n";

void report(const std::string& text) {
  std::fprintf(stderr, "vantrel: %s\n", text.c_str());
}

std::string setting(const char* key) {
  char value[kTextSize] = {};
  GetPrivateProfileString(kSection, key, "", value, sizeof value, kIni);
  return value;
}

/// Lives as long as the program: its watches are in the host loop's own table.
std::unique_ptr<Client>& client() {
  static auto* c = new std::unique_ptr<Client>;
  return *c;
}

/// False with the reason when another user could read the password in VANTREL.INI.
bool settings_private(std::string* why) {
  std::string path = host::disk_host_path(active_disk().windows_dir() + "\\" + kIni);
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    *why = "the settings file cannot be checked";
    return false;
  }
  if (st.st_mode & (S_IRGRP | S_IROTH | S_IWGRP | S_IWOTH)) {
    *why = path + " holds a password that other users can read; make it private (chmod go-rw " +
           path + ")";
    return false;
  }
  return true;
}

/// A fresh file of its own: whatever stood at the path (a file, a link) goes first, and the
/// new one is made without following any link.
std::string write_flag(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    return "the power-down flag " + path + " cannot be replaced: " + std::strerror(errno);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0)
    return "the power-down flag " + path + " cannot be made: " + std::strerror(errno);
  size_t length = std::strlen(kFlagText);
  bool written = ::write(fd, kFlagText, length) == static_cast<ssize_t>(length);
  bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (!written || !synced)
    return "the power-down flag " + path + " cannot be written: " + std::strerror(errno);
  return "";
}

void switch_off_for(const FollowSettings& s) {
  host::SupplySwitchOff off;
  if (s.login.role == Role::Primary) {
    std::string flag = s.power_down_flag;
    off.leave = [flag] { return write_flag(flag); };
    off.take_back = [flag] { ::unlink(flag.c_str()); };
  }
  // A secondary leaves nothing: the supply is the primary's to switch off.
  host::switch_supply_off_by(std::move(off));
}

/// The ports' devices from now on: the port that is no device, and `ups` (null: none) as the
/// watched port's CTS.
void layer_devices(FollowedUps* ups) {
  host::layer_serial_devices([ups](std::unique_ptr<serial::Devices> ttys) {
    return std::make_unique<FollowedDevices>(std::move(ttys), ups);
  });
}

}  // namespace

void start_from_settings() {
  std::string monitor = setting("Monitor");
  if (monitor.empty()) {
    layer_devices(nullptr);
    return;
  }
  FollowSettings settings;
  std::string why;
  bool ok = read_settings([](const char* key) { return setting(key); }, &settings, &why) &&
            (settings.login.password.empty() || settings_private(&why));
  // A bare name lies beside VANTREL.INI, as the server's users file does.
  const std::string& ca = settings.ca_file;
  if (!ca.empty() && ca.find_first_of("\\/:") == std::string::npos)
    settings.ca_file = host::disk_host_path(active_disk().windows_dir() + "\\" + ca);
  if (!ok) {
    report("UPS not followed: " + why);
    layer_devices(nullptr);
    return;
  }
  auto& c = client();
  c = std::make_unique<Client>(settings);
  layer_devices(&c->ups());
  if (!c->start(&why)) {
    report("UPS not followed: " + why);
    layer_devices(nullptr);
    c.reset();
    return;
  }
  Client* follower = c.get();
  host::before_leaving([follower] { follower->before_leaving(); });
  switch_off_for(settings);
  if (GetPrivateProfileInt("vantrel", "UPSFunction", 0, kIni) == 0)
    report("UPSFunction=0 in [vantrel]: the followed UPS's status is read but not watched, so "
           "no shutdown ever begins from it");
  report("following UPS " + c->name() + " as " +
         (settings.login.role == Role::Primary ? "primary" : "secondary") + ", polled every " +
         std::to_string(settings.poll_seconds) + " s");
}

}  // namespace upsmon
