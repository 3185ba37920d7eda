// The 16-bit handle tables (win32_handles.h).
#include "platform/win32/win32_handles.h"

namespace win32 {

// Keeps two maps in step, native to number and number to native, so each direction is a plain
// lookup. number() writes a new pair to both and forget() erases it from both; a change to one map
// alone would leave a stale answer in the other. A lookup that misses gives 0 or null.
uint16_t HandleTable::number(void* native) {
  if (native == nullptr)
    return 0;
  auto found = numbers_.find(native);
  if (found != numbers_.end())
    return found->second;
  // Both ends count: 10 to 12 has room for 3. With no number free, the search below would never
  // end, so a full table has to return first.
  size_t room = static_cast<size_t>(last_ - first_) + 1;
  if (natives_.size() >= room)
    return 0;
  while (natives_.count(next_)) next_ = next_ == last_ ? first_ : static_cast<uint16_t>(next_ + 1);
  uint16_t given = next_;
  next_ = next_ == last_ ? first_ : static_cast<uint16_t>(next_ + 1);
  natives_[given] = native;
  numbers_[native] = given;
  return given;
}

uint16_t HandleTable::known(void* native) const {
  auto found = numbers_.find(native);
  return found == numbers_.end() ? 0 : found->second;
}

void* HandleTable::native(uint16_t number) const {
  auto found = natives_.find(number);
  return found == natives_.end() ? nullptr : found->second;
}

void HandleTable::forget(uint16_t number) {
  auto found = natives_.find(number);
  if (found == natives_.end())
    return;
  numbers_.erase(found->second);
  natives_.erase(found);
}

}  // namespace win32
