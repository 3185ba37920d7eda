// Windows 3.1 services (USER, KERNEL, GDI, TOOLHELP, SHELL) as this platform layer provides them.
//
// The names, arguments and results follow Windows 3.1: handles are 16-bit, UINT is 16-bit, and
// the documented failure values (0, -1, HFILE_ERROR, results below 32) are kept. Each backend
// (the simulated PC, the Linux host, Windows itself) implements every function declared here;
// the code above this layer never knows which one runs.
#pragma once

#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint16_t;
using BOOL = int16_t;
using LONG = int32_t;
using WPARAM = uint16_t;
using LPARAM = int32_t;
using LRESULT = int32_t;
using COLORREF = uint32_t;
using ATOM = uint16_t;

using HANDLE = uint16_t;
using HWND = uint16_t;
using HMENU = uint16_t;
using HDC = uint16_t;
using HINSTANCE = uint16_t;
using HTASK = uint16_t;
using HICON = uint16_t;
using HCURSOR = uint16_t;
using HBRUSH = uint16_t;
using HFILE = int16_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// ---- Messages -------------------------------------------------------------------------------

constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUERYENDSESSION = 0x0011;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ENDSESSION = 0x0016;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_LBUTTONDOWN = 0x0201;

// WM_SIZE kinds (word parameter).
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// Scroll bar codes (WM_HSCROLL / WM_VSCROLL word parameter).
constexpr WPARAM SB_LINEUP = 0;
constexpr WPARAM SB_LINEDOWN = 1;
constexpr WPARAM SB_PAGEUP = 2;
constexpr WPARAM SB_PAGEDOWN = 3;
constexpr WPARAM SB_THUMBPOSITION = 4;
constexpr WPARAM SB_THUMBTRACK = 5;
constexpr WPARAM SB_TOP = 6;
constexpr WPARAM SB_BOTTOM = 7;
constexpr WPARAM SB_ENDSCROLL = 8;
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;

struct MSG {
  HWND hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
};

inline WORD LOWORD(DWORD v) {
  return static_cast<WORD>(v & 0xFFFF);
}
inline WORD HIWORD(DWORD v) {
  return static_cast<WORD>((v >> 16) & 0xFFFF);
}
inline LPARAM MAKELPARAM(WORD lo, WORD hi) {
  return static_cast<LPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}

// ---- Window classes and windows -------------------------------------------------------------

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD DS_MODALFRAME = 0x00000080;

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;

constexpr int CW_USEDEFAULT = static_cast<int16_t>(0x8000);

struct WNDCLASS {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = 0;
  HICON hIcon = 0;
  HCURSOR hCursor = 0;
  HBRUSH hbrBackground = 0;
  const char* lpszMenuName = nullptr;
  const char* lpszClassName = nullptr;
};

struct CREATESTRUCT {
  void* lpCreateParams = nullptr;
  HINSTANCE hInstance = 0;
  HMENU hMenu = 0;
  HWND hwndParent = 0;
  int cy = 0, cx = 0, y = 0, x = 0;
  DWORD style = 0;
  const char* lpszName = nullptr;
  const char* lpszClass = nullptr;
};

struct POINT {
  int x = 0;
  int y = 0;
};
struct RECT {
  int left = 0, top = 0, right = 0, bottom = 0;
};

ATOM RegisterClass(const WNDCLASS* wc);
/// Creates a window and sends it WM_CREATE (whose LPARAM is 0 here: a 32-bit LPARAM cannot
/// carry a pointer). Returns 0 when the class is unknown or the window cannot be made.
HWND CreateWindow(const char* class_name, const char* title, DWORD style, int x, int y, int w,
                  int h, HWND parent, HMENU menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND hwnd);
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
/// Queues a message without waiting for it to be handled.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
void PostQuitMessage(int status);
/// Waits for the next message of this task. Returns 0 for WM_QUIT.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last);
BOOL TranslateMessage(const MSG* msg);
LONG DispatchMessage(const MSG* msg);

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

BOOL ShowWindow(HWND hwnd, int cmd);
void SetWindowText(HWND hwnd, const char* text);
/// Copies at most max_count - 1 characters and a terminator; returns the characters copied.
int GetWindowText(HWND hwnd, char* buffer, int max_count);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL IsIconic(HWND hwnd);
void GetClientRect(HWND hwnd, RECT* rect);
void GetWindowRect(HWND hwnd, RECT* rect);

constexpr UINT WPF_SETMINPOSITION = 0x0001;
struct WINDOWPLACEMENT {
  UINT length = 0;
  UINT flags = 0;
  UINT showCmd = 0;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};
/// Both fail (0) unless length is sizeof the Windows 3.1 record, 22.
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CYMENU = 15;
int GetSystemMetrics(int index);

constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
/// Shows a modal box; the message loop goes on dispatching this task's messages (ticks
/// included) until the user answers. Returns the button pressed.
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

// ---- Window enumeration and inspection ------------------------------------------------------

using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
/// Calls proc once for each top-level window, in the window manager's order, until it returns 0.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lparam);
WNDENUMPROC MakeProcInstance(WNDENUMPROC proc, HINSTANCE instance);
void FreeProcInstance(WNDENUMPROC proc);

constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;
/// The owner, first child or next sibling; 0 when there is none.
HWND GetWindow(HWND hwnd, UINT cmd);
/// A top-level window whose title equals `title` (class ignored when null), or 0.
HWND FindWindow(const char* class_name, const char* title);
HTASK GetWindowTask(HWND hwnd);

// ---- Menus, icons and resources -------------------------------------------------------------

constexpr UINT MF_BYPOSITION = 0x0400;
HMENU LoadMenu(HINSTANCE instance, const char* name);
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
HMENU GetSubMenu(HMENU menu, int position);
/// Copies the item's text, at most max_count - 1 characters; returns the characters copied.
int GetMenuString(HMENU menu, UINT item, char* buffer, int max_count, UINT flags);
HICON LoadIcon(HINSTANCE instance, const char* name);
HCURSOR LoadCursor(HINSTANCE instance, const char* name);
constexpr const char* IDC_ARROW = "#32512";

// ---- Dialogs --------------------------------------------------------------------------------

using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);
/// Runs the dialog resource `template_name` modally (ticks go on being dispatched) and returns
/// the result given to EndDialog, or -1 when the dialog cannot be made.
int DialogBoxParam(HINSTANCE instance, const char* template_name, HWND parent, DLGPROC proc,
                   LPARAM param);
void EndDialog(HWND dialog, int result);
HWND GetDlgItem(HWND dialog, int id);

// ---- Painting, scrolling and GDI ------------------------------------------------------------

struct PAINTSTRUCT {
  HDC hdc = 0;
  BOOL fErase = 0;
  RECT rcPaint;
};
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
void EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
/// Marks the client area invalid; a WM_PAINT follows when the window is visible.
void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
/// Sends WM_PAINT at once when the window has an invalid part and is visible.
void UpdateWindow(HWND hwnd);
void ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);
void SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);

HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
DWORD GetSysColor(int index);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF SetBkColor(HDC hdc, COLORREF color);
/// Moves the origin: content point (x, y) is drawn at device point (x + org_x, y + org_y).
DWORD SetViewportOrg(HDC hdc, int x, int y);
BOOL TextOut(HDC hdc, int x, int y, const char* text, int count);
/// Width in the low word, height in the high word, in pixels, in the context's font.
DWORD GetTextExtent(HDC hdc, const char* text, int count);

// ---- Timer ----------------------------------------------------------------------------------

using TIMERPROC = void (*)(HWND, UINT, UINT, DWORD);
/// The first WM_TIMER comes one period after the call; at most one is ever pending.
/// Returns 0 on failure.
UINT SetTimer(HWND hwnd, UINT id, UINT elapse_ms, TIMERPROC proc);
/// Nonzero on success.
BOOL KillTimer(HWND hwnd, UINT id);

// ---- Tasks, programs and leaving Windows ----------------------------------------------------

constexpr WORD NO_UAE_BOX = 0x0001;
/// Ends the task without an error box; its windows go with it.
void TerminateApp(HTASK task, WORD flags);
/// Starts a program without waiting for it; a result below 32 is the DOS-style error.
HINSTANCE ShellExecute(HWND hwnd, const char* operation, const char* file, const char* params,
                       const char* directory, int show);
/// Asks every application whether Windows may end (WM_QUERYENDSESSION), then ends Windows and
/// runs `program` with `params`. Comes back (FALSE) only when that cannot be done.
BOOL ExitWindowsExec(const char* program, const char* params);

// ---- Private profile files ------------------------------------------------------------------

/// The key's value as an unsigned 16-bit number, or `def` when the key or file is absent.
UINT GetPrivateProfileInt(const char* section, const char* key, int def, const char* file);
/// Copies the value (or `def`) cut to size - 1 characters; returns the characters copied.
int GetPrivateProfileString(const char* section, const char* key, const char* def, char* buffer,
                            int size, const char* file);
/// Sets the key's line. With section, key and value all null: writes the cached file to disk.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file);

// ---- Files ----------------------------------------------------------------------------------

constexpr HFILE HFILE_ERROR = -1;
constexpr UINT OF_READ = 0x0000;
struct OFSTRUCT {
  BYTE cBytes = 0;
  BYTE fFixedDisk = 0;
  UINT nErrCode = 0;
  BYTE reserved[4] = {};
  char szPathName[128] = {};
};
HFILE OpenFile(const char* path, OFSTRUCT* of, UINT style);
/// The new position (origin 0 start, 1 current, 2 end), or -1.
LONG _llseek(HFILE file, LONG offset, int origin);
HFILE _lclose(HFILE file);

// ---- Serial driver --------------------------------------------------------------------------

constexpr int IE_BADID = -1;
constexpr int IE_OPEN = -2;
constexpr int IE_NOPEN = -3;
constexpr int IE_HARDWARE = -10;

constexpr int SETXOFF = 1;
constexpr int SETXON = 2;
constexpr int SETRTS = 3;
constexpr int CLRRTS = 4;
constexpr int SETDTR = 5;
constexpr int CLRDTR = 6;

constexpr UINT EV_RXCHAR = 0x0001;
constexpr UINT EV_CTS = 0x0008;
constexpr UINT EV_ERR = 0x0080;
constexpr UINT EV_CTSS = 0x0400;

/// GetCommError's line error bits.
constexpr int CE_RXOVER = 0x0001;
constexpr int CE_OVERRUN = 0x0002;
constexpr int CE_RXPARITY = 0x0004;
constexpr int CE_FRAME = 0x0008;

/// The Windows 3.1 device control block, fields in their order; the flag bits are bit fields.
struct DCB {
  BYTE Id = 0;
  UINT BaudRate = 0;
  BYTE ByteSize = 0;
  BYTE Parity = 0;
  BYTE StopBits = 0;
  UINT RlsTimeout = 0;
  UINT CtsTimeout = 0;
  UINT DsrTimeout = 0;
  unsigned fBinary : 1 = 0;
  unsigned fRtsDisable : 1 = 0;
  unsigned fParity : 1 = 0;
  unsigned fOutxCtsFlow : 1 = 0;
  unsigned fOutxDsrFlow : 1 = 0;
  unsigned fDummy : 2 = 0;
  unsigned fDtrDisable : 1 = 0;
  unsigned fOutX : 1 = 0;
  unsigned fInX : 1 = 0;
  unsigned fPeChar : 1 = 0;
  unsigned fNull : 1 = 0;
  unsigned fChEvt : 1 = 0;
  unsigned fDtrflow : 1 = 0;
  unsigned fRtsflow : 1 = 0;
  unsigned fDummy2 : 1 = 0;
  char XonChar = 0;
  char XoffChar = 0;
  UINT XonLim = 0;
  UINT XoffLim = 0;
  char PeChar = 0;
  char EofChar = 0;
  char EvtChar = 0;
  UINT TxDelay = 0;
};

struct COMSTAT {
  BYTE status = 0;
  UINT cbInQue = 0;
  UINT cbOutQue = 0;
};

/// The port's identifier (0 or above), or a negative IE_ error.
int OpenComm(const char* device, UINT in_queue, UINT out_queue);
/// Fills the block from a text such as "COM2:9600,n,8,1"; 0 on success.
int BuildCommDCB(const char* definition, DCB* dcb);
int SetCommState(const DCB* dcb);
/// 0 on success, negative on failure.
LONG EscapeCommFunction(int id, int function);
/// The address of the driver's event word for the port; the byte 35 bytes beyond it is the
/// driver's copy of the modem status register. Null when the port is not open.
UINT* SetCommEventMask(int id, UINT mask);
/// The events (of `mask`) that occurred since the last call; they are cleared.
UINT GetCommEventMask(int id, int mask);
/// Clears the port's error state and returns the error word; `stat` may be null.
int GetCommError(int id, COMSTAT* stat);
int CloseComm(int id);

// ---- Program entry --------------------------------------------------------------------------

/// The entry of a Windows program; the platform starts it with these four arguments.
using WinMainProc = int (*)(HINSTANCE, HINSTANCE, char*, int);
