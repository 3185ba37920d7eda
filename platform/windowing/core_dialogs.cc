// Modal dialogs made from the program's resources: their windows and controls, the modal loop,
// EndDialog and the controls' lookup.
#include <algorithm>
#include <exception>

#include "platform/resources.h"
#include "platform/win.h"
#include "platform/windowing/core.h"

using windowing::Core;
using windowing::Window;

namespace {

const char* control_class(res::ControlKind kind) {
  return kind == res::ControlKind::PushButton ? "Button" : "Static";
}

// Dialog units: a quarter of the font's width across, an eighth of its height down.
RECT dialog_rect(const windowing::Metrics& m, int x, int y, int w, int h) {
  int left = x * m.font_width / 4, top = y * m.font_height / 8;
  return RECT{left, top, left + w * m.font_width / 4, top + h * m.font_height / 8};
}

}  // namespace

int DialogBoxParam(HINSTANCE, const char* template_name, HWND parent, DLGPROC proc, LPARAM param) {
  Core* pc = windowing::active();
  if (!pc || !windowing::is_text(template_name) || std::uncaught_exceptions() > 0)
    return -1;
  const res::Dialog* t = res::find_dialog(template_name);
  if (!t)
    return -1;
  HWND owner = pc->window(parent) ? parent : 0;
  std::string caption = t->caption ? t->caption : "";
  HWND dialog =
      pc->new_window(windowing::WindowKind::Dialog, "#32770", caption, t->style, 0, owner);
  if (!dialog)
    return -1;
  Window* d = pc->window(dialog);
  d->dlgproc = proc;
  d->task = pc->drivers.program->task();
  d->normal = dialog_rect(pc->metrics(), t->x, t->y, t->w, t->h);
  d->visible = true;
  d->sized_once = true;
  std::string shown = "dialog " + windowing::quoted(caption);
  for (int i = 0; i < t->count && t->controls; ++i) {
    const res::DialogControl& c = t->controls[i];
    std::string text = c.text ? c.text : "";
    HWND control = pc->new_window(windowing::WindowKind::Control, control_class(c.kind), text,
                                  c.style, dialog, 0);
    if (!control)
      break;
    Window* cw = pc->window(control);
    cw->control_id = c.id;
    cw->task = pc->drivers.program->task();
    cw->visible = true;
    cw->normal = dialog_rect(pc->metrics(), c.x, c.y, c.w, c.h);
    shown += " " + windowing::quoted(text);
  }
  pc->emit(shown, true);
  if (!pc->drivers.screen->dialog_opened(*pc->window(dialog), *t)) {
    pc->destroy(dialog, false);
    return -1;
  }
  windowing::Modal modal;
  modal.dialog = dialog;
  // However the dialog ends, even by leaving the program, its window goes.
  struct Gone {
    Core* pc;
    windowing::Modal* modal;
    ~Gone() {
      auto& v = pc->modals;
      v.erase(std::remove(v.begin(), v.end(), modal), v.end());
      if (!pc->window(modal->dialog))
        return;
      // WM_DESTROY goes even while the program is being left, so that whatever the dialog's
      // procedure keeps for the window is let go; what it throws then cannot go anywhere.
      try {
        pc->destroy(modal->dialog, true);
      } catch (...) {
      }
    }
  } gone{pc, &modal};
  pc->modals.push_back(&modal);  // EndDialog may come already from WM_INITDIALOG
  if (proc)
    proc(dialog, WM_INITDIALOG, 0, param);
  if (!modal.done && !pc->modal_loop(modal) && !modal.done)
    modal.result = -1;
  int result = modal.result;
  if (pc->window(dialog))
    pc->destroy(dialog, true);
  return result;
}

void EndDialog(HWND dialog, int result) {
  Core* pc = windowing::active();
  if (!pc)
    return;
  for (windowing::Modal* m : pc->modals)
    if (m->dialog == dialog)
      Core::end_modal(*m, result);
}

namespace windowing {

void Core::close_modals() {
  for (Modal* m : modals) end_modal(*m, m->dialog ? IDCANCEL : IDOK);
}

}  // namespace windowing

HWND GetDlgItem(HWND dialog, int id) {
  Core* pc = windowing::active();
  Window* d = pc ? pc->window(dialog) : nullptr;
  if (!d)
    return 0;
  for (HWND c = d->first_child; c;) {
    Window* w = pc->window(c);
    if (!w)
      break;
    if (w->control_id == id)
      return c;
    c = w->next;
  }
  return 0;
}
