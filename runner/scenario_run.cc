// Running a scenario on the simulated PC: set-up, start, timeline, end, then the outputs.
#include "runner/scenario_run.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "dospower/torvi.h"
#include "log/log_file.h"
#include "monitor/monitor.h"
#include "platform/sim/sim_pc.h"
#include "power/shutdown.h"
#include "resources/vantrel_resources.h"
#include "runner/scenario.h"
#include "runner/svg_timeline.h"
#include "runner/trace_recorder.h"

namespace runner {

sim::Programs vantrel_programs() {
  sim::Programs programs;
  programs.vantrel = &WinMain;
  programs.vantrel_resources = vantrel_resources();
  programs.torvi = &torvi_main;
  programs.torvi_name = kTorviName;
  programs.log_name = kLogFileName;
  return programs;
}

namespace {

namespace fs = std::filesystem;

const char kIniPath[] = "C:\\WINDOWS\\VANTREL.INI";

/// Drive C:'s host folder for one run: the one asked for, or a fresh one removed at the end.
class DiskFolder {
 public:
  explicit DiskFolder(const std::string& wanted) : path_(wanted) {
    if (!path_.empty()) {
      // The drive must be a folder of its own; a file or device named here is refused.
      std::error_code ec;
      fs::create_directories(path_, ec);
      if (!fs::is_directory(path_, ec))
        path_.clear();
      return;
    }
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "vantrel-sim-XXXXXX").string();
    if (ec)
      pattern = "/tmp/vantrel-sim-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
      temporary_ = true;
    }
  }
  ~DiskFolder() {
    std::error_code ec;
    if (temporary_)
      fs::remove_all(path_, ec);
  }
  DiskFolder(const DiskFolder&) = delete;
  DiskFolder& operator=(const DiskFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool temporary_ = false;
};

std::string where(const std::string& file_name, const Statement& s) {
  return file_name + ":" + std::to_string(s.line) + ": ";
}

/// The set-up statements that are not disk changes; true when the PC took it.
bool apply_setting(sim::SimPC& pc, const Statement& s) {
  switch (s.verb) {
    case Verb::Clock:
      pc.set_clock(s.clock[0], s.clock[1], s.clock[2], s.clock[3], s.clock[4], s.clock[5]);
      return true;
    case Verb::Cwd:
      return pc.set_cwd(s.name);
    case Verb::Port:
      pc.set_port(static_cast<int>(s.number),
                  s.on ? sim::PortAvailability::Busy : sim::PortAvailability::Absent);
      return true;
    case Verb::TimerFail:
      pc.fail_set_timer(static_cast<int>(s.number));
      return true;
    case Verb::KillTimerFail:
      pc.fail_kill_timer(static_cast<int>(s.number));
      return true;
    case Verb::PlacementFail:
      pc.fail_placement(s.text == "get" ? sim::SimPC::PlacementCall::Get
                                        : sim::SimPC::PlacementCall::Set);
      return true;
    case Verb::Program:
      pc.declare_program(s.name, static_cast<int>(s.number));
      return true;
    case Verb::ExitWindows:
      pc.set_exit_windows_ok(s.on);
      return true;
    case Verb::Metrics:
      pc.set_metrics(s.metrics);
      return true;
    default:
      return false;
  }
}

/// A statement that may also be a timeline action; `error` says why the PC refused it.
bool apply_action(sim::SimPC& pc, TraceRecorder& recorder, const Statement& s, std::string* error) {
  switch (s.verb) {
    case Verb::Window:
      return pc.add_window(s.window, error);
    case Verb::File:
      return pc.write_file(s.name, s.text);
    case Verb::Append:
      return pc.append_file(s.name, s.text);
    case Verb::Dir:
      return pc.make_dir(s.name);
    case Verb::Attrib:
      return pc.set_attrib(s.name, s.text);
    case Verb::Delete:
      return pc.delete_file(s.name);
    case Verb::Size:
      return pc.set_size(s.name, s.number);
    case Verb::Disk:
      pc.set_disk_room(s.number);
      return true;
    case Verb::Unreadable:
      if (pc.make_unopenable(s.name))
        return true;
      *error = "there is no file " + s.name;
      return false;
    case Verb::Folder:
      return pc.replace_by_folder(s.name);
    case Verb::Text:
      return pc.set_window_text(s.name, s.text);
    case Verb::Destroy:
      return pc.destroy_window(s.name);
    case Verb::Menu:
      return pc.set_window_menu(s.name, s.text);
    case Verb::Cts:
      pc.set_cts(s.on);
      recorder.note_cts(pc.now(), pc.cts());
      return true;
    case Verb::Mains:
      pc.set_mains(s.on);
      recorder.note_cts(pc.now(), pc.cts());
      return true;
    case Verb::UserClose:
      pc.user_close();
      return true;
    case Verb::UserMinimize:
      pc.user_minimize();
      return true;
    case Verb::UserRestore:
      pc.user_restore();
      return true;
    case Verb::UserMaximize:
      pc.user_maximize();
      return true;
    case Verb::UserAbout:
      pc.user_about();
      return true;
    case Verb::UserOk:
      if (pc.user_ok())
        return true;
      *error = "no box or dialog is up";
      return false;
    case Verb::UserResize:
      pc.user_resize(static_cast<int>(s.number), static_cast<int>(s.number2));
      return true;
    case Verb::UserScroll:
      pc.user_scroll(static_cast<int>(s.number));
      return true;
    case Verb::EndSession:
      pc.user_endsession();
      return true;
    default:
      return apply_setting(pc, s);
  }
}

/// The [vantrel] section that the `ini` statements make, or nothing when there are none.
std::string ini_text(const Scenario& scenario) {
  std::string text;
  for (const Statement& s : scenario.setup) {
    if (s.verb == Verb::Ini)
      text += s.name + "=" + s.text + "\r\n";
  }
  return text.empty() ? text : "[vantrel]\r\n" + text;
}

/// The disk faults of the set-up come after its files, the INI included, so that they can
/// act on them.
bool is_fault(const Statement& s) {
  return s.verb == Verb::Disk || s.verb == Verb::Unreadable || s.verb == Verb::Folder;
}

/// Applies the set-up; false with the errors added when the PC refuses a statement.
bool set_up(sim::SimPC& pc, TraceRecorder& recorder, const Scenario& scenario,
            const std::string& file_name, RunResult* result) {
  auto apply = [&](const Statement& s) {
    std::string error;
    if (!apply_action(pc, recorder, s, &error)) {
      result->errors.push_back(where(file_name, s) +
                               (error.empty() ? "the simulated PC refused this" : error));
    }
  };
  for (const Statement& s : scenario.setup) {
    if (s.verb != Verb::Ini && !is_fault(s))
      apply(s);
  }
  // The working directory is looked at once every set-up statement has made its folders.
  for (const Statement& s : scenario.setup) {
    std::error_code ec;
    if (s.verb == Verb::Cwd && !std::filesystem::is_directory(pc.host_path(s.name), ec))
      result->errors.push_back(where(file_name, s) + "no folder " + s.name +
                               " on the simulated disk");
  }
  std::string ini = ini_text(scenario);
  if (!ini.empty() && !pc.write_file(kIniPath, ini))
    result->errors.push_back(file_name + ":" + std::to_string(scenario.start_line) +
                             ": cannot write " + kIniPath);
  for (const Statement& s : scenario.setup) {
    if (is_fault(s))
      apply(s);
  }
  return result->errors.empty();
}

void schedule_timeline(sim::SimPC& pc, TraceRecorder& recorder, const Scenario& scenario,
                       const std::string& file_name, RunResult* result) {
  for (const Statement& s : scenario.timeline) {
    pc.at(s.time, [&pc, &recorder, s, file_name, result] {
      std::string error;
      if (!apply_action(pc, recorder, s, &error))
        result->warnings.push_back(where(file_name, s) + "warning: at " + std::to_string(pc.now()) +
                                   " ms: " + (error.empty() ? "not done" : error));
    });
  }
}

bool write_svg(const std::string& path, const std::string& svg) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << svg;
  out.close();
  return !out.fail();
}

void run_on_pc(const Scenario& scenario, const std::string& folder, const std::string& file_name,
               const RunOptions& options, TraceRecorder& recorder, RunResult* result) {
  sim::SimPC pc(folder, vantrel_programs());
  pc.set_trace(&recorder);
  if (options.screen)
    recorder.keep_screen_with([&pc] { return pc.screen(); });
  if (!set_up(pc, recorder, scenario, file_name, result)) {
    result->exit_status = 2;
    return;
  }
  if (scenario.start_torvi) {
    pc.start_torvi(scenario.torvi_args);
  } else {
    pc.start_windows();
  }
  schedule_timeline(pc, recorder, scenario, file_name, result);
  // Ending the run unwinds the programs and their windows go, so the log window is read at
  // the end time, after every action of that time.
  std::vector<std::string> screen_at_end;
  if (options.screen && scenario.end)
    pc.at(*scenario.end, [&pc, &screen_at_end] { screen_at_end = pc.screen(); });
  result->end_time = pc.run(scenario.end ? *scenario.end : -1);
  if (options.screen) {
    result->screen = screen_at_end.empty() ? pc.screen() : screen_at_end;
    if (result->screen.empty() && !recorder.kept_screen().empty()) {
      result->last_screen = recorder.kept_screen();
      result->last_screen_time = recorder.kept_screen_time();
    }
  }
  pc.set_trace(nullptr);
  recorder.keep_screen_with(nullptr);
}

}  // namespace

RunResult run_scenario(const std::string& text, const std::string& file_name,
                       const RunOptions& options) {
  RunResult result;
  Scenario scenario = parse_scenario(text, file_name, &result.errors);
  if (!result.errors.empty()) {
    result.exit_status = 2;
    return result;
  }
  DiskFolder disk(options.disk_dir);
  if (disk.path().empty()) {
    result.errors.push_back(options.disk_dir.empty()
                                ? file_name + ": cannot make a temporary folder for drive C:"
                                : file_name + ": cannot use " + options.disk_dir +
                                      " as drive C: (not a folder, or it cannot be made)");
    result.exit_status = 2;
    return result;
  }
  result.disk_folder = disk.path();
  TraceRecorder recorder(options.trace_all, options.echo, options.echo_flush);
  recorder.keep(options.keep_trace, !options.svg_file.empty());
  try {
    run_on_pc(scenario, disk.path(), file_name, options, recorder, &result);
  } catch (const std::exception& e) {
    result.errors.push_back(file_name + ": the simulated PC failed: " + e.what());
    result.exit_status = 1;
  }
  result.trace = recorder.lines();
  if (result.exit_status == 0 && !options.svg_file.empty() &&
      !write_svg(options.svg_file, render_timeline(recorder.timeline(), result.end_time))) {
    result.errors.push_back(file_name + ": cannot write the picture " + options.svg_file);
    result.exit_status = 2;
  }
  return result;
}

}  // namespace runner
