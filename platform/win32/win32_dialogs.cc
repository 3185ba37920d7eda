// Dialogs of win.h: the program's dialog resource turned into a template in memory for
// Windows' own DialogBoxIndirectParam, whose modal loop goes on dispatching the program's
// messages (ticks included).
#include <cstring>
#include <map>
#include <vector>

#include "platform/resources.h"
#include "platform/win.h"
#include "platform/win32/win32_state.h"
#include "platform/win32/win32_user.h"

namespace native = win32::native;

namespace {

// With this bit in the style, the dialog header goes on after the caption with a point size and a
// font name, so make_template must write both.
constexpr uint32_t kDsSetFont = 0x40;
constexpr uint32_t kSsCenter = 0x01;
constexpr uint32_t kBsDefPushButton = 0x01;
constexpr uint16_t kButtonAtom = 0x0080;
constexpr uint16_t kStaticAtom = 0x0082;

// Collects the template as little-endian bytes: dword(0x12345678) appends 78 56 34 12. Alignment
// is counted from the start of the buffer, which holds in memory because storage() hands the bytes
// over in 32-bit units.
class TemplateWriter {
 public:
  void word(uint16_t v) {
    bytes_.insert(bytes_.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
  }
  void dword(uint32_t v) {
    word(static_cast<uint16_t>(v));
    word(static_cast<uint16_t>(v >> 16));
  }
  void text(const char* s) {
    // Each byte is widened to a 16-bit character. Without the unsigned cast, 0xE9 could become
    // 0xFFE9 instead of 0x00E9. A null string gives only the terminator.
    for (; s && *s; ++s) word(static_cast<unsigned char>(*s));
    word(0);
  }
  void align() {
    while (bytes_.size() % 4) bytes_.push_back(0);
  }
  /// DWORD-aligned storage for the template.
  std::vector<uint32_t> storage() const {
    // Rounded up to whole units: 30 bytes take 8 units, the last two bytes staying zero.
    std::vector<uint32_t> out((bytes_.size() + 3) / 4, 0);
    std::memcpy(out.data(), bytes_.data(), bytes_.size());
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
};

std::vector<uint32_t> make_template(const res::Dialog& d) {
  TemplateWriter t;
  t.dword(d.style | kDsSetFont);
  t.dword(0);
  t.word(static_cast<uint16_t>(d.count));
  t.word(static_cast<uint16_t>(d.x));
  t.word(static_cast<uint16_t>(d.y));
  t.word(static_cast<uint16_t>(d.w));
  t.word(static_cast<uint16_t>(d.h));
  t.word(0);  // no menu
  t.word(0);  // the standard dialog class
  t.text(d.caption);
  t.word(8);
  t.text("MS Sans Serif");
  for (int i = 0; i < d.count; ++i) {
    const res::DialogControl& c = d.controls[i];
    // The strings before an item vary in length, but each item must begin on a DWORD boundary.
    t.align();
    uint32_t style = c.style | (c.border ? WS_BORDER : 0);
    uint16_t atom = kStaticAtom;
    if (c.kind == res::ControlKind::StaticCentred)
      style |= kSsCenter;
    if (c.kind == res::ControlKind::PushButton) {
      atom = kButtonAtom;
      if (c.id == IDOK)
        style |= kBsDefPushButton;
    }
    t.dword(style);
    t.dword(0);
    t.word(static_cast<uint16_t>(c.x));
    t.word(static_cast<uint16_t>(c.y));
    t.word(static_cast<uint16_t>(c.w));
    t.word(static_cast<uint16_t>(c.h));
    t.word(static_cast<uint16_t>(c.id));
    // 0xFFFF announces a class atom in place of a class name string.
    t.word(0xFFFF);
    t.word(atom);
    t.text(c.text);
    t.word(0);
  }
  return t.storage();
}

std::vector<DLGPROC>& starting() {
  return win32::state().starting_dialogs;
}
std::map<HWND, DLGPROC>& dialog_procs() {
  return win32::state().dialog_procs;
}

// The first message from a window not yet known binds it to the newest procedure in starting();
// later ones find it in dialog_procs().
intptr_t dialog_hook(native::Handle dialog, unsigned msg, uintptr_t wp, intptr_t lp) {
  HWND number = win32::number_of(dialog);
  auto found = dialog_procs().find(number);
  DLGPROC proc = nullptr;
  if (found != dialog_procs().end()) {
    proc = found->second;
  } else if (!starting().empty()) {
    proc = starting().back();
    dialog_procs()[number] = proc;
  }
  if (!proc)
    return FALSE;
  auto low = static_cast<WPARAM>(wp & 0xFFFF);
  auto high = static_cast<WORD>((wp >> 16) & 0xFFFF);
  switch (msg) {
    case WM_INITDIALOG:
      return proc(number, WM_INITDIALOG, win32::number_of(reinterpret_cast<native::Handle>(wp)),
                  static_cast<LPARAM>(lp));
    case WM_COMMAND:
      // Repacked to the 16-bit layout: the identifier alone in wParam, the control's number and
      // the notification code in lParam. A wp of 0x00010002 gives identifier 2 and code 1.
      return proc(number, WM_COMMAND, low,
                  MAKELPARAM(win32::number_of(reinterpret_cast<native::Handle>(lp)), high));
    case WM_CLOSE:
    case WM_DESTROY:
      return proc(number, static_cast<UINT>(msg), 0, 0);
    case WM_TIMER:
      // A larger timer identifier is dropped, as cutting 0x10001 to 16 bits would pass it off as
      // timer 1.
      return wp <= 0xFFFF ? proc(number, WM_TIMER, low, 0) : FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

int DialogBoxParam(HINSTANCE, const char* template_name, HWND parent, DLGPROC proc, LPARAM param) {
  const res::Dialog* dialog = res::find_dialog(template_name);
  if (!dialog || !proc)
    return -1;
  std::vector<uint32_t> memory = make_template(*dialog);
  // Pushed before the call because messages arrive while the dialog is still being created.
  starting().push_back(proc);
  intptr_t result =
      native::dialog_box(memory.data(), win32::native_window(parent), dialog_hook, param);
  starting().pop_back();
  // Entries of destroyed windows go, so that a number given out again cannot reach an old
  // procedure; enclosing dialogs still open keep theirs.
  for (auto it = dialog_procs().begin(); it != dialog_procs().end();) {
    if (!IsWindow(it->first))
      it = dialog_procs().erase(it);
    else
      ++it;
  }
  return static_cast<int>(result);
}

void EndDialog(HWND dialog, int result) {
  if (native::Handle native = win32::native_window(dialog))
    native::end_dialog(native, result);
}

HWND GetDlgItem(HWND dialog, int id) {
  native::Handle native = win32::native_window(dialog);
  return native ? win32::number_of(native::dialog_item(native, id)) : 0;
}
