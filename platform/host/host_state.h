// The host's one state object: its window classes, windows, queue, timers, device contexts and
// menus, shared by its USER, GDI and resource services.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/host_window.h"
#include "platform/resources.h"
#include "platform/win.h"
#include "platform/windowing/menu_table.h"

namespace host {

using Clock = std::chrono::steady_clock;

struct WindowClass {
  WNDCLASS wc;
  std::string name;
  std::string menu_name;
};

struct Timer {
  HWND hwnd = 0;
  UINT id = 0;
  UINT period_ms = 0;
  TIMERPROC proc = nullptr;
  Clock::time_point due;
};

struct DeviceContext {
  HWND hwnd = 0;
  COLORREF text = 0x000000;
  COLORREF background = 0xFFFFFF;
  int org_x = 0;
  int org_y = 0;
};

/// The rows of text in a client area; a row holds one character a cell of the fixed-pitch font.
/// A row is kept under its top y in pixels less `shift`, so that moving the whole area up or
/// down is one addition, however many rows it shows.
struct TextRows {
  int shift = 0;
  std::map<int, std::string> rows;
};

struct State {
  // ---- USER (host_user.cc) ----
  std::vector<WindowClass> classes;
  std::map<HWND, std::unique_ptr<Window>> windows;
  std::vector<HWND> creation_order;
  HWND next_handle = 0x100;
  std::deque<MSG> queue;
  bool quit_pending = false;
  int quit_status = 0;
  std::vector<Timer> timers;
  UINT next_timer_id = 1;
  int timer_speed = 1;
  Clock::time_point started = Clock::now();
  // ---- GDI (host_gdi.cc) ----
  std::map<HDC, DeviceContext> contexts;
  HDC next_dc = 0x40;
  std::map<HWND, TextRows> shown_text;
  // ---- Menus and icons (host_resources.cc) ----
  windowing::MenuTable menus{0x301, 0x10000 - 0x301};  ///< handles from 0x301
  std::vector<const res::Icon*> icons;
};

/// The one state of this process's host.
State& state();

}  // namespace host
