// The one record of every value that more than one part of the monitor reads or writes.
#pragma once

#include <cstdint>

#include "platform/dos.h"

class TMainWindow;

constexpr int kTextSize = 132;  ///< settings values, paths and messages: at most 131 characters

/// The log file's stream and its state: none (never opened), open, or closed (each message is
/// written straight to the file and the next flush reopens it: after the stop, and after a
/// flush that could not reopen the file).
struct LogFile {
  enum class State { None, Open, Closed };
  State state = State::None;
  dos::FILE* stream = nullptr;
};

struct MonitorState {
  // Settings values.
  int16_t unread_messages = 0;
  int16_t port_number = 3;
  uint16_t port_base = 0x3E8;
  int16_t verbose = 0;
  int16_t windows_io = 0;
  char work_directory[kTextSize] = {};
  int16_t message_function = 0;
  int16_t ups_function = 0;
  int16_t shutdown_seconds = 300;
  char ups_program[kTextSize] = {};
  char ups_program_args[kTextSize] = {};
  char ups_program_device[kTextSize] = {};
  char inbox_path[kTextSize] = {};
  int16_t inbox_min = 0;
  char upload_dir[kTextSize] = {};
  char upload_ignore[kTextSize] = {};

  // The serial driver's port.
  int16_t comm_id = -1;

  // Fax program, messages and light.
  int16_t startup_blink = 0;
  int16_t fax_busy = 0;
  int16_t messages_waiting = 0;
  int16_t receive_manager_up = 0;
  int16_t receive_manager_idle = 0;
  int32_t inbox_size = 0;
  int16_t upload_count = 0;
  int16_t upload_reported = 1;
  int16_t light_red = 0;

  // Power watch.
  int16_t first_sample = 1;
  int16_t fail_samples = 0;
  int16_t battery_seconds = 0;
  int16_t restore_samples = 0;
  int16_t shutdown_stage = 0;
  uint16_t shutdown_instance = 0;

  // Log, window and view metrics.
  LogFile log_file;
  TMainWindow* main_window = nullptr;
  int16_t char_width = 8;
  int16_t line_height = 15;
  int16_t frame_height = 58;

  // Timer scheduler.
  int16_t cycle_period = 0;
  int16_t cycle_credit = 0;
  int16_t power_countdown = 0;
  int16_t scan_countdown = 0;
};

/// Copies `text` into a text field, cut to its 131 characters.
void copy_text(char (&field)[kTextSize], const char* text);

/// Lowers the four flags that a scan of the windows raises: fax_busy, messages_waiting,
/// receive_manager_up and receive_manager_idle.
void clear_scan_flags(MonitorState& s);
