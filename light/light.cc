// The message light: the facts gathered every scan (fax windows, inbox, upload directory) and
// the colour chosen from them at every tick.
#include "light/light.h"

#include <cstring>

#include "core/main_window.h"
#include "core/program.h"
#include "core/top_windows.h"
#include "lines/line_driver.h"
#include "log/log_file.h"
#include "log/messages.h"
#include "log/timestamp.h"
#include "platform/dos.h"
#include "platform/owl.h"

namespace {

constexpr int16_t kMostUploads = 32767;
constexpr const char* kAllFiles = "*.*";

/// DOS names are compared with only the ASCII letters folded, whatever the code page.
char fold_ascii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

/// An empty ignore name matches no file.
bool is_ignored_name(const char* name, const char* ignore) {
  if (ignore[0] == '\0')
    return false;
  for (; *name != '\0' && *ignore != '\0'; ++name, ++ignore) {
    if (fold_ascii(*name) != fold_ascii(*ignore))
      return false;
  }
  return *name == '\0' && *ignore == '\0';
}

/// The inbox is only measured, never read. A size that cannot be found counts as no inbox.
int32_t inbox_file_size(const char* path) {
  if (path[0] == '\0')
    return 0;
  OFSTRUCT of;
  HFILE file = OpenFile(path, &of, OF_READ);
  if (file == HFILE_ERROR)
    return 0;
  LONG size = _llseek(file, 0, 2);
  _lclose(file);
  return size < 0 ? 0 : size;
}

/// Normal files only (attribute 0), not counting the ignored name.
int16_t count_uploads(const char* upload_dir, const char* ignore) {
  char pattern[kTextSize + 3];  // the longest Uploaddir value, "*.*" and the terminator
  std::size_t length = strnlen(upload_dir, kTextSize - 1);
  std::memcpy(pattern, upload_dir, length);
  std::memcpy(pattern + length, kAllFiles, 4);
  int16_t count = 0;
  dos::ffblk block;
  for (int found = dos::findfirst(pattern, &block, 0); found == 0; found = dos::findnext(&block)) {
    block.ff_name[sizeof block.ff_name - 1] = '\0';
    if (!is_ignored_name(block.ff_name, ignore) && count < kMostUploads)
      ++count;
  }
  return count;
}

/// One report per upload episode: the directory must be seen without counted files before new
/// ones are reported, so files that lie there at start never are.
void watch_uploads(MonitorState& s) {
  if (s.upload_dir[0] == '\0')
    return;
  s.upload_count = count_uploads(s.upload_dir, s.upload_ignore);
  if (s.upload_count == 0) {
    s.upload_reported = 0;
  } else if (s.upload_reported == 0) {
    s.upload_reported = 1;
    char when[kTimestampSize];
    log_entry(message::kUploaded, timestamp_text(when));
  }
}

}  // namespace

bool blink_reason() {
  const MonitorState& s = state();
  return s.upload_count != 0 || s.inbox_size > static_cast<int32_t>(s.inbox_min) ||
         s.messages_waiting != 0 || s.startup_blink != 0 || s.fax_busy != 0;
}

int toggle_light() {
  if (state().light_red != 0) {
    set_light_green();
  } else {
    set_light_red();
  }
  return 0;
}

int set_light_red() {
  set_rts();
  if (state().verbose != 0) {
    log_entry(message::kLightRed);
  }
  state().light_red = 1;
  return 0;
}

int set_light_green() {
  clear_rts();
  if (state().verbose != 0) {
    log_entry(message::kLightGreen);
  }
  state().light_red = 0;
  return 0;
}

void TMainWindow::scan_fax() {
  MonitorState& s = state();
  clear_scan_flags(s);
  enumerate_top_windows(kDetectingMode);
  s.inbox_size = inbox_file_size(s.inbox_path);
  watch_uploads(s);
  if (s.startup_blink != 0)
    --s.startup_blink;
}

void TMainWindow::update_light() {
  const MonitorState& s = state();
  if (blink_reason()) {
    toggle_light();
  } else if (s.receive_manager_up != 0 && s.receive_manager_idle == 0) {
    set_light_green();
  } else {
    set_light_red();
  }
}
