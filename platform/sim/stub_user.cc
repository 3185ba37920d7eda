// Placeholders for the simulated PC's USER, GDI, SHELL and DOS program services, until each is built.
#include "platform/dos.h"
#include "platform/win.h"

// Gives window, drawing, timer and DOS functions empty bodies, so that code calling them links
// before the real services exist. Nothing is stored and nothing is drawn; most results are 0,
// which callers commonly read as failure or "none". A program can hold only one definition of each
// function, so a stub has to go when its real counterpart is linked in.
ATOM RegisterClass(const WNDCLASS*) { return 0; }
HWND CreateWindow(const char*, const char*, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, void*) { return 0; }
BOOL DestroyWindow(HWND) { return 0; }
LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT SendMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }
BOOL PostMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }
void PostQuitMessage(int) {}
// Zero is also the answer for WM_QUIT, so a message loop ends at its first call, with msg left
// unfilled.
BOOL GetMessage(MSG*, HWND, UINT, UINT) { return 0; }
BOOL TranslateMessage(const MSG*) { return 0; }
LONG DispatchMessage(const MSG*) { return 0; }
BOOL ShowWindow(HWND, int) { return 0; }
void SetWindowText(HWND, const char*) {}
// The buffer is not touched, not even terminated; only the 0 tells the caller that no text
// arrived.
int GetWindowText(HWND, char*, int) { return 0; }
BOOL IsWindow(HWND) { return 0; }
BOOL IsWindowVisible(HWND) { return 0; }
BOOL IsZoomed(HWND) { return 0; }
BOOL IsIconic(HWND) { return 0; }
void GetClientRect(HWND, RECT*) {}
void GetWindowRect(HWND, RECT*) {}
BOOL GetWindowPlacement(HWND, WINDOWPLACEMENT*) { return 0; }
BOOL SetWindowPlacement(HWND, const WINDOWPLACEMENT*) { return 0; }
int GetSystemMetrics(int) { return 0; }
int MessageBox(HWND, const char*, const char*, UINT) { return 0; }
BOOL EnumWindows(WNDENUMPROC, LPARAM) { return 0; }
// Gives null, not the procedure passed in, so the result must not be called.
WNDENUMPROC MakeProcInstance(WNDENUMPROC, HINSTANCE) { return 0; }
void FreeProcInstance(WNDENUMPROC) {}
HWND GetWindow(HWND, UINT) { return 0; }
HWND FindWindow(const char*, const char*) { return 0; }
HTASK GetWindowTask(HWND) { return 0; }
HMENU LoadMenu(HINSTANCE, const char*) { return 0; }
BOOL SetMenu(HWND, HMENU) { return 0; }
HMENU GetMenu(HWND) { return 0; }
HMENU GetSubMenu(HMENU, int) { return 0; }
int GetMenuString(HMENU, UINT, char*, int, UINT) { return 0; }
HICON LoadIcon(HINSTANCE, const char*) { return 0; }
HCURSOR LoadCursor(HINSTANCE, const char*) { return 0; }
// Zero differs from the -1 that means the dialog could not be made: the caller sees a dialog that
// ended with result 0.
int DialogBoxParam(HINSTANCE, const char*, HWND, DLGPROC, LPARAM) { return 0; }
void EndDialog(HWND, int) {}
HWND GetDlgItem(HWND, int) { return 0; }
HDC BeginPaint(HWND, PAINTSTRUCT*) { return 0; }
void EndPaint(HWND, const PAINTSTRUCT*) {}
void InvalidateRect(HWND, const RECT*, BOOL) {}
void UpdateWindow(HWND) {}
void ScrollWindow(HWND, int, int, const RECT*, const RECT*) {}
void SetScrollRange(HWND, int, int, int, BOOL) {}
int SetScrollPos(HWND, int, int, BOOL) { return 0; }
int GetScrollPos(HWND, int) { return 0; }
HDC GetDC(HWND) { return 0; }
int ReleaseDC(HWND, HDC) { return 0; }
DWORD GetSysColor(int) { return 0; }
COLORREF SetTextColor(HDC, COLORREF) { return 0; }
COLORREF SetBkColor(HDC, COLORREF) { return 0; }
DWORD SetViewportOrg(HDC, int, int) { return 0; }
BOOL TextOut(HDC, int, int, const char*, int) { return 0; }
DWORD GetTextExtent(HDC, const char*, int) { return 0; }
UINT SetTimer(HWND, UINT, UINT, TIMERPROC) { return 0; }
BOOL KillTimer(HWND, UINT) { return 0; }
void TerminateApp(HTASK, WORD) {}
// Zero is below 32, so the caller sees an error.
HINSTANCE ShellExecute(HWND, const char*, const char*, const char*, const char*, int) { return 0; }
BOOL ExitWindowsExec(const char*, const char*) { return 0; }
dos::time_t dos::time() { return 0; }
dos::tm dos::localtime(dos::time_t) { return {}; }
void dos::write_stdout(const char*) {}
void dos::write_stderr(const char*) {}
void dos::sleep(unsigned) {}
int dos::execlp_overlay(const char*) { return -1; }
// Declared noreturn, so control must not reach the end of the body: returning would be undefined
// behaviour.
[[noreturn]] void dos::exit(int) { for (;;) {} }
