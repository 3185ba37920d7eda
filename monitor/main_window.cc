// The application, its main window (the log view's frame and the owner of the timer) and the
// About dialog.
#include "core/main_window.h"

#include <cstdio>

#include "core/program.h"
#include "log/log_file.h"
#include "log/log_view.h"
#include "log/messages.h"
#include "log/timestamp.h"
#include "monitor/monitor.h"
#include "platform/dos.h"
#include "resources/vantrel_resources.h"

namespace {

constexpr int kViewColumns = 100;
constexpr int kViewLines = 500;
constexpr UINT kPlacementLength = 22;  // the placement record's size, which both calls check

void log_startup_banner() {
  char stamp[kTimestampSize];
  log_entry(message::kStartBanner, timestamp_text(stamp));
}

void show_fatal_error() {
  MessageBox(0, program().error_text, "Fatal Error", MB_OK | MB_TASKMODAL);
}

}  // namespace

void TMonitorApp::InitMainWindow() {
  auto* window = new TMainWindow(nullptr, Name);
  MainWindow = window;
  state().main_window = window;
}

TMainWindow::TMainWindow(TWindowsObject* parent, const char* title) : TWindow(parent, title) {
  AssignMenu("Vantrel");
  Attr.Style |= WS_HSCROLL | WS_VSCROLL;
  const MonitorState& s = state();
  Scroller = new TScroller(this, s.char_width, s.line_height, kViewColumns, kViewLines);
}

TMainWindow::~TMainWindow() {
  // The state outlives the window; no part may reach a window that is gone.
  if (state().main_window == this)
    state().main_window = nullptr;
}

BOOL TMainWindow::CanClose() {
  stop_monitor();
  return TRUE;
}

void TMainWindow::GetWindowClass(WNDCLASS& wc) {
  TWindow::GetWindowClass(wc);
  wc.hIcon = LoadIcon(wc.hInstance, "VANTREL");
}

const char* TMainWindow::GetClassName() {
  return "MainWindow";
}

void TMainWindow::SetupWindow() {
  TWindow::SetupWindow();
  MonitorState& s = state();
  HDC dc = GetDC(HWindow);
  DWORD extent = GetTextExtent(dc, "A", 1);
  ReleaseDC(HWindow, dc);
  s.char_width = static_cast<int16_t>(LOWORD(extent));
  s.line_height = static_cast<int16_t>(HIWORD(extent));
  s.frame_height =
      static_cast<int16_t>(GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU));
  Scroller->SetUnits(s.char_width, s.line_height);
  if (start_monitor() < 0) {
    show_fatal_error();
    CloseWindow();
    dos::exit(0);
  }
  log_startup_banner();
}

void TMainWindow::CMAbout(RTMessage) {
  GetApplicationObject()->ExecDialog(new TAboutDialog(this, "ABOUT"));
}

// The click has no meaning here; answering it keeps the library's own response from running.
void TMainWindow::WMLButtonDown(RTMessage) {}

void TMainWindow::WMSize(RTMessage msg) {
  TWindow::WMSize(msg);
  if (msg.WParam == SIZE_RESTORED || msg.WParam == SIZE_MAXIMIZED) {
    scroll_to_end();
  } else if (msg.WParam == SIZE_MINIMIZED) {
    hide_instead_of_icon();
  }
}

// A minimized monitor leaves no icon on the screen: it is hidden, its icon place moved to the
// screen's bottom-right corner.
void TMainWindow::hide_instead_of_icon() {
  WINDOWPLACEMENT placement;
  placement.length = kPlacementLength;
  bool placed = false;
  if (GetWindowPlacement(HWindow, &placement)) {
    placement.flags = WPF_SETMINPOSITION;
    placement.ptMinPosition.x = GetSystemMetrics(SM_CXSCREEN);
    placement.ptMinPosition.y = GetSystemMetrics(SM_CYSCREEN);
    placement.showCmd = SW_HIDE;
    placed = SetWindowPlacement(HWindow, &placement) != 0;
  }
  if (!placed)
    ShowWindow(HWindow, SW_HIDE);
}

const TWindowsObject::Response* TMainWindow::ResponseTable() const {
  static const Response table[] = {
      {WM_COMMAND, CM_ABOUT, static_cast<ResponseFn>(&TMainWindow::CMAbout)},
      {WM_LBUTTONDOWN, 0, static_cast<ResponseFn>(&TMainWindow::WMLButtonDown)},
      {WM_SIZE, 0, static_cast<ResponseFn>(&TMainWindow::WMSize)},
      {WM_TIMER, 0, static_cast<ResponseFn>(&TMainWindow::WMTimer)},
      {0, 0, nullptr},
  };
  return table;
}

// Only a click (notification code 0) closes the box; other notifications of the button do not.
void TAboutDialog::OkButton(RTMessage msg) {
  if (HIWORD(msg.LParam) == 0)
    TDialog::Ok(msg);
}

const TWindowsObject::Response* TAboutDialog::ResponseTable() const {
  static const Response table[] = {
      {WM_COMMAND, IDOK, static_cast<ResponseFn>(&TAboutDialog::OkButton)},
      {0, 0, nullptr},
  };
  return table;
}
