// A fresh simulated PC running a tiny Windows program of the test's own: one main window whose
// messages are recorded, with the test's hooks at start and at each message.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/sim_pc.h"
#include "platform/win.h"
#include "tests/support/temp_folder.h"
#include "tests/support/trace_recorder.h"

namespace sim_test {

using Event = support::TraceEvent;

struct Message {
  sim::Millis time = 0;
  UINT message = 0;
  WPARAM wp = 0;
  LPARAM lp = 0;
};

using Recorder = support::TraceRecorder;

/// What the test program does: `start` runs once the main window exists, before the message
/// loop; `on_message` sees every message of the main window first and may answer it.
struct Script {
  std::function<void(HWND)> start;
  std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> on_message;
  DWORD style = WS_OVERLAPPEDWINDOW;
  bool show = true;
};

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::make_unique<support::TempFolder>();
    ASSERT_FALSE(folder_->path().empty());
    running_ = this;
    make_pc(sim::Programs{&TestWinMain, nullptr, nullptr});
  }
  void TearDown() override {
    pc_.reset();
    running_ = nullptr;
    folder_.reset();
  }

  void make_pc(const sim::Programs& programs) {
    pc_.reset();
    pc_ = std::make_unique<sim::SimPC>(folder_->path(), programs);
    pc_->set_trace(&trace_);
  }

  /// Boots Windows, which runs the test program, until `end`.
  sim::Millis boot_and_run(sim::Millis end) {
    pc_->start_windows();
    return pc_->run(end);
  }

  std::vector<sim::Millis> times_of(std::string_view text) const {
    std::vector<sim::Millis> times;
    for (const Event& e : trace_.events)
      if (e.text == text)
        times.push_back(e.time);
    return times;
  }
  std::vector<std::string> texts_with(std::string_view prefix) const {
    std::vector<std::string> texts;
    for (const Event& e : trace_.events)
      if (e.text.rfind(prefix, 0) == 0)
        texts.push_back(e.text);
    return texts;
  }
  std::vector<Message> messages_of(UINT message) const {
    std::vector<Message> found;
    for (const Message& m : messages_)
      if (m.message == message)
        found.push_back(m);
    return found;
  }
  std::string trace_text() const {
    std::string all;
    for (const Event& e : trace_.events)
      all += std::to_string(e.time) + " " + e.text + (e.detail ? " (detail)\n" : "\n");
    return all;
  }

  static LRESULT TestWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    SimTest* t = running_;
    if (t)
      t->messages_.push_back({sim::current().now(), msg, wp, lp});
    LRESULT result = 0;
    if (t && t->script_.on_message && t->script_.on_message(hwnd, msg, wp, lp, &result))
      return result;
    if (msg == WM_DESTROY) {
      PostQuitMessage(7);
      return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
  }

  static int TestWinMain(HINSTANCE instance, HINSTANCE, char*, int show) {
    SimTest* t = running_;
    WNDCLASS wc;
    wc.lpfnWndProc = TestWndProc;
    wc.hInstance = instance;
    wc.lpszClassName = "SimTestWindow";
    RegisterClass(&wc);
    HWND hwnd = CreateWindow("SimTestWindow", "Test", t->script_.style, CW_USEDEFAULT, 0,
                             CW_USEDEFAULT, 0, 0, 0, instance, nullptr);
    if (!hwnd)
      return 1;
    t->main_ = hwnd;
    if (t->script_.show)
      ShowWindow(hwnd, show);
    if (t->script_.start)
      t->script_.start(hwnd);
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    return msg.wParam;
  }

  inline static SimTest* running_ = nullptr;
  std::unique_ptr<support::TempFolder> folder_;  ///< fresh at each SetUp
  Recorder trace_;
  std::unique_ptr<sim::SimPC> pc_;
  Script script_;
  HWND main_ = 0;
  std::vector<Message> messages_;
};

}  // namespace sim_test
