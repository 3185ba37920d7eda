// The simulated PC's own share of a tick: the message loop delivering WM_TIMER and the window
// services a scan uses, over a desktop of 200 top-level windows, with the allocations per tick.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/alloc_counter.h"
#include "bench/bench_folder.h"
#include "platform/sim/sim_pc.h"
#include "platform/win.h"

namespace {

// Runs a small windowed program inside a simulated PC and measures one timer tick per benchmark
// turn. The benchmark function builds the desktop, then hands control to the program's message
// loop, which first runs through a warm-up and then lets the benchmark state drive it. Each
// measured tick enumerates the top-level windows and reads their texts, owners, menus and
// children. Tick and allocation totals come back through one shared struct.
constexpr int kTopWindows = 200;
constexpr sim::Millis kWarmUp = 10000;

struct Loop {
  benchmark::State* state = nullptr;
  uint64_t allocations = 0;
  int64_t ticks = 0;
  int64_t seen = 0;
};
// The program's entry and its callbacks have fixed signatures, so they reach the running benchmark
// through this pointer. It must be set before the PC runs.
Loop* loop = nullptr;

BOOL look_at(HWND window, LPARAM) {
  char text[256];
  HWND owner = GetWindow(window, GW_OWNER);
  if (owner)
    GetWindowText(owner, text, 255);
  loop->seen += GetWindowText(window, text, 255);
  HMENU menu = GetMenu(window);
  if (HMENU sub = menu ? GetSubMenu(menu, 0) : 0)
    GetMenuString(sub, 0, text, 255, MF_BYPOSITION);
  for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    GetWindowText(c, text, 255);
  return TRUE;
}

LRESULT bench_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_TIMER)
    return DefWindowProc(hwnd, msg, wp, lp);
  // Ticks during warm-up return without scanning the desktop.
  if (sim::current().now() < kWarmUp)
    return 0;
  WNDENUMPROC proc = MakeProcInstance(look_at, 0);
  EnumWindows(proc, 0);
  FreeProcInstance(proc);
  return 0;
}

// Each turn of the benchmark is one pass of the loop: GetMessage finds the tick due, the clock
// moves to it, and the tick scans every window.
int bench_main(HINSTANCE instance, HINSTANCE, char*, int show) {
  WNDCLASS wc;
  wc.lpfnWndProc = bench_proc;
  wc.hInstance = instance;
  wc.lpszClassName = "LoopBench";
  RegisterClass(&wc);
  HWND hwnd = CreateWindow("LoopBench", "Loop", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0,
                           CW_USEDEFAULT, 0, 0, 0, instance, nullptr);
  ShowWindow(hwnd, show);
  SetTimer(hwnd, 50, 1000, nullptr);
  // The warm-up loop tests the clock after fetching, so the first message at or past 10000 ms is
  // taken but not dispatched.
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0) && sim::current().now() < kWarmUp) DispatchMessage(&msg);
  for (auto _ : *loop->state) {
    // Opened before GetMessage, so that allocations made while waiting for the tick count as well
    // as those of the scan.
    bench::AllocationScope scope;
    if (!GetMessage(&msg, 0, 0, 0))
      break;
    DispatchMessage(&msg);
    loop->allocations += scope.allocations();
    ++loop->ticks;
  }
  return 0;
}

void add_window(sim::SimPC& pc, const std::string& id, const std::string& text,
                const std::string& parent = {}, const std::string& owner = {}) {
  sim::WindowSpec spec;
  spec.id = id;
  spec.text = text;
  spec.parent = parent;
  spec.owner = owner;
  spec.has_menu = parent.empty();
  spec.menu_first_item = "&File";
  std::string error;
  if (!pc.add_window(spec, &error))
    std::abort();
}

void BM_SimTickOverDesktop(benchmark::State& st) {
  bench::BenchFolder dir("vantrel_sim_loop_bench");
  Loop state;
  state.state = &st;
  loop = &state;
  {
    // The inner block destroys the PC while the shared pointer is still valid and its folder still
    // exists.
    sim::SimPC pc(dir.path(), sim::Programs{&bench_main, nullptr, nullptr});
    add_window(pc, "shell", "Program Manager");
    for (int i = 1; i < kTopWindows; ++i) {
      std::string id = "w" + std::to_string(i);
      // Windows 10, 20 up to 190 are owned by the shell, 19 in all; the nine at multiples of 20
      // also get eight children each.
      add_window(pc, id, "Document " + std::to_string(i), {}, i % 10 == 0 ? "shell" : "");
      if (i % 20 == 0)
        for (int c = 0; c < 8; ++c) add_window(pc, id + "c" + std::to_string(c), "Ready", id);
    }
    pc.start_windows();
    pc.run(365LL * 24 * 60 * 60 * 1000);  // time enough for every turn
  }
  loop = nullptr;
  // With no tick measured the divisor becomes 1, giving 0 rather than a division by zero.
  st.counters["allocs_per_tick"] =
      static_cast<double>(state.allocations) / static_cast<double>(state.ticks ? state.ticks : 1);
  st.counters["windows"] = kTopWindows;
}
BENCHMARK(BM_SimTickOverDesktop)->Unit(benchmark::kMicrosecond);

}  // namespace
