// Windows' USER, GDI and SHELL behind win32_native.h.
#include "platform/win32/win32_native.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace win32::native {

namespace {

// Turns the void* handles and small records of win32_native.h into Windows' own types, calls the
// ANSI form of the system functions and turns the results back. Messages for windows of classes
// made by register_class arrive in window_proc, those for dialogs in dialog_proc, and both go on
// to a hook held in a variable of this namespace. A message taken by get_message goes through
// translate and then dispatch, which leads back into those procedures. The window hook has to be
// set before the first window is created if the program is to see that window's creation messages.
WindowHook window_hook = nullptr;

// pass starts as true, so a hook has to clear it to claim a message; only then does its result
// reach Windows. Without a hook every message gets the default handling.
LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  bool pass = true;
  LRESULT result = 0;
  if (window_hook)
    result = window_hook(hwnd, msg, wp, lp, &pass);
  return pass ? DefWindowProcA(hwnd, msg, wp, lp) : result;
}

// The hook of the dialog_box call that began last and is still running; null when no dialog is up.
DialogHook dialog_hook = nullptr;

// FALSE tells Windows' dialog manager that the message was not handled, so it applies its own
// default.
INT_PTR CALLBACK dialog_proc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  return dialog_hook ? dialog_hook(dialog, msg, wp, lp) : FALSE;
}

HWND hw(Handle h) {
  return static_cast<HWND>(h);
}

RECT to_rect(const Rect& r) {
  return RECT{r.left, r.top, r.right, r.bottom};
}
Rect from_rect(const RECT& r) {
  return Rect{r.left, r.top, r.right, r.bottom};
}

}  // namespace

void set_window_hook(WindowHook hook) {
  window_hook = hook;
}

// A class that is already registered counts as success, but it keeps its earlier style, icon and
// cursor. GetLastError is read only after RegisterClassA has failed, when its value belongs to
// that call.
bool register_class(const char* name, unsigned style, Handle icon, Handle cursor) {
  WNDCLASSA wc;
  std::memset(&wc, 0, sizeof wc);
  wc.style = style;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hIcon = static_cast<HICON>(icon);
  wc.hCursor = static_cast<HCURSOR>(cursor);
  // Windows takes a system colour in place of a brush only as its index plus one, which keeps
  // index 0 distinct from a null brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = name;
  return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

Handle create_window(const char* class_name, const char* title, unsigned long style, int x, int y,
                     int w, int h, Handle parent, Handle menu) {
  return CreateWindowExA(0, class_name, title, style, x, y, w, h, hw(parent),
                         static_cast<HMENU>(menu), GetModuleHandleA(nullptr), nullptr);
}

intptr_t default_proc(Handle hwnd, unsigned msg, uintptr_t wp, intptr_t lp) {
  return DefWindowProcA(hw(hwnd), msg, wp, lp);
}
bool destroy_window(Handle hwnd) {
  return DestroyWindow(hw(hwnd)) != 0;
}
intptr_t send_message(Handle hwnd, unsigned msg, uintptr_t wp, intptr_t lp) {
  return SendMessageA(hw(hwnd), msg, wp, lp);
}
bool post_message(Handle hwnd, unsigned msg, uintptr_t wp, intptr_t lp) {
  return PostMessageA(hw(hwnd), msg, wp, lp) != 0;
}
void post_quit(int status) {
  PostQuitMessage(status);
}

// The null window asks for messages of all the thread's windows and for those posted to the thread
// itself, such as the ticks of set_thread_timer. GetMessageA has three outcomes, so -1 is sorted
// out before the result is treated as yes or no; *out is untouched in that case.
int get_message(Msg* out) {
  MSG msg;
  BOOL got = GetMessageA(&msg, nullptr, 0, 0);
  if (got == -1)
    return -1;
  out->hwnd = msg.hwnd;
  out->message = msg.message;
  out->wparam = msg.wParam;
  out->lparam = msg.lParam;
  out->time = msg.time;
  return got ? 1 : 0;
}

namespace {
// Msg does not carry the cursor position, so the pt field goes back to Windows as zero.
MSG to_msg(const Msg& m) {
  MSG msg;
  std::memset(&msg, 0, sizeof msg);
  msg.hwnd = hw(m.hwnd);
  msg.message = m.message;
  msg.wParam = m.wparam;
  msg.lParam = m.lparam;
  msg.time = m.time;
  return msg;
}
}  // namespace

// For key messages that stand for characters TranslateMessage posts a character message to the
// queue; it does not change the message given, which still has to be dispatched.
void translate(const Msg& m) {
  MSG msg = to_msg(m);
  TranslateMessage(&msg);
}
intptr_t dispatch(const Msg& m) {
  MSG msg = to_msg(m);
  return DispatchMessageA(&msg);
}

int class_name(Handle hwnd, char* buffer, int size) {
  return GetClassNameA(hw(hwnd), buffer, size);
}
bool show_window(Handle hwnd, int cmd) {
  return ShowWindow(hw(hwnd), cmd) != 0;
}
bool set_text(Handle hwnd, const char* text) {
  return SetWindowTextA(hw(hwnd), text) != 0;
}
int get_text(Handle hwnd, char* buffer, int size) {
  return GetWindowTextA(hw(hwnd), buffer, size);
}
bool is_window(Handle hwnd) {
  return hwnd && IsWindow(hw(hwnd));
}
bool is_visible(Handle hwnd) {
  return IsWindowVisible(hw(hwnd)) != 0;
}
unsigned long ex_style(Handle hwnd) {
  return static_cast<unsigned long>(GetWindowLongPtrA(hw(hwnd), GWL_EXSTYLE));
}

namespace {

using DwmAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, PVOID, DWORD);
/// DWMWA_CLOAKED (Windows 8 on; older managers refuse it).
constexpr DWORD kDwmCloaked = 14;

/// DwmGetWindowAttribute, or null on a Windows without dwmapi.dll (XP and older). The library
/// is taken from the system folder by its whole path, never from the start folder or PATH.
DwmAttributeFn dwm_attribute() {
  static const DwmAttributeFn attribute = [] {
    char folder[MAX_PATH];
    UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
      return DwmAttributeFn{nullptr};
    HMODULE dwm = LoadLibraryA((std::string(folder) + "\\dwmapi.dll").c_str());
    if (!dwm)
      return DwmAttributeFn{nullptr};
    return reinterpret_cast<DwmAttributeFn>(
        reinterpret_cast<void*>(GetProcAddress(dwm, "DwmGetWindowAttribute")));
  }();
  return attribute;
}

}  // namespace

bool is_cloaked(Handle hwnd) {
  DwmAttributeFn attribute = dwm_attribute();
  DWORD cloaked = 0;
  return attribute && SUCCEEDED(attribute(hw(hwnd), kDwmCloaked, &cloaked, sizeof cloaked)) &&
         cloaked != 0;
}

bool is_zoomed(Handle hwnd) {
  return IsZoomed(hw(hwnd)) != 0;
}
bool is_iconic(Handle hwnd) {
  return IsIconic(hw(hwnd)) != 0;
}
bool client_rect(Handle hwnd, Rect* rect) {
  RECT r;
  if (!GetClientRect(hw(hwnd), &r))
    return false;
  *rect = from_rect(r);
  return true;
}
bool window_rect(Handle hwnd, Rect* rect) {
  RECT r;
  if (!GetWindowRect(hw(hwnd), &r))
    return false;
  *rect = from_rect(r);
  return true;
}

bool get_placement(Handle hwnd, Placement* placement) {
  WINDOWPLACEMENT wp;
  std::memset(&wp, 0, sizeof wp);
  // Windows checks this size and may refuse the call when it is not set, so it has to follow the
  // memset.
  wp.length = sizeof wp;
  if (!GetWindowPlacement(hw(hwnd), &wp))
    return false;
  placement->flags = wp.flags;
  placement->show = wp.showCmd;
  placement->min_x = wp.ptMinPosition.x;
  placement->min_y = wp.ptMinPosition.y;
  placement->max_x = wp.ptMaxPosition.x;
  placement->max_y = wp.ptMaxPosition.y;
  placement->normal = from_rect(wp.rcNormalPosition);
  return true;
}

bool set_placement(Handle hwnd, const Placement& placement) {
  WINDOWPLACEMENT wp;
  std::memset(&wp, 0, sizeof wp);
  wp.length = sizeof wp;
  wp.flags = placement.flags;
  wp.showCmd = placement.show;
  wp.ptMinPosition = POINT{placement.min_x, placement.min_y};
  wp.ptMaxPosition = POINT{placement.max_x, placement.max_y};
  wp.rcNormalPosition = to_rect(placement.normal);
  return SetWindowPlacement(hw(hwnd), &wp) != 0;
}

int system_metric(int index) {
  return GetSystemMetrics(index);
}
unsigned long sys_color(int index) {
  return GetSysColor(index);
}

int message_box(Handle owner, const char* text, const char* caption, unsigned type) {
  return MessageBoxA(hw(owner), text, caption, type);
}

namespace {
// EnumWindows passes a single value to its callback; this pair carries both the caller's function
// and its context through it. It can live on the stack because EnumWindows returns only when the
// enumeration is over.
struct EnumCall {
  bool (*each)(Handle, void*);
  void* context;
};
BOOL CALLBACK enum_one(HWND hwnd, LPARAM lp) {
  auto* call = reinterpret_cast<EnumCall*>(lp);
  return call->each(hwnd, call->context) ? TRUE : FALSE;
}
}  // namespace

// False means either that Windows failed or that `each` ended the search early, so a caller
// looking for one window has to note its find in the context.
bool enum_windows(bool (*each)(Handle, void*), void* context) {
  EnumCall call{each, context};
  return EnumWindows(enum_one, reinterpret_cast<LPARAM>(&call)) != 0;
}

Handle get_window(Handle hwnd, unsigned cmd) {
  return GetWindow(hw(hwnd), cmd);
}
Handle find_window_after(const char* class_name, const char* title, Handle after) {
  return FindWindowExA(nullptr, hw(after), class_name, title);
}
unsigned long window_process(Handle hwnd) {
  DWORD process = 0;
  GetWindowThreadProcessId(hw(hwnd), &process);
  return process;
}
unsigned long own_process() {
  return GetCurrentProcessId();
}
Handle shell_window() {
  return GetShellWindow();
}
unsigned long shell_process() {
  Handle shell = shell_window();
  return shell ? window_process(shell) : 0;
}

namespace {

/// The user of a process's token, copied into `sid` (room for any SID); false when not told.
bool process_user(HANDLE process, unsigned char (&sid)[SECURITY_MAX_SID_SIZE]) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token))
    return false;
  unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  bool told = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) != 0 &&
              CopySid(sizeof sid, sid, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) != 0;
  CloseHandle(token);
  return told;
}

}  // namespace

bool same_session_and_user(unsigned long process_id) {
  DWORD own_session = 0, session = 0;
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &own_session) ||
      !ProcessIdToSessionId(process_id, &session) || session != own_session)
    return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
  if (!process)
    return false;
  unsigned char own[SECURITY_MAX_SID_SIZE], theirs[SECURITY_MAX_SID_SIZE];
  bool same = process_user(GetCurrentProcess(), own) && process_user(process, theirs) &&
              EqualSid(own, theirs) != 0;
  CloseHandle(process);
  return same;
}

bool terminate_process(unsigned long process_id) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, process_id);
  if (!process)
    return false;
  bool ended = TerminateProcess(process, 1) != 0;
  CloseHandle(process);
  return ended;
}

// With no callback given, each tick arrives as a WM_TIMER message through the message loop. Using
// the same window and id again replaces the earlier timer.
bool set_timer(Handle hwnd, uintptr_t id, unsigned elapse_ms) {
  return SetTimer(hw(hwnd), id, elapse_ms, nullptr) != 0;
}
// Without a window Windows ignores the id passed in and picks its own. The returned one has to be
// kept, as kill_timer needs it together with a null window.
uintptr_t set_thread_timer(unsigned elapse_ms) {
  return SetTimer(nullptr, 0, elapse_ms, nullptr);
}
bool kill_timer(Handle hwnd, uintptr_t id) {
  return KillTimer(hw(hwnd), id) != 0;
}

Handle create_menu(bool popup) {
  return popup ? CreatePopupMenu() : CreateMenu();
}
bool append_item(Handle menu, const char* text, unsigned id) {
  return AppendMenuA(static_cast<HMENU>(menu), MF_STRING, id, text) != 0;
}
// With MF_POPUP the id argument holds the submenu's handle. Once attached, the submenu belongs to
// its parent and is destroyed with it.
bool append_popup(Handle menu, const char* text, Handle popup) {
  return AppendMenuA(static_cast<HMENU>(menu), MF_STRING | MF_POPUP,
                     reinterpret_cast<UINT_PTR>(popup), text) != 0;
}
// A null menu removes the present one. The menu that was replaced is not destroyed by this and
// stays valid.
bool set_menu(Handle hwnd, Handle menu) {
  return SetMenu(hw(hwnd), static_cast<HMENU>(menu)) != 0;
}
Handle get_menu(Handle hwnd) {
  return GetMenu(hw(hwnd));
}
Handle sub_menu(Handle menu, int position) {
  return GetSubMenu(static_cast<HMENU>(menu), position);
}
int menu_string(Handle menu, unsigned item, char* buffer, int size, bool by_position) {
  return GetMenuStringA(static_cast<HMENU>(menu), item, buffer, size,
                        by_position ? MF_BYPOSITION : MF_BYCOMMAND);
}

Handle create_icon(int width, int height, const uint32_t* pixels) {
  BITMAPV5HEADER header;
  std::memset(&header, 0, sizeof header);
  header.bV5Size = sizeof header;
  header.bV5Width = width;
  // The negative height makes the first row in memory the top one, matching the order of `pixels`;
  // a positive one would turn the icon upside down.
  header.bV5Height = -height;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_RGB;
  HDC screen = GetDC(nullptr);
  void* bits = nullptr;
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
  // The screen's context only serves to create the bitmap, so it is released before the check and
  // no return path keeps it.
  ReleaseDC(nullptr, screen);
  if (!colour)
    return nullptr;
  auto* out = static_cast<uint32_t*>(bits);
  // The top byte is alpha, and 0xFF makes the pixel opaque: 0x112233 becomes 0xFF112233. Whatever
  // the caller left in that byte is dropped.
  for (int i = 0; i < width * height; ++i) out[i] = 0xFF000000u | (pixels[i] & 0xFFFFFF);
  // Rows of a one-bit bitmap are padded to 16 bits: a width of 33 needs 3 words, so 6 bytes a row.
  // Zero bits in the mask leave the colour image showing everywhere.
  std::vector<unsigned char> mask_bits(static_cast<size_t>((width + 15) / 16 * 2 * height), 0);
  HBITMAP mask = CreateBitmap(width, height, 1, 1, mask_bits.data());
  ICONINFO info;
  std::memset(&info, 0, sizeof info);
  info.fIcon = TRUE;
  info.hbmMask = mask;
  info.hbmColor = colour;
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect copies both bitmaps into the icon, so they are still owned here and would
  // leak if not deleted, whether or not the icon was made.
  DeleteObject(colour);
  DeleteObject(mask);
  return icon;
}
Handle application_icon() {
  return LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
}
Handle arrow_cursor() {
  return LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
}

static_assert(sizeof(PAINTSTRUCT) <= sizeof(Paint::state), "room for Windows' paint record");

// Windows' record is written straight into paint->state, and end_paint reads it from there, so the
// same Paint has to live unchanged until then. The assertion above keeps the record from running
// past that array.
bool begin_paint(Handle hwnd, Paint* paint) {
  auto* ps = reinterpret_cast<PAINTSTRUCT*>(paint->state);
  HDC dc = BeginPaint(hw(hwnd), ps);
  paint->dc = dc;
  paint->erase = ps->fErase != 0;
  paint->area = from_rect(ps->rcPaint);
  return dc != nullptr;
}
void end_paint(Handle hwnd, Paint* paint) {
  EndPaint(hw(hwnd), reinterpret_cast<PAINTSTRUCT*>(paint->state));
}
// A null rect marks the whole client area; r is filled and used only when there is a rect.
void invalidate(Handle hwnd, const Rect* rect, bool erase) {
  RECT r;
  if (rect)
    r = to_rect(*rect);
  InvalidateRect(hw(hwnd), rect ? &r : nullptr, erase);
}
void update(Handle hwnd) {
  UpdateWindow(hw(hwnd));
}
// A null `scroll` moves the whole client area and a null `clip` sets no further limit.
void scroll_window(Handle hwnd, int dx, int dy, const Rect* scroll, const Rect* clip) {
  RECT s, c;
  if (scroll)
    s = to_rect(*scroll);
  if (clip)
    c = to_rect(*clip);
  ScrollWindow(hw(hwnd), dx, dy, scroll ? &s : nullptr, clip ? &c : nullptr);
}
void set_scroll_range(Handle hwnd, int bar, int min, int max, bool redraw) {
  SetScrollRange(hw(hwnd), bar, min, max, redraw);
}
int set_scroll_pos(Handle hwnd, int bar, int pos, bool redraw) {
  return SetScrollPos(hw(hwnd), bar, pos, redraw);
}
int get_scroll_pos(Handle hwnd, int bar) {
  return GetScrollPos(hw(hwnd), bar);
}
Handle get_dc(Handle hwnd) {
  return GetDC(hw(hwnd));
}
int release_dc(Handle hwnd, Handle dc) {
  return ReleaseDC(hw(hwnd), static_cast<HDC>(dc));
}
unsigned long set_text_color(Handle dc, unsigned long color) {
  return SetTextColor(static_cast<HDC>(dc), color);
}
unsigned long set_bk_color(Handle dc, unsigned long color) {
  return SetBkColor(static_cast<HDC>(dc), color);
}
// The old origin starts as 0,0, so the outputs are defined even when the call fails.
bool set_viewport_org(Handle dc, int x, int y, int* old_x, int* old_y) {
  POINT old{0, 0};
  bool ok = SetViewportOrgEx(static_cast<HDC>(dc), x, y, &old) != 0;
  *old_x = old.x;
  *old_y = old.y;
  return ok;
}
bool text_out(Handle dc, int x, int y, const char* text, int count) {
  return TextOutA(static_cast<HDC>(dc), x, y, text, count) != 0;
}
bool text_extent(Handle dc, const char* text, int count, int* width, int* height) {
  SIZE size{0, 0};
  bool ok = GetTextExtentPoint32A(static_cast<HDC>(dc), text, count, &size) != 0;
  *width = size.cx;
  *height = size.cy;
  return ok;
}
// A stock font belongs to Windows and needs no deletion. The font selected before is not handed
// back, so a caller cannot restore it through this function.
void select_system_font(Handle dc) {
  SelectObject(static_cast<HDC>(dc), GetStockObject(SYSTEM_FIXED_FONT));
}

// Blocks until end_dialog is called for the dialog. A hook may open a further dialog, so the outer
// hook is saved and put back afterwards; without that the outer dialog would lose its handler when
// the inner one closed. `param` reaches the hook as lp of WM_INITDIALOG.
intptr_t dialog_box(const void* dialog_template, Handle parent, DialogHook hook, intptr_t param) {
  DialogHook outer = dialog_hook;
  dialog_hook = hook;
  intptr_t result = DialogBoxIndirectParamA(GetModuleHandleA(nullptr),
                                            static_cast<LPCDLGTEMPLATEA>(dialog_template),
                                            hw(parent), dialog_proc, param);
  dialog_hook = outer;
  return result;
}
bool end_dialog(Handle dialog, intptr_t result) {
  return EndDialog(hw(dialog), result) != 0;
}
Handle dialog_item(Handle dialog, int id) {
  return GetDlgItem(hw(dialog), id);
}

intptr_t shell_execute(Handle hwnd, const char* operation, const char* file, const char* params,
                       const char* directory, int show, Handle* process) {
  *process = nullptr;
  SHELLEXECUTEINFOA info;
  std::memset(&info, 0, sizeof info);
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.hwnd = hw(hwnd);
  info.lpVerb = operation;
  info.lpFile = file;
  info.lpParameters = params;
  info.lpDirectory = directory;
  info.nShow = show;
  if (!ShellExecuteExA(&info)) {
    auto code = reinterpret_cast<intptr_t>(info.hInstApp);
    return code > 0 && code <= 32 ? code : SE_ERR_NOASSOC;
  }
  *process = info.hProcess;
  return 33;
}

unsigned long process_id(Handle process) {
  return GetProcessId(process);
}

bool process_running(Handle process) {
  return process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

void close_handle(Handle handle) {
  if (handle)
    CloseHandle(handle);
}

}  // namespace win32::native
