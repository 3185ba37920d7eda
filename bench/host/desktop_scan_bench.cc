// One scan of the X11 desktop as the monitor makes it (each window's owner and title), on an
// Xvfb of the benchmark's own with openbox and N windows of other clients: its time and the
// requests it makes of the server, unchanged, beside the first scan of a new desktop (which
// reads every window once).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/program.h"
#include "core/top_windows.h"
#include "platform/host/host_desktop.h"
#include "platform/windowing/core.h"
#include "tests/host/x_server.h"

namespace {

using Clock = std::chrono::steady_clock;

/// What the scanner asks of every window: its owner's title, then its own.
size_t scan(host::Desktop& desktop) {
  size_t bytes = 0;
  for (HWND h : desktop.top_windows()) {
    if (HWND owner = desktop.related(h, GW_OWNER))
      bytes += desktop.text(owner).size();
    bytes += desktop.text(h).size();
  }
  return bytes;
}

/// The requests and the seconds of one scan.
std::pair<unsigned long, double> one_scan(host::Desktop& desktop) {
  const unsigned long before = desktop.requests_sent();
  const auto start = Clock::now();
  benchmark::DoNotOptimize(scan(desktop));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return {desktop.requests_sent() - before, seconds};
}

/// A desktop of `windows` other clients' windows whose every window has been read once: the
/// monitor's desktop from then on. Null (and the state skipped) when it cannot be had.
struct ReadDesktop {
  host_test::XServer server{true};
  std::vector<std::unique_ptr<host_test::Process>> clients;
  std::unique_ptr<host::Desktop> desktop;

  ReadDesktop(benchmark::State& state, size_t windows) {
    if (!server.ok()) {
      state.SkipWithError("no Xvfb or openbox");
      return;
    }
    for (size_t i = 0; i < windows; ++i)
      clients.push_back(std::make_unique<host_test::Process>(
          std::vector<std::string>{X_TEST_CLIENT, "Other window " + std::to_string(i)},
          server.env(), ""));
    desktop = host::make_x11_desktop(server.display().c_str(), {});
    if (!desktop ||
        !host_test::eventually([&] { return desktop->top_windows().size() == windows; }, 60)) {
      state.SkipWithError("the windows did not all come up");
      desktop.reset();
      return;
    }
    host_test::eventually([&] { return one_scan(*desktop).first == 0; }, 10);
  }
};

/// Writes over more memory than the last-level cache holds, as the other programs of a busy
/// machine do while the idle monitor sleeps between two scans.
void evict_caches() {
  static std::vector<char> other(64u << 20);
  for (size_t i = 0; i < other.size(); i += 64) other[i] = static_cast<char>(other[i] + 1);
  benchmark::ClobberMemory();
}

/// Runs `scan` once an iteration; with the state's second argument 1 each run follows an
/// eviction of the caches, left out of the time. Between two scans the monitor waits for its
/// next tick: so does the benchmark, for the core, which ends a program that makes a million
/// scans without asking for a message (the benchmarks together made that many on a fast run).
template <class Scan>
void time_scans(benchmark::State& state, Scan scan) {
  const bool cold = state.range(1) != 0;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      evict_caches();
      state.ResumeTiming();
    }
    scan();
    if (windowing::Core* core = windowing::active())
      core->program_waited();
  }
}

/// 0, 20 and 200 other windows with warm caches; 0 and 200 after an eviction each.
void warm_scans(benchmark::internal::Benchmark* b) {
  b->ArgNames({"", "cold"})->Args({0, 0})->Args({20, 0})->Args({200, 0});
  b->Unit(benchmark::kMicrosecond);
}
void cold_scans(benchmark::internal::Benchmark* b) {
  b->ArgNames({"", "cold"})->Args({0, 1})->Args({200, 1})->Iterations(400);
  b->Unit(benchmark::kMicrosecond);
}

void BM_DesktopScan(benchmark::State& state) {
  ReadDesktop read(state, static_cast<size_t>(state.range(0)));
  if (!read.desktop)
    return;
  host::Desktop* desktop = read.desktop.get();
  auto fresh = host::make_x11_desktop(read.server.display().c_str(), {});
  const auto [first_requests, first_seconds] = one_scan(*fresh);

  unsigned long requests = 0;
  time_scans(state, [&] { requests += one_scan(*desktop).first; });
  state.counters["requests_per_scan"] =
      static_cast<double>(requests) / static_cast<double>(state.iterations());
  state.counters["first_scan_requests"] = static_cast<double>(first_requests);
  state.counters["first_scan_ms"] = first_seconds * 1000.0;
}
BENCHMARK(BM_DesktopScan)->Apply(warm_scans);
BENCHMARK(BM_DesktopScan)->Apply(cold_scans);

// The monitor's own scan (the enumeration in detecting mode, every title read and compared)
// over the same desktop: what a scan costs the idle monitor. With cold:1 the caches are
// evicted before every scan, as they are after the monitor's three seconds of sleep.
void BM_MonitorScan(benchmark::State& state) {
  ReadDesktop read(state, static_cast<size_t>(state.range(0)));
  if (!read.desktop)
    return;
  host::Desktop* d = read.desktop.get();
  host::set_desktop(std::move(read.desktop));
  begin_program();
  const unsigned long before = d->requests_sent();
  time_scans(state, [] { enumerate_top_windows(kDetectingMode); });
  state.counters["requests_per_scan"] = static_cast<double>(d->requests_sent() - before) /
                                        static_cast<double>(state.iterations());
  end_program();
  host::set_desktop(nullptr);
}
BENCHMARK(BM_MonitorScan)->Apply(warm_scans);
BENCHMARK(BM_MonitorScan)->Apply(cold_scans);

/// The least a desktop can do: windows of titles held in one array, answered at once. The
/// monitor's scan over it is what the windowing core and the scanner's own comparisons cost,
/// the floor under the X11 desktop's figures.
class ArrayDesktop : public host::EmptyDesktop {
 public:
  explicit ArrayDesktop(size_t windows) {
    for (size_t i = 0; i < windows; ++i) {
      std::string title = "Other window " + std::to_string(i);
      title.resize(sizeof(Title) - 1, '\0');
      titles_.emplace_back();
      title.copy(titles_.back().data(), title.size());
      handles_.push_back(static_cast<HWND>(host::kFirstDesktopHandle + i));
    }
  }
  std::vector<HWND> top_windows() override { return handles_; }
  bool is_window(HWND h) override { return title(h) != nullptr; }
  std::string text(HWND h) override { return title(h) ? title(h) : ""; }
  int copy_title(HWND h, char* buffer, int max_count) override {
    return windowing::copy_text(title(h) ? title(h) : "", buffer, max_count);
  }
 private:
  using Title = std::array<char, 32>;
  const char* title(HWND h) const {
    size_t i = static_cast<size_t>(h - host::kFirstDesktopHandle);
    return h >= host::kFirstDesktopHandle && i < titles_.size() ? titles_[i].data() : nullptr;
  }
  std::vector<Title> titles_;
  std::vector<HWND> handles_;
};

void BM_MonitorScanFloor(benchmark::State& state) {
  host::set_desktop(std::make_unique<ArrayDesktop>(static_cast<size_t>(state.range(0))));
  begin_program();
  time_scans(state, [] { enumerate_top_windows(kDetectingMode); });
  end_program();
  host::set_desktop(nullptr);
}
// A fixed count, as for the figures in docs/speed.md.
BENCHMARK(BM_MonitorScanFloor)->Apply(warm_scans)->Iterations(50000);
BENCHMARK(BM_MonitorScanFloor)->Apply(cold_scans);

}  // namespace
