// The demo scenario, start to power off, and a quiet hour of virtual time: how fast the
// simulated PC runs them. The demo should take well under a second of real time.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

// A quiet day with the light, the power watch, the inbox and the upload folder watched: a scan
// every 3 s of virtual time, 28,800 of them. The goal is under 0.1 s of process time (CPU).
void BM_QuietDayWithFileWatch(benchmark::State& bench_state) {
  run_and_count(bench_state,
                "ini UPSFunction=1\nini MessageFunction=1\nini Inbox=C:\\FAX\\INBOX.DAT\n"
                "ini InboxMin=1000\nini Uploaddir=C:\\UP\\\ndir C:\\FAX\n"
                "file C:\\FAX\\INBOX.DAT \"x\"\ndir C:\\UP\nstart\nend 24h\n");
}
BENCHMARK(BM_QuietDayWithFileWatch)->Unit(benchmark::kMillisecond);

}  // namespace
