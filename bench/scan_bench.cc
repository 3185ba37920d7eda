// The cost of one timer tick that scans a desktop of 200 top-level windows, with the inbox and
// upload watch on, and the heap allocations that tick makes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/alloc_counter.h"
#include "bench/bench_folder.h"
#include "dospower/torvi.h"
#include "core/main_window.h"
#include "monitor/monitor.h"
#include "core/program.h"
#include "platform/sim/sim_pc.h"
#include "resources/vantrel_resources.h"

namespace {

constexpr int kTopWindows = 200;
constexpr sim::Millis kSteadyState = 60000;  ///< the start-up blink is long over

void add_window(sim::SimPC& pc, const std::string& id, const std::string& text,
                const std::string& parent = {}, const std::string& menu = {}) {
  sim::WindowSpec spec;
  spec.id = id;
  spec.text = text;
  spec.parent = parent;
  spec.has_menu = !menu.empty();
  spec.menu_first_item = menu;
  std::string error;
  if (!pc.add_window(spec, &error))
    std::abort();
}

/// An armed receive manager with its status line among many others, a shell window, and
/// ordinary application windows: every test of the scanner runs on some window.
void build_desktop(sim::SimPC& pc) {
  add_window(pc, "rm", "BitFax Receive Manager", {}, "Cancel");
  add_window(pc, "rm_frame", "", "rm");
  for (int i = 0; i < 10; ++i) add_window(pc, "rm_line" + std::to_string(i), "Ready", "rm_frame");
  add_window(pc, "progman", "Program Manager - Progman");
  for (int i = 0; i < kTopWindows - 3; ++i) {
    add_window(pc, "app" + std::to_string(i), "Document " + std::to_string(i) + " - Write", {},
               "&File");
  }
}

/// With `files`, the inbox and the upload directory are watched as well; `uploads` files wait
/// in the upload directory.
void write_settings(sim::SimPC& pc, bool files, int uploads) {
  pc.make_dir("C:\\VANTREL");
  pc.make_dir("C:\\UP");
  for (int i = 0; i < uploads; ++i) pc.write_file("C:\\UP\\PAGE" + std::to_string(i) + ".TIF", "x");
  pc.make_dir("C:\\FAX");
  pc.write_file("C:\\FAX\\INBOX.DAT", std::string(100, 'x'));
  std::string ini =
      "[vantrel]\r\nDirectory=C:\\VANTREL\r\nMessageFunction=1\r\nUPSFunction=1\r\n"
      "Comport=2\r\n";
  if (files)
    ini += "Inbox=C:\\FAX\\INBOX.DAT\r\nInboxMin=1000\r\nUploaddir=C:\\UP\\\r\n";
  pc.write_file("C:\\WINDOWS\\VANTREL.INI", ini);
}

/// Runs `measure` inside the monitor's run at a time when the start-up blink is long over and
/// the light shows steady green, the way every tick of that state comes.
template <typename Measure>
void in_steady_state(bool files, int uploads, Measure measure) {
  sim::Programs programs;
  programs.vantrel = &WinMain;
  programs.vantrel_resources = vantrel_resources();
  programs.torvi = &torvi_main;
  bench::BenchFolder disk("vantrel_scan_bench");
  sim::SimPC pc(disk.path(), programs);
  write_settings(pc, files, uploads);
  build_desktop(pc);
  pc.start_windows();
  pc.at(kSteadyState, measure);
  pc.run(kSteadyState + 1);
}

/// One tick as the message loop delivers it at the quiet period: a scan of every window (and
/// with `files` of the inbox and the upload directory), the light set green, and every fifth
/// tick a power sample. The allocations counted are the whole tick's, the simulated PC's
/// services included.
void measure_ticks(benchmark::State& st, bool files, int uploads = 0) {
  in_steady_state(files, uploads, [&st] {
    MSG tick;
    tick.hwnd = state().main_window->HWindow;
    tick.message = WM_TIMER;
    tick.wParam = kTimerId;
    uint64_t allocations = 0;
    int64_t ticks = 0;
    for (auto _ : st) {
      bench::AllocationScope scope;
      DispatchMessage(&tick);
      allocations += scope.allocations();
      ++ticks;
    }
    st.counters["allocs_per_tick"] =
        static_cast<double>(allocations) / static_cast<double>(ticks > 0 ? ticks : 1);
    st.counters["period_ms"] = state().cycle_period;
    st.counters["windows"] = kTopWindows;
  });
}

void BM_TickWithScan(benchmark::State& st) {
  measure_ticks(st, true);
}
/// Files waiting for upload keep a directory search open across the ticks' findnext calls.
void BM_TickWithScanAndUploads(benchmark::State& st) {
  measure_ticks(st, true, 5);
}
void BM_TickWithWindowScanOnly(benchmark::State& st) {
  measure_ticks(st, false);
}
BENCHMARK(BM_TickWithScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickWithScanAndUploads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickWithWindowScanOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
