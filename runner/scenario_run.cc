// Running a scenario on the simulated PC: set-up, start, timeline, end, then the outputs.
#include "runner/scenario_run.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "dospower/torvi.h"
#include "log/log_file.h"
#include "monitor/monitor.h"
#include "platform/sim/sim_pc.h"
#include "power/shutdown.h"
#include "resources/vantrel_resources.h"
#include "runner/scenario.h"
#include "runner/scenario_follow.h"
#include "runner/scenario_statements.h"
#include "runner/svg_timeline.h"
#include "runner/trace_recorder.h"

namespace runner {

// Runs a scenario on a simulated PC and gathers its trace, log window rows, messages and optional
// picture in a RunResult. run_scenario parses the text and hands it to run_parsed, which provides
// drive C:'s folder and the recorder; run_on_pc then sets up the PC, starts it, schedules the
// timeline and runs it. A refused set-up statement is an error and stops the run before the start,
// while a refused timeline action only adds a warning.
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
  // An empty path() afterwards means failure, whether the wanted folder was refused or no
  // temporary one could be made; run_parsed tests for it before going on.
  explicit DiskFolder(const std::string& wanted) : path_(wanted) {
    if (!path_.empty()) {
      // The drive must be a folder of its own; a file or device named here is refused.
      if (!sim::make_host_folder(path_))
        path_.clear();
      return;
    }
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "vantrel-sim-XXXXXX").string();
    if (ec)
      pattern = "/tmp/vantrel-sim-XXXXXX";
    // mkdtemp writes the real name over the X's in place, so `pattern` is the folder's path
    // afterwards.
    if (mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
      temporary_ = true;
    }
  }
  ~DiskFolder() {
    std::error_code ec;
    // Only a folder made here is removed; one the caller named stays with its files.
    if (temporary_)
      fs::remove_all(path_, ec);
  }
  // A copy would remove the same temporary folder while the other object still uses it.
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

/// Does `s` on the PC as its row of the statement table says; `error` says why the PC refused.
bool apply(sim::SimPC& pc, TraceRecorder& recorder, const Statement& s, std::string* error) {
  return s.kind->apply(pc, recorder, s, error);
}

/// The [vantrel] section that the `ini` statements make, or nothing when there are none.
std::string ini_text(const Scenario& scenario) {
  std::string text;
  for (const Statement& s : scenario.setup) {
    if (s.kind->setup == SetupStep::IniLine)
      text += s.name + "=" + s.text + "\r\n";
  }
  // The section line is added only when there is something under it: name A with text 1 gives
  // "[vantrel]", then "A=1", each ended by CR LF. An empty result makes set_up write no file.
  return text.empty() ? text : "[vantrel]\r\n" + text;
}

/// Applies the set-up; false with the errors added when the PC refuses a statement.
bool set_up(sim::SimPC& pc, TraceRecorder& recorder, const Scenario& scenario,
            const std::string& file_name, RunResult* result) {
  // Goes through the whole set-up for one step and carries on after a refusal, so that one run
  // reports every refused statement of that step.
  auto apply_step = [&](SetupStep step) {
    for (const Statement& s : scenario.setup) {
      std::string error;
      if (s.kind->setup == step && !apply(pc, recorder, s, &error))
        result->errors.push_back(where(file_name, s) +
                                 (error.empty() ? "the simulated PC refused this" : error));
    }
  };
  apply_step(SetupStep::InOrder);
  // The working directory is looked at once every set-up statement has made its folders.
  for (const Statement& s : scenario.setup) {
    std::error_code ec;
    if (s.verb == Verb::Cwd && !std::filesystem::is_directory(pc.host_path(s.name), ec))
      result->errors.push_back(where(file_name, s) + "no folder " + s.name +
                               " on the simulated disk");
  }
  std::string ini = ini_text(scenario);
  // The text comes from several `ini` lines, so a failed write is reported at the start line.
  if (!ini.empty() && !pc.write_file(kIniPath, ini))
    result->errors.push_back(file_name + ":" + std::to_string(scenario.start_line) +
                             ": cannot write " + kIniPath);
  // These statements wait until the settings file has been written, so they find it in place.
  apply_step(SetupStep::AfterIni);
  return result->errors.empty();
}

void schedule_timeline(sim::SimPC& pc, TraceRecorder& recorder, const Scenario& scenario,
                       const std::string& file_name, RunResult* result) {
  for (const Statement& s : scenario.timeline) {
    // The action keeps its own copy of the statement and file name, but refers to the PC, the
    // recorder and the result, which must outlive the run.
    pc.at(s.time, [&pc, &recorder, s, file_name, result] {
      std::string error;
      if (!apply(pc, recorder, s, &error))
        result->warnings.push_back(where(file_name, s) + "warning: at " + std::to_string(pc.now()) +
                                   " ms: " + (error.empty() ? "not done" : error));
    });
  }
}

bool write_svg(const std::string& path, const std::string& svg) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << svg;
  // Closing flushes the last buffered bytes, so a full disk shows up in fail() only after this.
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
  // Declared after `pc` and so destroyed before it: the follower holds a reference to the PC, and
  // its destructor erases the entry filed under the PC's address.
  std::unique_ptr<SimFollower> follower;
  for (const Statement& s : scenario.setup)
    if (s.verb == Verb::Follow)
      follower = std::make_unique<SimFollower>(pc, recorder, s.name);
  if (follower)
    follower->start();
  schedule_timeline(pc, recorder, scenario, file_name, result);
  // Ending the run unwinds the programs and their windows go, so the log window is read at
  // the end time, after every action of that time.
  std::vector<std::string> screen_at_end;
  if (options.screen && scenario.end)
    pc.at(*scenario.end, [&pc, &screen_at_end] { screen_at_end = pc.screen(); });
  // Without an `end` statement -1 is passed in place of a time.
  result->end_time = pc.run(scenario.end ? *scenario.end : -1);
  if (options.screen) {
    // `screen_at_end` is empty when there is no `end` or no window showed then, and the PC is
    // asked once more. If that gives nothing either, the rows the recorder last kept are reported
    // with their time.
    result->screen = screen_at_end.empty() ? pc.screen() : screen_at_end;
    if (result->screen.empty() && !recorder.kept_screen().empty()) {
      result->last_screen = recorder.kept_screen();
      result->last_screen_time = recorder.kept_screen_time();
    }
  }
  pc.set_trace(nullptr);
  // The recorder outlives this function, but its callback refers to the local `pc`, so it is
  // dropped here.
  recorder.keep_screen_with(nullptr);
}

}  // namespace

RunResult run_scenario(const std::string& text, const std::string& file_name,
                       const RunOptions& options) {
  RunResult result;
  Scenario scenario = parse_scenario(text, file_name, &result.errors);
  // Ends before any folder or PC is made.
  if (!result.errors.empty()) {
    result.exit_status = 2;
    return result;
  }
  return run_parsed(scenario, file_name, options);
}

RunResult run_parsed(const Scenario& scenario, const std::string& file_name,
                     const RunOptions& options) {
  RunResult result;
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
  // The second argument is true only when a picture is wanted, as render_timeline is the one
  // reader of the recorder's timeline here.
  recorder.keep(options.keep_trace, !options.svg_file.empty());
  try {
    run_on_pc(scenario, disk.path(), file_name, options, recorder, &result);
  } catch (const std::exception& e) {
    // The PC is already destroyed by the unwinding at this point. The trace up to the failure is
    // still collected below, but no picture is written.
    result.errors.push_back(file_name + ": the simulated PC failed: " + e.what());
    result.exit_status = 1;
  }
  result.trace = recorder.take_lines();
  if (result.exit_status == 0 && !options.svg_file.empty() &&
      !write_svg(options.svg_file, render_timeline(recorder.timeline(), result.end_time))) {
    result.errors.push_back(file_name + ": cannot write the picture " + options.svg_file);
    // The run itself succeeded, so the result still carries its trace and screen beside this
    // status.
    result.exit_status = 2;
  }
  return result;
}

}  // namespace runner
