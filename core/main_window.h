// The monitor's application, its one main window and the About dialog.
#pragma once

#include "platform/owl.h"

class TMonitorApp : public TApplication {
 public:
  TMonitorApp(const char* name, HINSTANCE instance, HINSTANCE prev_instance, char* cmd_line,
              int cmd_show)
      : TApplication(name, instance, prev_instance, cmd_line, cmd_show) {}
  void InitMainWindow() override;
};

class TMainWindow : public TWindow {
 public:
  TMainWindow(TWindowsObject* parent, const char* title);
  ~TMainWindow() override;
  BOOL CanClose() override;
  void GetWindowClass(WNDCLASS& wc) override;
  const char* GetClassName() override;
  void SetupWindow() override;
  void Paint(HDC dc, PAINTSTRUCT& ps) override;
  virtual void check_power();
  virtual void scan_fax();
  virtual void update_light();
  /// The shutdown has begun: the window is shown, its caption says how to abort it.
  void show_shutdown_warning();

  /// The one window-enumeration callback (core/top_windows.h): 0 detects the fax program's
  /// state, 157 asks each window to close, 263 terminates each window's task. Always non-zero.
  static BOOL next_top_window(HWND window, LPARAM mode);

  void CMAbout(RTMessage msg);
  void WMLButtonDown(RTMessage msg);
  void WMSize(RTMessage msg) override;
  void WMTimer(RTMessage msg);

  const Response* ResponseTable() const override;

 private:
  void hide_instead_of_icon();
};

class TAboutDialog : public TDialog {
 public:
  TAboutDialog(TWindowsObject* parent, const char* resource_name)
      : TDialog(parent, resource_name) {}
  void OkButton(RTMessage msg);
  const Response* ResponseTable() const override;
};

constexpr UINT kTimerId = 50;
