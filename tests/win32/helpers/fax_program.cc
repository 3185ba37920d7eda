// A small fax program of our own for the tests: one top-level window with the title, menu and
// child text that the scanner reads, as the receive manager of a fax program shows them.
//
//   fax_program.exe TITLE [--menu ITEM] [--child TEXT] [--stubborn] [--hidden] [--shell]
//
// --menu gives the window a menu bar whose first drop-down starts with ITEM; --child a static
// child window with TEXT; --stubborn makes the window ignore WM_CLOSE, so that only ending its
// process takes it away; --hidden never shows the window; --shell makes it the shell's desktop
// window (SetShellWindow), as Explorer's "Program Manager" is, when the session has none.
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
  std::string title = argv[1], menu_item, child_text;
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
  HWND hwnd = CreateWindowExA(0, "FaxTestWindow", title.c_str(), WS_OVERLAPPEDWINDOW, 10, 10, 300,
                              120, nullptr, bar, wc.hInstance, nullptr);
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
