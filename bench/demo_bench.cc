// The demo scenario, start to power off, and a quiet hour of virtual time: how fast the
// simulated PC runs them. The demo should take well under a second of real time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runner/scenario_run.h"

namespace {

// The benchmark build names no source folder, so the scenario is found beside this file.
std::string demo_scenario() {
  std::filesystem::path here(__FILE__);
  std::ifstream in(here.parent_path().parent_path() / "scenarios" / "demo.scn", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void run_and_count(benchmark::State& bench_state, const std::string& text) {
  int64_t virtual_ms = 0;
  for (auto _ : bench_state) {
    runner::RunResult result = runner::run_scenario(text, "bench.scn", runner::RunOptions{});
    if (result.exit_status != 0) {
      bench_state.SkipWithError("the scenario did not run to its end");
      return;
    }
    virtual_ms += result.end_time;
    benchmark::DoNotOptimize(result.trace.size());
  }
  // Virtual seconds per real second.
  bench_state.counters["virtual_s"] =
      benchmark::Counter(static_cast<double>(virtual_ms) / 1000.0, benchmark::Counter::kIsRate);
}

void BM_DemoScenario(benchmark::State& bench_state) {
  run_and_count(bench_state, demo_scenario());
}
BENCHMARK(BM_DemoScenario)->Unit(benchmark::kMillisecond);

void BM_QuietHour(benchmark::State& bench_state) {
  run_and_count(bench_state, "ini UPSFunction=1\nstart\nend 1h\n");
}
BENCHMARK(BM_QuietHour)->Unit(benchmark::kMillisecond);

constexpr const char* kQuietDayWithFileWatch =
    "ini UPSFunction=1\nini MessageFunction=1\nini Inbox=C:\\FAX\\INBOX.DAT\n"
    "ini InboxMin=1000\nini Uploaddir=C:\\UP\\\ndir C:\\FAX\n"
    "file C:\\FAX\\INBOX.DAT \"x\"\ndir C:\\UP\nstart\nend 24h\n";

/// The process time of one run of `text`, in seconds.
double cpu_seconds_of(const std::string& text) {
  const std::clock_t start = std::clock();
  runner::RunResult result = runner::run_scenario(text, "bench.scn", runner::RunOptions{});
  benchmark::DoNotOptimize(result.trace.size());
  return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

// A quiet day with the light, the power watch, the inbox and the upload folder watched: a scan
// every 3 s of virtual time, 28,800 of them. The goal is under 50 ms of process time (CPU).
// Beside it, in the same run, the same day with the whole disk read through (`outside C:\`),
// as a disk that may change from outside: every scan asks the host's file system.
void BM_QuietDayWithFileWatch(benchmark::State& bench_state) {
  const std::string read_through = std::string("outside C:\\\n") + kQuietDayWithFileWatch;
  std::vector<double> counted, asked;
  for (auto _ : bench_state) {
    counted.push_back(cpu_seconds_of(kQuietDayWithFileWatch));
    asked.push_back(cpu_seconds_of(read_through));
  }
  std::sort(counted.begin(), counted.end());
  std::sort(asked.begin(), asked.end());
  const double median_counted = counted[counted.size() / 2];
  const double median_asked = asked[asked.size() / 2];
  bench_state.counters["cpu_ms"] = median_counted * 1000.0;
  bench_state.counters["cpu_ms_min"] = counted.front() * 1000.0;
  bench_state.counters["read_through_cpu_ms"] = median_asked * 1000.0;
  bench_state.counters["ratio"] = median_asked > 0 ? median_counted / median_asked : 0;
}
BENCHMARK(BM_QuietDayWithFileWatch)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
