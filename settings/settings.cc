// VANTREL.INI: every setting read once at start, the unread-messages flag written back at stop.
#include "settings/settings.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/program.h"
#include "lines/line_driver.h"
#include "platform/dos.h"
#include "platform/win.h"

namespace {

constexpr int kCwdSize = 131;
constexpr int16_t kLargestShutdownSeconds = INT16_MAX;

/// The key's value as its 16-bit pattern, as the field stores it.
int16_t read_int(const char* key, int def) {
  return static_cast<int16_t>(GetPrivateProfileInt(kSettingsSection, key, def, kSettingsFile));
}

void read_text(const char* key, const char* def, char (&field)[kTextSize]) {
  GetPrivateProfileString(kSettingsSection, key, def, field, kTextSize, kSettingsFile);
  field[kTextSize - 1] = '\0';
}

/// Minutes to seconds. A product beyond the 16-bit field is held at its largest value, about
/// nine hours: a wrapped, negative product would start the shutdown at the first outage.
int16_t shutdown_seconds_of(uint16_t minutes) {
  int32_t seconds = static_cast<int32_t>(minutes) * 60;
  return seconds > kLargestShutdownSeconds ? kLargestShutdownSeconds
                                           : static_cast<int16_t>(seconds);
}

/// Applies the Directory value: "NULL" takes the current directory as it is; anything else is
/// made the current drive and directory, a trailing backslash dropped unless it names a root.
void use_work_directory(char (&dir)[kTextSize]) {
  if (std::strcmp(dir, "NULL") == 0) {
    if (!dos::getcwd(dir, kCwdSize))
      dir[0] = '\0';
    return;
  }
  size_t length = std::strlen(dir);
  if (length >= 3 && dir[length - 1] == '\\' && dir[length - 2] != ':')
    dir[length - 1] = '\0';
  if (std::strlen(dir) >= 2 && dir[1] == ':') {
    int letter = std::toupper(static_cast<unsigned char>(dir[0]));
    dos::setdisk(letter - 'A');
  }
  dos::chdir(dir);
}

}  // namespace

void read_settings() {
  MonitorState& s = state();
  s.unread_messages = read_int("Unreadmessages", 0);
  select_port(read_int("Comport", 4));
  s.verbose = read_int("Verbose", 0);
  s.windows_io = read_int("WindowsIO", 0);
  read_text("Directory", "NULL", s.work_directory);
  use_work_directory(s.work_directory);
  s.message_function = read_int("MessageFunction", 1);
  s.ups_function = read_int("UPSFunction", 0);
  s.shutdown_seconds = shutdown_seconds_of(
      GetPrivateProfileInt(kSettingsSection, "UPSShutdowntime", 5, kSettingsFile));
  read_text("UPSProgram", "batchrun.exe", s.ups_program);
  read_text("UPSProgramargs", "poweroff.wbt", s.ups_program_args);
  read_text("UPSProgramdevice", "C:\\", s.ups_program_device);
  read_text("Inbox", "", s.inbox_path);
  s.inbox_min = read_int("InboxMin", 0);
  read_text("Uploaddir", "", s.upload_dir);
  read_text("Uploadignore", "", s.upload_ignore);
}

void save_unread_messages() {
  MonitorState& s = state();
  if (s.messages_waiting != 0)
    s.unread_messages = 1;
  char value[8];
  std::snprintf(value, sizeof value, "%d", s.unread_messages);
  WritePrivateProfileString(kSettingsSection, "Unreadmessages", value, kSettingsFile);
  WritePrivateProfileString(nullptr, nullptr, nullptr, kSettingsFile);
}
