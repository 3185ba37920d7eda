// Modal dialogs from the resource table and the message box; both run a modal loop that goes on
// dispatching this program's messages, the timer's ticks among them.
#include <string>

#include "platform/common/dos_disk.h"
#include "platform/common/dos_names.h"
#include "platform/dos.h"
#include "platform/host/host.h"
#include "platform/host/host_journal.h"
#include "platform/host/host_screen.h"
#include "platform/host/host_window.h"
#include "platform/resources.h"

namespace host {
namespace {

constexpr const char* kDialogClass = "#32770";

/// Runs the modal loop until the dialog ends or the program is asked to quit.
int run_modal(HWND dialog, int quit_result) {
  for (;;) {
    Window* w = find_window(dialog);
    if (!w)
      return quit_result;
    if (w->dialog_ended)
      return w->dialog_result;
    if (!pump_one())
      return quit_result;
  }
}

void close_dialog(HWND dialog) {
  for (HWND h : window_handles()) {
    Window* c = find_window(h);
    if (c && c->parent == dialog)
      remove_window(h);
  }
  screen().window_destroyed(dialog);
  forget_text(dialog);
  remove_window(dialog);
}

std::vector<Control> make_controls(HWND dialog, const res::Dialog& d) {
  std::vector<Control> controls;
  for (int i = 0; i < d.count && d.controls; ++i) {
    const res::DialogControl& rc = d.controls[i];
    Window& c = add_window();
    c.class_name = rc.kind == res::ControlKind::PushButton ? "Button" : "Static";
    c.title = rc.text ? rc.text : "";
    c.style = rc.style;
    c.parent = dialog;
    c.control_id = rc.id;
    c.visible = true;
    controls.push_back(Control{c.handle, rc.id, c.title});
  }
  return controls;
}

/// The start error of a file names it only by its DOS name: the host path of the disk's last
/// failed open and its reason follow, when that is the file the text names.
void say_open_failure(const std::string& text) {
  const DiskOpenFailure& failure = active_disk().last_open_failure();
  std::string name = failure.path.substr(failure.path.find_last_of('/') + 1);
  if (name.empty() || text.size() < name.size())
    return;
  for (size_t at = 0; at + name.size() <= text.size(); ++at) {
    if (dos_names::iequal(std::string_view(text).substr(at, name.size()), name)) {
      say("cannot open " + failure.path + ": " + failure.reason);
      return;
    }
  }
}

}  // namespace

void user_pressed(HWND dialog, int control_id) {
  Window* w = find_window(dialog);
  if (!w)
    return;
  if (!w->dialog_proc) {  // a message box: its one button
    w->dialog_ended = true;
    w->dialog_result = IDOK;
    return;
  }
  HWND control = GetDlgItem(dialog, control_id);
  PostMessage(dialog, WM_COMMAND, static_cast<WPARAM>(control_id), MAKELPARAM(control, 0));
}

}  // namespace host

int DialogBoxParam(HINSTANCE, const char* template_name, HWND parent, DLGPROC proc, LPARAM param) {
  const res::Dialog* d = res::find_dialog(template_name);
  if (!d || !proc || !host::screen().real())
    return -1;
  host::Window& w = host::add_window();
  HWND dialog = w.handle;
  w.class_name = host::kDialogClass;
  w.title = d->caption ? d->caption : "";
  w.style = d->style;
  w.dialog_proc = proc;
  w.parent = 0;  // a top-level window, owned by `parent`
  w.owner = parent;
  std::vector<host::Control> controls = host::make_controls(dialog, *d);
  w.visible = true;
  w.ever_shown = true;
  host::screen().dialog_created(w, *d, controls);
  proc(dialog, WM_INITDIALOG, 0, param);
  int result = host::run_modal(dialog, IDCANCEL);
  if (host::find_window(dialog))
    proc(dialog, WM_DESTROY, 0, 0);
  if (host::find_window(dialog))
    host::close_dialog(dialog);
  return result;
}

void EndDialog(HWND dialog, int result) {
  host::Window* w = host::find_window(dialog);
  if (!w || !w->dialog_proc)
    return;
  w->dialog_ended = true;
  w->dialog_result = result;
}

HWND GetDlgItem(HWND dialog, int id) {
  for (HWND h : host::window_handles()) {
    host::Window* c = host::find_window(h);
    if (c && c->parent == dialog && c->control_id == id)
      return h;
  }
  return 0;
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT) {
  std::string t = text ? text : "";
  std::string c = caption ? caption : "Error";
  // Also on standard error, so that a service's journal keeps the reason.
  dos::write_stderr((c + ": " + t + "\n").c_str());
  if (c == "Fatal Error") {
    host::note_failed_start();
    host::say_open_failure(t);
  }
  if (!host::screen().real())
    return IDOK;
  host::Window& w = host::add_window();
  HWND box = w.handle;
  w.class_name = host::kDialogClass;
  w.title = c;
  w.owner = owner;
  w.visible = true;
  w.ever_shown = true;
  host::screen().box_opened(box, c, t);
  int result = host::run_modal(box, IDOK);
  if (host::find_window(box))
    host::close_dialog(box);
  return result;
}
