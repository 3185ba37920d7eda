// vantrel-sim: runs the monitor on the simulated PC as a scenario says.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runner/scenario_run.h"

namespace {

const char kUsage[] =
    "usage: vantrel-sim [--disk DIR] [--trace default|all] [--svg FILE] [--screen]\n"
    "                   [--flush-lines] SCENARIO\n"
    "\n"
    "Runs Vantrel (and TORVI) on the simulated PC as the scenario file says, in virtual time,\n"
    "and prints the trace: one event a line, the virtual time in ms, a blank, the event.\n"
    "\n"
    "  --disk DIR      drive C: is the folder DIR, kept after the run (created if missing);\n"
    "                  without it a fresh temporary folder, removed at the end\n"
    "  --trace all     add the detail events to the trace (default: the default events)\n"
    "  --svg FILE      write a picture of the run's timeline to FILE\n"
    "  --screen        at the end, print the log window's rows after a line \"--- screen ---\"\n"
    "  --flush-lines   write each trace line out as it happens (the default when standard\n"
    "                  output is a terminal; otherwise the trace is written in large blocks)\n"
    "  --help          this text\n"
    "  --version       the version\n"
    "\n"
    "Exit status: 0 when the scenario ran to its end, 2 for an unusable command line or a\n"
    "scenario error (reported as FILE:LINE: message), 1 when the run itself failed.\n";

int usage_error(const std::string& message) {
  std::fprintf(stderr, "vantrel-sim: %s\nTry 'vantrel-sim --help'.\n", message.c_str());
  return 2;
}

/// A row of the log window as a terminal may show it: window texts in the log may hold any
/// byte, and control bytes would act on the terminal instead of being shown.
void print_row(const std::string& row) {
  std::string shown = row;
  for (char& c : shown) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || (u >= 0x7F && u < 0xA0))
      c = '?';
  }
  std::puts(shown.c_str());
}

/// The whole file, or false with the reason in `why`.
bool read_whole_file(const std::string& path, std::string* text, std::string* why) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    *why = "it is a folder";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = std::strerror(errno);
    return false;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *text = buffer.str();
  if (in.bad()) {
    *why = "a read failed";
    return false;
  }
  return true;
}

/// Whether the picture can be written where it is asked for, checked before a long run rather
/// than after it; false with the reason in `why`.
bool can_write(const std::string& path, std::string* why) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    *why = "it is a folder";
    return false;
  }
  if (fs::exists(path, ec)) {
    if (access(path.c_str(), W_OK) != 0) {
      *why = std::strerror(errno);
      return false;
    }
    return true;
  }
  fs::path folder = fs::path(path).parent_path();
  if (folder.empty())
    folder = ".";
  if (!fs::is_directory(folder, ec)) {
    *why = "no folder " + folder.string();
    return false;
  }
  if (access(folder.c_str(), W_OK) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  runner::RunOptions options;
  std::string scenario_path;
  bool flush_lines = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::puts("vantrel-sim 1.1");
      return 0;
    } else if (arg == "--screen") {
      options.screen = true;
    } else if (arg == "--flush-lines") {
      flush_lines = true;
    } else if (arg == "--disk" || arg == "--svg" || arg == "--trace") {
      if (!has_value)
        return usage_error(arg + " needs a value");
      std::string value = argv[++i];
      if (value.empty())
        return usage_error(arg + " needs a value");
      if (arg == "--disk") {
        options.disk_dir = value;
      } else if (arg == "--svg") {
        options.svg_file = value;
      } else if (value == "all" || value == "default") {
        options.trace_all = value == "all";
      } else {
        return usage_error("--trace takes default or all, not " + value);
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usage_error("unknown option " + arg);
    } else if (!scenario_path.empty()) {
      return usage_error("one scenario file only");
    } else {
      scenario_path = arg;
    }
  }
  if (scenario_path.empty())
    return usage_error("no scenario file");
  std::string text, why;
  if (!read_whole_file(scenario_path, &text, &why))
    return usage_error("cannot read " + scenario_path + ": " + why);
  if (!options.svg_file.empty() && !can_write(options.svg_file, &why))
    return usage_error("cannot write " + options.svg_file + ": " + why);

  options.echo = stdout;
  // A terminal, or a reader that follows the trace as it comes, gets each line at once; a
  // file or a pipe gets it in large blocks, which costs a long run far less.
  options.echo_flush = flush_lines || ::isatty(STDOUT_FILENO) != 0;
  if (!options.echo_flush)
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  options.keep_trace = false;  // printed as it happens; a long run need not hold it all
  runner::RunResult result = runner::run_scenario(text, scenario_path, options);
  for (const std::string& line : result.warnings) std::fprintf(stderr, "%s\n", line.c_str());
  for (const std::string& line : result.errors) std::fprintf(stderr, "%s\n", line.c_str());
  if (options.screen && result.exit_status == 0) {
    if (result.screen.empty() && result.last_screen_time >= 0) {
      std::printf("--- screen (no log window at the end; as last seen at %lld) ---\n",
                  static_cast<long long>(result.last_screen_time));
      for (const std::string& row : result.last_screen) print_row(row);
    } else {
      std::puts("--- screen ---");
      for (const std::string& row : result.screen) print_row(row);
    }
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("vantrel-sim: cannot write the trace to standard output\n", stderr);
    return result.exit_status == 0 ? 1 : result.exit_status;
  }
  return result.exit_status;
}
