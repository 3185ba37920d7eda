// What making the log durable costs a tick, and what a start costs with a large settings file.
//
// BM_VerboseTickFlush: one tick with Verbose on, as the disk sees it: a light message written
// to the open log, then the flush (the stream closed and opened again), with the data synced on
// close (durable, the Linux host) and without (the simulated PC). The folder is the system's
// temporary folder: on a tmpfs the sync costs next to nothing, so run it with TMPDIR on the
// disk that is to hold the log to see that disk's figure.
//
// BM_SettingsFromLargeProfile: the reads of a start (each of the fifteen keys as a number and as
// a text) on a VANTREL.INI of 15 MB of blank lines with the section at its end, from a fresh
// disk each time; allocations per start beside.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "bench/alloc_counter.h"
#include "bench/bench_folder.h"
#include "platform/common/dos_disk.h"

namespace {

void BM_VerboseTickFlush(benchmark::State& state) {
  bench::BenchFolder folder("vantrel_durable_bench");
  DosDisk disk;
  disk.map_drive(2, folder.path());
  disk.set_durable(state.range(0) != 0);
  dos::FILE* log = disk.fopen("C:\\VANTREL.LOG", "a+");
  bool green = false;
  for (auto _ : state) {
    green = !green;
    disk.fputs(green ? "LED is now GREEN\n" : "LED is now RED\n", log);
    disk.fclose(log);
    log = disk.fopen("C:\\VANTREL.LOG", "a+");
    if (log == nullptr) {
      state.SkipWithError("the log cannot be opened again");
      break;
    }
  }
  if (log != nullptr)
    disk.fclose(log);
}
BENCHMARK(BM_VerboseTickFlush)->ArgName("durable")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SettingsFromLargeProfile(benchmark::State& state) {
  bench::BenchFolder folder("vantrel_profile_bench");
  {
    std::ofstream ini(folder.path() + "/VANTREL.INI", std::ios::binary);
    std::string blank(1 << 20, '\n');
    for (int i = 0; i < 15; ++i) ini << blank;
    ini << "[vantrel]\r\nComport=1\r\nWindowsIO=1\r\nVerbose=1\r\n";
  }
  const char* keys[] = {"Unreadmessages", "Comport",         "Verbose",          "WindowsIO",
                        "Directory",      "MessageFunction", "UPSFunction",      "UPSShutdowntime",
                        "UPSProgram",     "UPSProgramargs",  "UPSProgramdevice", "Inbox",
                        "InboxMin",       "Uploaddir",       "Uploadignore"};
  uint64_t allocations = 0;
  char text[132];
  for (auto _ : state) {
    bench::AllocationScope scope;
    DosDisk disk;
    disk.map_drive(2, folder.path());
    disk.set_windows_dir("C:\\");
    unsigned sum = 0;
    for (const char* key : keys) {
      sum += disk.GetPrivateProfileInt("vantrel", key, 0, "VANTREL.INI");
      disk.GetPrivateProfileString("vantrel", key, "", text, sizeof text, "VANTREL.INI");
    }
    benchmark::DoNotOptimize(sum);
    allocations += scope.allocations();
  }
  state.counters["allocs_per_start"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SettingsFromLargeProfile)->Unit(benchmark::kMillisecond);

}  // namespace
