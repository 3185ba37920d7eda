// The replay of a large log file at start, against a plain buffered read of the same file, and
// the allocations of logging and replaying.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/bench_folder.h"
#include "bench/typical_log.h"
#include "core/program.h"
#include "log/log_file.h"
#include "log/log_view.h"
#include "platform/dos.h"
#include "platform/sim/sim_pc.h"

namespace {

constexpr int64_t kLogBytes = 100LL * 1000 * 1000;

/// A simulated PC whose C:\VANTREL.LOG holds about 100 MB of typical lines, made once.
struct LargeLog {
  bench::BenchFolder folder{"vantrel_log_bench"};
  std::unique_ptr<sim::SimPC> pc;
  std::string host_file;
  int64_t bytes = 0;
  int64_t lines = 0;

  LargeLog() {
    pc = std::make_unique<sim::SimPC>(folder.path(), sim::Programs{});
    pc->set_cwd("C:\\");
    host_file = pc->host_path("C:\\VANTREL.LOG");
    write_typical_lines();
  }
  ~LargeLog() { pc.reset(); }

  void write_typical_lines() {
    const bench::WrittenLog written = bench::write_typical_log(host_file, kLogBytes);
    bytes = written.bytes;
    lines = written.lines;
  }
};

LargeLog& large_log() {
  static LargeLog log;
  return log;
}

double seconds_of(const std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void close_log() {
  LogFile& file = state().log_file;
  if (file.state == LogFile::State::Open)
    dos::fclose(file.stream);
  file.state = LogFile::State::None;
  file.stream = nullptr;
}

/// Times of one plain read and one replay taken back to back.
struct Pair {
  double plain_seconds = 0;
  double replay_seconds = 0;
  double ratio() const { return plain_seconds / replay_seconds; }
};

double seconds_of_plain_read(const LargeLog& log) {
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(bench::plain_read(log.host_file));
  return seconds_of(start);
}

/// The replay's time; its allocations are added to `allocations`.
double seconds_of_replay(uint64_t& allocations) {
  begin_program();
  const auto start = std::chrono::steady_clock::now();
  bench::AllocationScope scope;
  benchmark::DoNotOptimize(open_log());
  const double seconds = seconds_of(start);
  allocations += scope.allocations();
  close_log();
  return seconds;
}

/// The middle value; of an even count the mean of the two middle ones.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

constexpr int kPairs = 9;

// Each iteration reads the file both ways, so that the ratio compares the two on the same
// machine at the same moment; the order alternates, so that neither always finds the caches as
// the other left them. A busy machine slows some pairs: the median of the pairs' ratios is the
// figure, with the lowest and highest beside it. ratio = plain read time / replay time: 1 would
// be as fast.
void BM_ReplayAgainstPlainRead(benchmark::State& bench_state) {
  LargeLog& log = large_log();
  std::vector<Pair> pairs;
  pairs.reserve(kPairs);
  uint64_t allocations = 0;
  for (auto _ : bench_state) {
    Pair pair;
    if (pairs.size() % 2 == 0) {
      pair.plain_seconds = seconds_of_plain_read(log);
      pair.replay_seconds = seconds_of_replay(allocations);
    } else {
      pair.replay_seconds = seconds_of_replay(allocations);
      pair.plain_seconds = seconds_of_plain_read(log);
    }
    pairs.push_back(pair);
  }
  std::vector<double> ratios, plain, replay;
  for (const Pair& pair : pairs) {
    ratios.push_back(pair.ratio());
    plain.push_back(pair.plain_seconds);
    replay.push_back(pair.replay_seconds);
  }
  const double megabytes = static_cast<double>(log.bytes) / 1e6;
  const double runs = static_cast<double>(pairs.size());
  bench_state.counters["plain_MB_per_s"] = megabytes / median(plain);
  bench_state.counters["replay_MB_per_s"] = megabytes / median(replay);
  bench_state.counters["ratio"] = median(ratios);
  bench_state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
  bench_state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
  bench_state.counters["allocs_per_line"] =
      static_cast<double>(allocations) / (runs * static_cast<double>(log.lines));
  bench_state.counters["view_lines"] = static_cast<double>(program().view.ring_used / kSlotSize);
}
BENCHMARK(BM_ReplayAgainstPlainRead)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kPairs)
    ->UseRealTime();

// Logging with the file open: the view and the stream, with no allocation per line. The file
// lies in a folder of its own, so that the large log stays as it is.
void BM_LogLine(benchmark::State& bench_state) {
  LargeLog& log = large_log();
  log.pc->make_dir("C:\\SMALL");
  dos::chdir("C:\\SMALL");
  begin_program();
  open_log();
  uint64_t allocations = 0;
  for (auto _ : bench_state) {
    bench::AllocationScope scope;
    log_message("Closing Window: %s\n", "Program Manager");
    allocations += scope.allocations();
  }
  close_log();
  dos::chdir("C:\\");
  bench_state.counters["allocs_per_line"] =
      static_cast<double>(allocations) / static_cast<double>(bench_state.iterations());
}
BENCHMARK(BM_LogLine);

// The log's own share of the replay: typical lines handed to the view as the replay hands
// them, without the disk. No window exists, as before the monitor's window is first shown.
void BM_ViewAppendTypicalLines(benchmark::State& bench_state) {
  const char* const typical[] = {
      "\n",
      "*** System booted or Vantrel.exe restarted at Mon Jan 03 09:05:07 1994\n",
      "LED is now RED\n",
      "LED is now GREEN\n",
      "Closing Window: Program Manager\n",
  };
  constexpr size_t kKinds = sizeof typical / sizeof typical[0];
  begin_program();
  uint64_t allocations = 0;
  int64_t bytes = 0;
  size_t next = 0;
  for (auto _ : bench_state) {
    const char* line = typical[next];
    next = next + 1 == kKinds ? 0 : next + 1;
    bench::AllocationScope scope;
    view_append(line);
    allocations += scope.allocations();
    bytes += static_cast<int64_t>(std::strlen(line));
  }
  bench_state.SetBytesProcessed(bytes);
  bench_state.counters["allocs_per_line"] =
      static_cast<double>(allocations) / static_cast<double>(bench_state.iterations());
}
BENCHMARK(BM_ViewAppendTypicalLines);

}  // namespace
