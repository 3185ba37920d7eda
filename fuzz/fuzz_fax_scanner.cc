// The fax window scanner over any desktop of up to a dozen windows, against a small model of
// the detection rules: after one scan the four scan flags and the unread-messages flag are
// the model's.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/program.h"
#include "core/top_windows.h"
#include "fuzz/fuzz_support.h"
#include "platform/sim/sim_pc.h"

namespace {

// Fragments that the rules search for, mixed with near misses: the search is case-sensitive, so
// "receive manager" must not count as "Receive Manager". "Desktop" in a window's own title does
// not skip it; it does so only in the owner's title.
const char* const kWords[] = {
    "Desktop",        "NDW",         "Progman",   "QuickAccess",    "Norton Desktop",
    "Voice Manager",  "Receive Log", "View Fax",  "Fax Manager",    "Receive Manager",
    "Receive",        "Idle",        "Answering", "Receiving fax",  "Disconnecting",
    "Receive Status", " - ",         "BitFax ",   "receive manager"};

// The indexes point into the vector that holds the windows, with -1 for none. A parent or owner is
// always an earlier window, so no cycle can arise.
struct ModelWindow {
  std::string text;  ///< as GetWindowText reads it: the first 254 characters up to a NUL
  int owner = -1;
  int parent = -1;
  bool has_menu = false;
  std::string menu_item;
  std::vector<int> children;  ///< in the order they were made
};

// The NUL cut comes before the length cut. Without a NUL, find gives npos and the first substr
// keeps the whole text.
std::string as_read(const std::string& text) {
  std::string t = text.substr(0, text.find('\0'));
  return t.substr(0, 254);
}

bool has(const std::string& text, const char* word) {
  return text.find(word) != std::string::npos;
}

struct Flags {
  int busy = 0, waiting = 0, up = 0, idle = 0, unread = 0;
};

// Flags carry over from window to window, so the result depends on the order: the model takes
// windows as they were added and expects the enumeration to do the same.
Flags model_scan(const std::vector<ModelWindow>& windows, int unread) {
  Flags f;
  f.unread = unread;
  for (const ModelWindow& w : windows) {
    // A child is not a top-level window; its text counts only through the child lookup below.
    if (w.parent >= 0)
      continue;
    if (w.owner >= 0) {
      const std::string& owner = windows[static_cast<size_t>(w.owner)].text;
      if (!owner.empty() && has(owner, "Desktop"))
        continue;
    }
    const std::string& t = w.text;
    if (t.empty() || has(t, "NDW") || has(t, "Progman") || has(t, "QuickAccess") ||
        has(t, "Norton Desktop"))
      continue;
    if (has(t, "Voice Manager") || has(t, "Receive Log") || has(t, "View Fax") ||
        has(t, "Fax Manager"))
      f.unread = 0;
    if (has(t, "Receive Manager")) {
      f.up = 1;
      std::string child_text;
      // Only the eighth child of the first child is looked at. With fewer children the text stays
      // empty and the title alone can raise busy.
      if (!w.children.empty()) {
        const ModelWindow& first = windows[static_cast<size_t>(w.children[0])];
        if (first.children.size() >= 8)
          child_text = windows[static_cast<size_t>(first.children[7])].text;
      }
      if (w.has_menu && w.menu_item == "Receive")
        f.idle = 1;
      if (has(t, "Idle"))
        f.idle = 1;
      for (const char* busy : {"Answering", "Receiving fax", "Disconnecting"})
        if (has(t, busy) || has(child_text, busy))
          f.busy = 1;
    }
    if (has(t, "Receive Status"))
      f.waiting = 1;
    // Tested after each window with the flags so far. With unread 1, "Receive Manager" followed by
    // "View Fax" leaves waiting at 1, though unread then drops to 0; in the reverse order unread
    // is already 0 and waiting stays 0.
    if (f.unread != 0 && f.up != 0 && f.idle == 0)
      f.waiting = 1;
  }
  return f;
}

std::string window_text(FuzzedDataProvider& in) {
  std::string text;
  const int parts = in.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < parts; ++i) {
    const uint8_t pick = in.ConsumeIntegral<uint8_t>();
    // Picks 0 to 18 take a word, 19 to 249 random bytes, and 250 to 255 a run of dots around the
    // 254-character limit, so that a word after it may be cut off or lost.
    if (pick < std::size(kWords)) {
      text += kWords[pick];
    } else if (pick < 250) {
      text += in.ConsumeRandomLengthString(12);
    } else {
      text += std::string(in.ConsumeIntegralInRange(240, 260), '.');
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  sim::SimPC pc(fuzz::scratch_folder() + "/c", sim::Programs{});
  std::vector<ModelWindow> model;
  const int unread = in.ConsumeBool() ? 1 : 0;
  const int count = in.ConsumeIntegralInRange(0, 12);
  for (int i = 0; i < count; ++i) {
    sim::WindowSpec spec;
    spec.id = "w" + std::to_string(i);
    spec.text = window_text(in);
    ModelWindow w;
    w.text = as_read(spec.text);
    const uint8_t relation = in.ConsumeIntegral<uint8_t>();
    // The remainder chooses the relation (0 none, 1 child, 2 owned) and the quotient an earlier
    // window. For i = 3, relation 14 gives remainder 2 and 4 % 3 = 1: owned by w1. The first
    // window has nothing to refer to, and i = 0 would divide by zero.
    if (i > 0 && relation % 3 != 0) {
      const int other = relation / 3 % i;
      if (relation % 3 == 1) {
        spec.parent = "w" + std::to_string(other);
        w.parent = other;
        // Index i is valid once this window is pushed at the end of the pass; each pass pushes
        // exactly one, which keeps indexes and "w" names in step.
        model[static_cast<size_t>(other)].children.push_back(i);
      } else if (model[static_cast<size_t>(other)].parent < 0) {
        spec.owner = "w" + std::to_string(other);
        w.owner = other;
      }
    }
    if (in.ConsumeBool()) {
      spec.has_menu = true;
      spec.menu_first_item = in.ConsumeBool() ? "Receive" : window_text(in);
      w.has_menu = true;
      w.menu_item = as_read(spec.menu_first_item);
    }
    std::string error;
    fuzz::check(pc.add_window(spec, &error), "a window the desktop refused");
    model.push_back(w);
  }

  // Must come before the reference is taken, since it replaces the whole instance; it also starts
  // the scan flags at 0.
  begin_program();
  MonitorState& s = state();
  s.unread_messages = static_cast<int16_t>(unread);
  enumerate_top_windows(0);
  const Flags want = model_scan(model, unread);
  fuzz::check(s.fax_busy == want.busy, "fax_busy differs from the model");
  fuzz::check(s.messages_waiting == want.waiting, "messages_waiting differs from the model");
  fuzz::check(s.receive_manager_up == want.up, "receive_manager_up differs from the model");
  fuzz::check(s.receive_manager_idle == want.idle, "receive_manager_idle differs from the model");
  fuzz::check(s.unread_messages == want.unread, "unread_messages differs from the model");
  end_program();
  return 0;
}
