// The Linux host's start with a large log: the real monitor and host backend (on a fake serial
// port) from its start until the banner is in the log file, beside `cat` of the same warm file
// (the baseline: a program that only reads it) and a plain buffered read of it, in one run.
// ratio_to_cat = cat's time / start time: 0.5 is half as fast as cat; ratio = plain read time /
// start time; own_start_s is the same start with an empty log (the program's own start), and
// file_part_s what the 100 MB add to it. VANTREL_BENCH_MONITOR names another monitor on a fake
// port to start (another build's, so that two builds are measured by turns with one bench).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/typical_log.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t kLogBytes = 100LL * 1000 * 1000;

/// A working folder with VANTREL.INI and a VANTREL.LOG of about `size` bytes of typical lines.
struct LargeLog {
  std::string folder;
  std::string log;
  int64_t bytes = 0;

  explicit LargeLog(int64_t size) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-start-XXXXXX");
    folder = ::mkdtemp(pattern.data()) != nullptr ? pattern : "";
    log = folder + "/VANTREL.LOG";
    std::FILE* ini = std::fopen((folder + "/VANTREL.INI").c_str(), "wb");
    if (ini != nullptr) {
      std::fprintf(ini,
                   "[vantrel]\nComport=1\nWindowsIO=1\nDirectory=%s\nMessageFunction=1\n"
                   "UPSFunction=1\n",
                   folder.c_str());
      std::fclose(ini);
    }
    bytes = bench::write_typical_log(log, size).bytes;
  }
  ~LargeLog() {
    std::error_code error;
    if (!folder.empty())
      std::filesystem::remove_all(folder, error);
  }
};

LargeLog& large_log() {
  static LargeLog log(kLogBytes);
  return log;
}

/// The same start with an empty log: the program's own start, which the file's costs add to.
LargeLog& empty_log() {
  static LargeLog log(0);
  return log;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double seconds_of_plain_read(const std::string& path) {
  const auto start = Clock::now();
  benchmark::DoNotOptimize(bench::plain_read(path));
  return seconds_since(start);
}

/// `cat` of the file to /dev/null, from its spawn until it has ended.
double seconds_of_cat(const std::string& path) {
  std::string program = "/bin/cat";
  std::vector<char*> argv{program.data(), const_cast<char*>(path.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  int status = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0)
    ::waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return seconds_since(start);
}

int64_t size_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

struct Start {
  double to_banner = 0;  ///< from the spawn until the banner has grown the log
  double to_end = 0;     ///< from SIGTERM, sent then, until the program has ended
  bool ok = false;
};

/// Starts the monitor on the large log and stops it once its banner is in the file. The file
/// is cut back to its old size first, so that every start replays the same lines.
Start start_once(const LargeLog& log, bool window) {
  Start result;
  if (::truncate(log.log.c_str(), log.bytes) != 0)
    return result;
  std::vector<std::string> env_text{"VANTREL_WINDIR=" + log.folder};
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "VANTREL_", 8) != 0 && (window || std::strncmp(*e, "DISPLAY=", 8) != 0))
      env_text.emplace_back(*e);
  std::vector<char*> env;
  for (std::string& text : env_text) env.push_back(text.data());
  env.push_back(nullptr);
  const char* other = std::getenv("VANTREL_BENCH_MONITOR");
  std::string program = other != nullptr && *other != '\0' ? other : MONITOR_ON_FAKE_PORT;
  std::string headless = "--headless";
  std::vector<char*> argv{program.data()};
  if (!window)
    argv.push_back(headless.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    return result;
  int status = 0;
  while (size_of(log.log) <= log.bytes && seconds_since(start) < 600) {
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return result;  // it ended before its banner
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  result.to_banner = seconds_since(start);
  const auto stop = Clock::now();
  ::kill(pid, SIGTERM);
  ::waitpid(pid, &status, 0);
  result.to_end = seconds_since(stop);
  result.ok = size_of(log.log) > log.bytes;
  return result;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each iteration cats the file, reads it plainly and starts the monitor on it, in alternating
// order; the medians of the ratios are the figures. Argument 0: headless; 1: with its X11 window
// (when DISPLAY names a display), the replay going into the window before it is first shown.
void BM_HostStartAgainstPlainRead(benchmark::State& bench_state) {
  const bool window = bench_state.range(0) == 1;
  if (window && std::getenv("DISPLAY") == nullptr) {
    bench_state.SkipWithError("no DISPLAY for the window");
    return;
  }
  LargeLog& log = large_log();
  std::vector<double> ratios, to_cat, plain, cats, starts, stops, own_starts, file_parts;
  for (auto _ : bench_state) {
    double read = 0, cat = 0;
    Start run;
    if (ratios.size() % 2 == 0) {
      cat = seconds_of_cat(log.log);
      read = seconds_of_plain_read(log.log);
      run = start_once(log, window);
    } else {
      run = start_once(log, window);
      read = seconds_of_plain_read(log.log);
      cat = seconds_of_cat(log.log);
    }
    if (!run.ok) {
      bench_state.SkipWithError("the monitor did not log its banner");
      return;
    }
    const Start own = start_once(empty_log(), window);
    if (!own.ok) {
      bench_state.SkipWithError("the monitor did not log its banner on an empty log");
      return;
    }
    own_starts.push_back(own.to_banner);
    file_parts.push_back(run.to_banner - own.to_banner);
    ratios.push_back(read / run.to_banner);
    to_cat.push_back(cat / run.to_banner);
    cats.push_back(cat);
    plain.push_back(read);
    starts.push_back(run.to_banner);
    stops.push_back(run.to_end);
  }
  bench_state.counters["cat_s"] = median(cats);
  bench_state.counters["ratio_to_cat"] = median(to_cat);
  bench_state.counters["ratio_to_cat_min"] = *std::min_element(to_cat.begin(), to_cat.end());
  bench_state.counters["plain_s"] = median(plain);
  bench_state.counters["start_s"] = median(starts);
  bench_state.counters["own_start_s"] = median(own_starts);
  bench_state.counters["file_part_s"] = median(file_parts);
  bench_state.counters["stop_after_sigterm_s"] = median(stops);
  bench_state.counters["ratio"] = median(ratios);
  bench_state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
  bench_state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
}
BENCHMARK(BM_HostStartAgainstPlainRead)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
