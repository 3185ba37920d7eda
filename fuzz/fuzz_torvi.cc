// TORVI's command line, any bytes: the banner names the address the rules give, and the
// modem control register gets 2, or 3 and then 0, at that address plus 4.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dospower/torvi.h"
#include "fuzz/fuzz_support.h"
#include "platform/sim/sim_context.h"
#include "platform/sim/sim_pc.h"

namespace {

// Keeps the port writes and standard output lines of a run in the order they happen; detail events
// and other kinds are dropped, so they cannot upset the exact comparison at the end.
class Outputs : public sim::TraceSink {
 public:
  void event(sim::Millis, const std::string& text, bool detail) override {
    if (!detail && (text.rfind("out ", 0) == 0 || text.rfind("stdout ", 0) == 0))
      seen.push_back(text);
  }
  std::vector<std::string> seen;
};

std::string upper(std::string word) {
  for (char& c : word)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return word;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string args(reinterpret_cast<const char*>(data), size);
  // Without a NUL, find gives npos and substr keeps the whole text.
  args = args.substr(0, args.find('\0'));
  std::vector<std::string> words;
  std::string word;
  // The added blank ends the last word, which would otherwise never be stored.
  for (char c : args + " ") {
    if (c == ' ' || c == '\t') {
      if (!word.empty())
        words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  // Stays in force for no words or a first word other than COM1 to COM4: "com2" gives 0x2F8,
  // "COM5" leaves 0x3E8.
  unsigned base = 0x3E8;
  if (!words.empty()) {
    const std::string port = upper(words[0]);
    const unsigned bases[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
    for (int n = 1; n <= 4; ++n)
      if (port == "COM" + std::to_string(n))
        base = bases[n - 1];
  }
  // Only the second word counts: "off" alone is taken as a port name.
  const bool off = words.size() >= 2 && upper(words[1]) == "OFF";

  sim::Programs programs;
  programs.torvi = torvi_main;
  programs.torvi_name = "TORVI.EXE";
  sim::SimPC pc(fuzz::scratch_folder() + "/c", programs);
  Outputs outputs;
  pc.set_trace(&outputs);
  pc.start_torvi(args);
  pc.run(60 * 1000);
  // `outputs` is destroyed before `pc`, so the sink is detached first.
  pc.set_trace(nullptr);

  char line[96];
  std::vector<std::string> want;
  std::snprintf(line, sizeof line, "torvi.c version 1.0 Com Port Address: %04x\n", base);
  want.push_back("stdout " + sim::quoted(line));
  std::snprintf(line, sizeof line, "out %04x %02x", base + 4, off ? 3 : 2);
  want.push_back(line);
  // "COM1 OFF" expects "out 03fc 03", then "out 03fc 00".
  if (off) {
    std::snprintf(line, sizeof line, "out %04x 00", base + 4);
    want.push_back(line);
  }
  // Equal vectors also rule out extra, missing or reordered writes.
  fuzz::check(outputs.seen == want, "the banner or the port writes differ from the rules");
  return 0;
}
