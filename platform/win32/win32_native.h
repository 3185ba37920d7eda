// USER, GDI and SHELL of Windows itself, in the few forms the backend's win.h functions need,
// without Windows' own header (which cannot stand beside win.h): native handles are void*,
// kept whole, and the backend's tables give the program its 16-bit handles for them.
#pragma once

#include <cstdint>

namespace win32::native {

using Handle = void*;

struct Msg {
  Handle hwnd = nullptr;
  unsigned message = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
  unsigned long time = 0;
};

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct Placement {
  unsigned flags = 0;
  unsigned show = 0;
  int min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  Rect normal;
};

/// Every message to a window of the program's classes comes here first; *pass set means that
/// the program does not take it and Windows' default handles it.
using WindowHook = intptr_t (*)(Handle hwnd, unsigned msg, uintptr_t wp, intptr_t lp, bool* pass);
void set_window_hook(WindowHook hook);

// ---- Windows and messages ---------------------------------------------------------------------
bool register_class(const char* name, unsigned style, Handle icon, Handle cursor);
constexpr int kUseDefault = static_cast<int>(0x80000000);
Handle create_window(const char* class_name, const char* title, unsigned long style, int x, int y,
                     int w, int h, Handle parent, Handle menu);
intptr_t default_proc(Handle hwnd, unsigned msg, uintptr_t wp, intptr_t lp);
bool destroy_window(Handle hwnd);
intptr_t send_message(Handle hwnd, unsigned msg, uintptr_t wp, intptr_t lp);
bool post_message(Handle hwnd, unsigned msg, uintptr_t wp, intptr_t lp);
void post_quit(int status);
/// 1 for a message, 0 for WM_QUIT, -1 on failure.
int get_message(Msg* msg);
void translate(const Msg& msg);
intptr_t dispatch(const Msg& msg);

/// GetClassNameA: the characters copied.
int class_name(Handle hwnd, char* buffer, int size);
bool show_window(Handle hwnd, int cmd);
bool set_text(Handle hwnd, const char* text);
int get_text(Handle hwnd, char* buffer, int size);
bool is_window(Handle hwnd);
bool is_visible(Handle hwnd);
/// GetWindowLongPtr with GWL_EXSTYLE: the window's extended style bits.
unsigned long ex_style(Handle hwnd);
/// Whether the desktop window manager keeps the window off the screen though it is visible
/// (DwmGetWindowAttribute with DWMWA_CLOAKED); false where Windows has no such manager or
/// does not say. dwmapi.dll is loaded from the system folder when first asked.
bool is_cloaked(Handle hwnd);
bool is_zoomed(Handle hwnd);
bool is_iconic(Handle hwnd);
bool client_rect(Handle hwnd, Rect* rect);
bool window_rect(Handle hwnd, Rect* rect);
bool get_placement(Handle hwnd, Placement* placement);
bool set_placement(Handle hwnd, const Placement& placement);
int system_metric(int index);
unsigned long sys_color(int index);
/// MessageBoxA; Windows' own modal loop dispatches the program's messages meanwhile.
int message_box(Handle owner, const char* text, const char* caption, unsigned type);

// ---- Other programs' windows ----------------------------------------------------------------
/// Calls `each` for every top-level window until it returns false.
bool enum_windows(bool (*each)(Handle hwnd, void* context), void* context);
Handle get_window(Handle hwnd, unsigned cmd);
/// FindWindowExA among the top-level windows: the next match after `after` (null: the first).
Handle find_window_after(const char* class_name, const char* title, Handle after);
/// The process that made the window, 0 when none.
unsigned long window_process(Handle hwnd);
unsigned long own_process();
bool terminate_process(unsigned long process_id);
/// The shell's desktop window (GetShellWindow), null when there is no shell.
Handle shell_window();
/// The process of the shell's desktop window, 0 when there is no shell.
unsigned long shell_process();
/// Whether the process runs in this process's session under this process's user: false for
/// system processes and services, and when Windows does not say.
bool same_session_and_user(unsigned long process_id);

// ---- Timers ------------------------------------------------------------------------------------
bool set_timer(Handle hwnd, uintptr_t id, unsigned elapse_ms);
/// A timer of the thread (no window): its identifier, 0 on failure.
uintptr_t set_thread_timer(unsigned elapse_ms);
bool kill_timer(Handle hwnd, uintptr_t id);

// ---- Menus and icons --------------------------------------------------------------------------
Handle create_menu(bool popup);
bool append_item(Handle menu, const char* text, unsigned id);
bool append_popup(Handle menu, const char* text, Handle popup);
bool set_menu(Handle hwnd, Handle menu);
Handle get_menu(Handle hwnd);
Handle sub_menu(Handle menu, int position);
int menu_string(Handle menu, unsigned item, char* buffer, int size, bool by_position);
/// An icon of 32-bit 0xRRGGBB pixels, rows from the top.
Handle create_icon(int width, int height, const uint32_t* pixels);
Handle application_icon();
Handle arrow_cursor();

// ---- Painting and GDI -------------------------------------------------------------------------
struct Paint {
  Handle dc = nullptr;
  bool erase = false;
  Rect area;
  unsigned char state[72] = {};  ///< Windows' PAINTSTRUCT, kept for end_paint
};
bool begin_paint(Handle hwnd, Paint* paint);
void end_paint(Handle hwnd, Paint* paint);
void invalidate(Handle hwnd, const Rect* rect, bool erase);
void update(Handle hwnd);
void scroll_window(Handle hwnd, int dx, int dy, const Rect* scroll, const Rect* clip);
void set_scroll_range(Handle hwnd, int bar, int min, int max, bool redraw);
int set_scroll_pos(Handle hwnd, int bar, int pos, bool redraw);
int get_scroll_pos(Handle hwnd, int bar);
Handle get_dc(Handle hwnd);
int release_dc(Handle hwnd, Handle dc);
unsigned long set_text_color(Handle dc, unsigned long color);
unsigned long set_bk_color(Handle dc, unsigned long color);
bool set_viewport_org(Handle dc, int x, int y, int* old_x, int* old_y);
bool text_out(Handle dc, int x, int y, const char* text, int count);
bool text_extent(Handle dc, const char* text, int count, int* width, int* height);
/// The system font: the one the dialogs of Windows 3.1 were drawn in.
void select_system_font(Handle dc);

// ---- Dialogs
// -------------------------------------------------------------------------------------
using DialogHook = intptr_t (*)(Handle dialog, unsigned msg, uintptr_t wp, intptr_t lp);
/// DialogBoxIndirectParamA of an in-memory template (DLGTEMPLATE and its items).
intptr_t dialog_box(const void* dialog_template, Handle parent, DialogHook hook, intptr_t param);
bool end_dialog(Handle dialog, intptr_t result);
Handle dialog_item(Handle dialog, int id);

// ---- Shell -----------------------------------------------------------------------------------
/// ShellExecuteExA, keeping the process it started: above 32 on success, with *process the
/// process's handle (null when Windows started none, as for a document given to a program
/// that already runs); otherwise Windows' error code below 32.
intptr_t shell_execute(Handle hwnd, const char* operation, const char* file, const char* params,
                       const char* directory, int show, Handle* process);
/// The id of the process of the handle.
unsigned long process_id(Handle process);
/// Whether the process of the handle still runs.
bool process_running(Handle process);
void close_handle(Handle handle);

}  // namespace win32::native
