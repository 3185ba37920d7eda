// Placeholder: the application and main window (being built).
#include "monitor/main_window.h"

void TMonitorApp::InitMainWindow() {}
TMainWindow::TMainWindow(TWindowsObject* parent, const char* title) : TWindow(parent, title) {}
TMainWindow::~TMainWindow() = default;
BOOL TMainWindow::CanClose() { return TRUE; }
void TMainWindow::GetWindowClass(WNDCLASS& wc) { TWindow::GetWindowClass(wc); }
const char* TMainWindow::GetClassName() { return "MainWindow"; }
void TMainWindow::SetupWindow() {}
void TMainWindow::CMAbout(RTMessage) {}
void TMainWindow::WMLButtonDown(RTMessage) {}
void TMainWindow::WMSize(RTMessage msg) { TWindow::WMSize(msg); }
const TWindowsObject::Response* TMainWindow::ResponseTable() const { return nullptr; }
void TAboutDialog::OkButton(RTMessage) {}
const TWindowsObject::Response* TAboutDialog::ResponseTable() const { return nullptr; }
