// The program's 16-bit handles for Windows' native ones: each native handle gets a number of
// its own the first time the program sees it, and keeps it while it lives. A native handle is
// never cut to 16 bits; the tables give the way back.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>

namespace win32 {

class HandleTable {
 public:
  /// Numbers are given from `first` up to `last` and then again from `first`, skipping those
  /// in use, so that a number is not soon given to another handle.
  HandleTable(uint16_t first, uint16_t last) : first_(first), last_(last), next_(first) {}

  /// The number of `native` (given now when it has none); 0 for null or a full table.
  uint16_t number(void* native);
  /// The number of `native` when it has one, otherwise 0.
  uint16_t known(void* native) const;
  /// The native handle of `number`, or null.
  void* native(uint16_t number) const;
  void forget(uint16_t number);
  /// Forgets every handle for which `alive` says no.
  template <typename Alive>
  void sweep(Alive alive) {
    for (auto it = natives_.begin(); it != natives_.end();) {
      if (alive(it->second)) {
        ++it;
      } else {
        numbers_.erase(it->second);
        it = natives_.erase(it);
      }
    }
  }
  size_t size() const { return natives_.size(); }

 private:
  uint16_t first_, last_, next_;
  std::map<uint16_t, void*> natives_;
  std::unordered_map<void*, uint16_t> numbers_;
};

}  // namespace win32
