// The 8.3 names of a folder's entries, as the listing gives them out, and the cache of the
// last folders' listings.
#include <algorithm>
#include <cstring>

#include "platform/common/folder_listing.h"

namespace disk_parts {

namespace {

// Hands out unique 8.3 names by keeping the used forms in a sorted vector, and keeps folder
// listings in four slots, replacing the least recently used. Short names are made only when first
// asked for.
bool before(const dos_names::ShortName& a, const dos_names::ShortName& b) {
  return std::strcmp(a.data(), b.data()) < 0;
}

/// Adds `form` to the sorted `taken`; false when it is there already.
bool take(std::vector<dos_names::ShortName>& taken, const dos_names::ShortName& form) {
  auto at = std::lower_bound(taken.begin(), taken.end(), form, before);
  if (at != taken.end() && !before(form, *at))
    return false;
  taken.insert(at, form);
  return true;
}

}  // namespace

void short_names_of(std::span<const std::string_view> names,
                    std::vector<dos_names::ShortName>& shorts,
                    std::vector<dos_names::ShortName>& taken) {
  shorts.assign(names.size(), dos_names::ShortName{});
  taken.clear();
  dos_names::ShortName form;
  // Names that fit claim their forms before any numbered form is made. Where two match once
  // upper-cased, as "A" and "a", the later one stays empty and is numbered in the second pass.
  for (size_t i = 0; i < names.size(); ++i) {
    if (!dos_names::fits_83(names[i]))
      continue;
    dos_names::upper_83(names[i], form);
    if (take(taken, form))
      shorts[i] = form;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (shorts[i][0] != '\0')
      continue;
    for (int n = 1;; ++n) {
      dos_names::short_form(names[i], n, form);
      if (take(taken, form)) {
        shorts[i] = form;
        break;
      }
    }
  }
}

std::string_view HostListing::short_name(size_t i) {
  if (!shorts_made_) {
    short_names_of(names_, shorts_, taken_);
    shorts_made_ = true;
  }
  return shorts_[i].data();
}

HostListing& ListingCache::listing(const std::string& host_dir, const struct stat& st) {
  const FolderStamp stamp = folder_stamp(st);
  Slot* slot = &slots_[0];
  for (Slot& s : slots_) {
    if (s.dir == host_dir) {
      slot = &s;
      break;
    }
    // Unused slots have a count of 0, so they are filled before a listing is evicted.
    if (s.used < slot->used)
      slot = &s;
  }
  slot->used = ++uses_;
  if (slot->dir == host_dir && slot->device == st.st_dev && slot->inode == st.st_ino &&
      slot->changed_ns == stamp.changed_ns && stamp.changed_ns < slot->trusted_ns)
    return slot->entries;
  // The clock is read before the folder, so that a change during the reading counts as too recent.
  const int64_t read_at = clock_now_ns();
  slot->entries.read(host_dir.c_str());
  slot->dir = host_dir;
  slot->device = st.st_dev;
  slot->inode = st.st_ino;
  slot->changed_ns = stamp.changed_ns;
  // With a 20 ms margin, a listing read at 1000 ms is reused only if the folder changed before 980
  // ms.
  slot->trusted_ns = read_at - stamp.margin_ns;
  return slot->entries;
}

}  // namespace disk_parts
