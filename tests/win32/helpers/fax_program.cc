// A small fax program of our own for the tests: one top-level window with the title, menu and
// child text that the scanner reads, as the receive manager of a fax program shows them.
//
//   fax_program.exe TITLE [--menu ITEM] [--child TEXT] [--stubborn] [--hidden] [--shell]
//                   [--tool] [--app-window] [--owner TITLE]
//
// --menu gives the window a menu bar whose first drop-down starts with ITEM; --child a static
// child window with TEXT; --stubborn makes the window ignore WM_CLOSE, so that only ending its
// process takes it away; --hidden never shows the window; --shell makes it the shell's desktop
// window (SetShellWindow), as Explorer's "Program Manager" is, when the session has none;
// --tool makes it a tool window (WS_EX_TOOLWINDOW), as a floating palette or a helper of the
// system is, --app-window asks the task switcher to show it all the same (WS_EX_APPWINDOW);
// --owner gives it a hidden owner window with that title, as a program's status window owned
// by its main frame.
#include <windows.h>

#include <cstring>
#include <string>

namespace {

bool stubborn = false;
bool hidden = false;
bool shell = false;

// SetShellWindow is user32's, without a declaration in the cross compiler's headers.
void become_shell(HWND hwnd) {
  using SetShell = BOOL(WINAPI*)(HWND);
  auto set_shell = reinterpret_cast<SetShell>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "SetShellWindow")));
  if (set_shell)
    set_shell(hwnd);
}

LRESULT CALLBACK fax_window(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CLOSE:
      if (stubborn)
        return 0;
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2)
    return 2;
  std::string title = argv[1], menu_item, child_text, owner_title;
  DWORD ex_style = 0;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--menu") == 0 && i + 1 < argc)
      menu_item = argv[++i];
    else if (std::strcmp(argv[i], "--child") == 0 && i + 1 < argc)
      child_text = argv[++i];
    else if (std::strcmp(argv[i], "--stubborn") == 0)
      stubborn = true;
    else if (std::strcmp(argv[i], "--hidden") == 0)
      hidden = true;
    else if (std::strcmp(argv[i], "--shell") == 0)
      shell = true;
    else if (std::strcmp(argv[i], "--tool") == 0)
      ex_style |= WS_EX_TOOLWINDOW;
    else if (std::strcmp(argv[i], "--app-window") == 0)
      ex_style |= WS_EX_APPWINDOW;
    else if (std::strcmp(argv[i], "--owner") == 0 && i + 1 < argc)
      owner_title = argv[++i];
  }
  WNDCLASSA wc{};
  wc.lpfnWndProc = fax_window;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "FaxTestWindow";
  RegisterClassA(&wc);
  HMENU bar = nullptr;
  if (!menu_item.empty()) {
    bar = CreateMenu();
    HMENU drop = CreatePopupMenu();
    AppendMenuA(drop, MF_STRING, 1, menu_item.c_str());
    AppendMenuA(drop, MF_STRING, 2, "Exit");
    AppendMenuA(bar, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(drop), "&File");
  }
  HWND owner = nullptr;
  if (!owner_title.empty())
    owner = CreateWindowExA(0, "FaxTestWindow", owner_title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 100,
                            100, nullptr, nullptr, wc.hInstance, nullptr);
  HWND hwnd = CreateWindowExA(ex_style, "FaxTestWindow", title.c_str(), WS_OVERLAPPEDWINDOW, 10, 10,
                              300, 120, owner, bar, wc.hInstance, nullptr);
  if (!hwnd)
    return 1;
  if (!child_text.empty())
    CreateWindowExA(0, "STATIC", child_text.c_str(), WS_CHILD | WS_VISIBLE, 5, 5, 280, 20, hwnd,
                    nullptr, wc.hInstance, nullptr);
  if (!hidden)
    ShowWindow(hwnd, SW_SHOWNORMAL);
  if (shell)
    become_shell(hwnd);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}
