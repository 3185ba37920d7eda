// A scenario file taken apart: the set-up, the start, the timeline and the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/sim_pc.h"

namespace runner {

/// Which statement a line is. Its word, where it may stand, how it is read and what it does
/// are its row of the statement table (runner/scenario_statements.h).
enum class Verb {
  Clock,
  Cwd,
  Ini,
  Port,
  TimerFail,
  KillTimerFail,
  PlacementFail,
  Program,
  ExitWindows,
  Metrics,
  Window,
  File,
  Dir,
  Attrib,
  Disk,        ///< number: bytes the programs may still write, 0 full, -1 no limit
  Unreadable,  ///< name: the file that can no longer be opened
  Folder,      ///< name: the file that an empty folder replaces
  Outside,     ///< name: the folder that may change from outside the simulated PC
  Cts,
  Mains,
  Follow,  ///< name: UPS@HOST
  Ups,     ///< text: the followed server's ups.status; on: false for `ups gone`, with no text
  Text,
  Destroy,
  Menu,
  Append,
  Delete,
  Size,
  UserClose,
  UserMinimize,
  UserRestore,
  UserMaximize,
  UserAbout,
  UserOk,
  UserResize,
  UserScroll,
  EndSession,
};

struct StatementKind;

struct Statement {
  int line = 0;
  Verb verb = Verb::Clock;
  const StatementKind* kind = nullptr;  ///< its row of the statement table
  int64_t time = 0;                     ///< for timeline actions: when it runs (ms)
  std::string name;                     ///< a path, a window id, a program name or an ini key
  std::string text;     ///< file bytes, window text, menu item, ini value, attribute, get|set
  int64_t number = 0;   ///< a count, a size, a code, a port number; the width for resize
  int64_t number2 = 0;  ///< the height for resize
  bool on = false;      ///< cts on, mains on, exitwindows ok, port busy
  int clock[6] = {};    ///< year, month, day, hour, minute, second
  sim::WindowSpec window;
  sim::Metrics metrics;
};

struct Scenario {
  std::vector<Statement> setup;  ///< before start, in file order
  bool start_torvi = false;      ///< `start torvi "ARGS"` instead of Windows
  std::string torvi_args;
  int start_line = 0;
  std::vector<Statement> timeline;  ///< `at` statements, in file order
  std::optional<int64_t> end;       ///< `end TIME`
};

/// Parses and checks a whole scenario. On failure `errors` holds "FILE:LINE: message" lines
/// (the first error of each bad line) and the result is not to be run.
Scenario parse_scenario(const std::string& text, const std::string& file_name,
                        std::vector<std::string>* errors);

}  // namespace runner
