// The shutdown sequencer: the shutdown program, the other applications closed and then
// terminated, and Windows left for TORVI, which switches the supply off.
#include "power/shutdown.h"

#include <cstdio>
#include <cstring>

#include "core/main_window.h"
#include "core/program.h"
#include "core/top_windows.h"
#include "lines/line_driver.h"
#include "log/log_file.h"
#include "log/messages.h"
#include "log/timestamp.h"
#include "monitor/monitor.h"
#include "platform/owl.h"

namespace {

constexpr const char* kPromptTitle = "MS-DOS Prompt";
/// Room for the longest Directory value, a backslash and the file name: the path of TORVI is
/// never cut, since a cut path could name a different program.
constexpr int kTorviPathSize = kTextSize + 1 + 9;
constexpr int kTorviArgsSize = kTextSize;

/// The monitor's other windows (its About box) belong to its own task: terminating that task
/// would end the shutdown before Windows is left and the supply switched off.
bool is_own_task(HTASK task) {
  HWND main = main_window_handle();
  return main != 0 && task == GetWindowTask(main);
}

void run_shutdown_program(MonitorState& s) {
  if (s.messages_waiting != 0)
    s.unread_messages = 1;
  char when[kTimestampSize];
  log_entry(message::kShutdownProgram, s.ups_program, s.ups_program_args, timestamp_text(when));
  s.shutdown_instance = ShellExecute(main_window_handle(), "open", s.ups_program,
                                     s.ups_program_args, s.ups_program_device, SW_HIDE);
  if (s.shutdown_instance < 32)
    log_entry(message::kExecuteFailed, s.ups_program);
  program().shutdown_program_waits = 0;
  s.shutdown_stage = 2;
}

/// The user's shutdown program may be saving data, so its windows are left alone while it
/// runs; but only for a while, since the battery is running down.
bool waiting_for_shutdown_program(const MonitorState& s) {
  int16_t& waits = program().shutdown_program_waits;
  if (waits >= kMostShutdownProgramWaits)
    return false;
  if (IsWindow(s.shutdown_instance) == 0)
    return false;
  ++waits;
  return true;
}

/// A window that is found again after its termination, or that has no task, would be found for
/// ever: the loop ends there, and the close request and stage 3 still reach it.
void end_dos_prompts(MonitorState& s) {
  HWND last = 0;
  for (int closed = 0; closed < kMostPromptsClosed; ++closed) {
    HWND prompt = FindWindow(nullptr, kPromptTitle);
    s.shutdown_instance = prompt;
    if (prompt == 0 || prompt == last)
      break;
    log_entry(message::kClosingPrompt);
    HTASK task = GetWindowTask(prompt);
    s.shutdown_instance = task;
    if (task == 0)
      break;
    TerminateApp(task, NO_UAE_BOX);
    last = prompt;
  }
  s.shutdown_instance = 0;
}

void close_applications(MonitorState& s) {
  if (waiting_for_shutdown_program(s))
    return;
  end_dos_prompts(s);
  enumerate_top_windows(kClosingMode);
  s.shutdown_stage = 3;
}

void terminate_applications(MonitorState& s) {
  log_entry(message::kTerminatingAll);
  enumerate_top_windows(kTerminatingMode);
  log_entry(message::kLeaving);
  stop_monitor();
  s.shutdown_stage = 4;
}

/// False when the path would not fit (it always does with the buffer's size).
bool compose_torvi_path(const char* directory, char (&path)[kTorviPathSize]) {
  std::size_t length = strnlen(directory, kTextSize - 1);
  bool needs_separator = length == 0 || directory[length - 1] != '\\';
  int written = std::snprintf(path, sizeof path, "%.*s%s%s", static_cast<int>(length), directory,
                              needs_separator ? "\\" : "", kTorviName);
  return written > 0 && written < static_cast<int>(sizeof path);
}

void leave_windows(MonitorState& s) {
  char args[kTorviArgsSize];
  std::snprintf(args, sizeof args, "COM%d OFF", s.port_number);
  char path[kTorviPathSize];
  if (compose_torvi_path(s.work_directory, path))
    ExitWindowsExec(path, args);
  // Windows did not end: the supply is told to switch off now.
  set_dtr();
  s.shutdown_stage = 5;
}

}  // namespace

void run_shutdown_stage() {
  MonitorState& s = state();
  switch (s.shutdown_stage) {
    case 1:
      run_shutdown_program(s);
      break;
    case 2:
      close_applications(s);
      break;
    case 3:
      terminate_applications(s);
      break;
    case 4:
      leave_windows(s);
      break;
    default:
      break;
  }
}

void close_top_window(HWND window, const char* title) {
  if (window == main_window_handle())
    return;
  log_entry(message::kClosingWindow, title);
  PostMessage(window, WM_CLOSE, 0, 0);
}

void terminate_top_window(HWND window, const char* title) {
  if (window == main_window_handle())
    return;
  HTASK task = GetWindowTask(window);
  if (task == 0 || is_own_task(task))
    return;
  log_entry(message::kTerminatingApp, title);
  TerminateApp(task, NO_UAE_BOX);
}
