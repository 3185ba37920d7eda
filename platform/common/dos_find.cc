// The directory search: find first, find next, with DOS attribute filtering and 8.3 names.
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>

#include "platform/common/dos_disk.h"
#include "platform/common/dos_disk_parts.h"
#include "platform/common/dos_names.h"

namespace {

// Answers DOS directory searches from host folders. `findfirst` has `search_entries` split the
// pattern and gather all matches into `scratch_->found`, from a remembered search when the
// folder's stamp is unchanged, otherwise through `search_on_host` and `list_dir`. The first match
// goes into the caller's block; if there are more, the list moves into a slot of `searches_` and
// the block carries the slot's id in `ff_reserved`. `findnext` uses that id to step through the
// list, so it does not read the folder again.
uint16_t dos_date(const std::tm& t) {
  if (t.tm_year < 80)
    return 0;
  // Years count from 1980: 31 December 1995 is 15 << 9 | 12 << 5 | 31, which is 8095.
  return static_cast<uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

uint16_t dos_time(const std::tm& t) {
  // Seconds are kept in steps of two: 13:45:30 and 13:45:31 both give 13 << 11 | 45 << 5 | 15,
  // which is 28079.
  return static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
}

void fill(dos::ffblk* block, const DosEntry& entry) {
  block->ff_attrib = static_cast<char>(entry.attrib);
  std::time_t when = static_cast<std::time_t>(entry.mtime);
  std::tm t{};
  if (localtime_r(&when, &t) != nullptr) {
    block->ff_fdate = dos_date(t);
    block->ff_ftime = dos_time(t);
  }
  // The field is a signed 32-bit one, so a larger file shows the largest value it holds.
  block->ff_fsize = static_cast<int32_t>(std::min<int64_t>(entry.size, INT32_MAX));
  std::memset(block->ff_name, 0, sizeof block->ff_name);
  std::memcpy(block->ff_name, entry.name.data(),
              strnlen(entry.name.data(), sizeof block->ff_name - 1));
}

// Hidden, system and folder entries are listed only when asked for; read-only and archive
// entries always.
bool wanted(int entry_attrib, int attrib) {
  int special = entry_attrib & (dos::FA_HIDDEN | dos::FA_SYSTEM | dos::FA_DIREC);
  // Every special bit of the entry must be asked for: a hidden folder needs both FA_HIDDEN and
  // FA_DIREC in `attrib`.
  return (special & ~attrib) == 0;
}

}  // namespace

namespace disk_parts {

std::vector<std::string> short_names(const std::vector<std::string>& names) {
  std::vector<std::string_view> views(names.begin(), names.end());
  std::vector<dos_names::ShortName> shorts;
  std::vector<dos_names::ShortName> taken;
  short_names_of(views, shorts, taken);
  std::vector<std::string> out;
  for (const dos_names::ShortName& form : shorts) out.emplace_back(form.data());
  return out;
}

// `stat` follows links, so a link to a folder counts as one; a path that cannot be read does not.
bool is_folder(const std::string& host_path) {
  struct stat st;
  return ::stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace disk_parts

void DosDisk::list_dir(const DosPlace& dir, const std::string& fcb, int attrib,
                       std::vector<DosEntry>& found) const {
  // The folder was located just before: its stat then is the one the kept listing is held to.
  disk_parts::HostListing& listing = scratch_->listings.listing(dir.host, scratch_->located);
  std::string& host = scratch_->entry_host;
  std::string& name = scratch_->entry_name;
  for (size_t i = 0; i < listing.size(); ++i) {
    std::string_view short_name = listing.short_name(i);
    name.assign(listing.name(i));
    // The root's own slash is dropped, or its entries would start with two.
    host.assign(dir.host == "/" ? std::string_view() : std::string_view(dir.host));
    host += '/';
    host += name;
    struct stat st;
    if (::stat(host.c_str(), &st) != 0)
      continue;  // a dangling link
    int entry_attrib =
        attributes_from(S_ISDIR(st.st_mode), (st.st_mode & S_IWUSR) != 0, host, name);
    // The pattern is held against the short name, not the host name, so a long name is found by
    // its 8.3 form.
    if (!wanted(entry_attrib, attrib) || !dos_names::fcb_match(fcb, short_name))
      continue;
    DosEntry& entry = found.emplace_back();
    std::memcpy(entry.name.data(), short_name.data(), short_name.size());
    entry.name[short_name.size()] = '\0';
    entry.attrib = entry_attrib;
    entry.size = S_ISDIR(st.st_mode) ? 0 : st.st_size;
    entry.mtime = st.st_mtime;
  }
}

int DosDisk::findfirst(const char* pattern, dos::ffblk* block, int attrib) {
  if (block == nullptr)
    return -1;
  // Cleared before anything can fail: after a failed search, or one with a single match,
  // `findnext` ends at once.
  block->ff_reserved = 0;
  if (pattern == nullptr || attrib == dos::FA_LABEL)
    return -1;  // no disk here has a label
  if (!search_entries(pattern, attrib))
    return -1;
  std::vector<DosEntry>& found = scratch_->found;
  if (found.empty())
    return -1;

  fill(block, found.front());
  if (found.size() == 1)
    return 0;
  // Takes the first free slot, or else the one whose search started longest ago. The block of a
  // search pushed out this way gets -1 from its next `findnext`.
  DosSearch* slot = &searches_.front();
  for (DosSearch& search : searches_) {
    if (search.id == 0) {
      slot = &search;
      break;
    }
    if (search.started < slot->started)
      slot = &search;
  }
  slot->id = next_search_id_;
  // Ids run from 1 to INT32_MAX and then from 1 again, skipping 0, which stands for no search.
  next_search_id_ = next_search_id_ == INT32_MAX ? 1 : next_search_id_ + 1;
  slot->started = ++searches_started_;
  // Swapping saves a copy and leaves the memo intact, as that holds a list of its own. The slot's
  // old entries land in `found`, which the next search overwrites.
  slot->entries.swap(found);
  // Entry 0 has already been given to the caller.
  slot->next = 1;
  block->ff_reserved = slot->id;
  return 0;
}

bool DosDisk::search_entries(const char* pattern, int attrib) {
  std::string_view text(pattern);
  size_t cut = text.find_last_of("\\/");
  std::string_view folder;
  std::string_view name;
  if (cut != std::string_view::npos) {
    folder = text.substr(0, cut + 1);
    name = text.substr(cut + 1);
  } else if (text.size() >= 2 && text[1] == ':') {
    folder = text.substr(0, 2);
    name = text.substr(2);
  } else {
    folder = ".";
    name = text;
  }
  if (name.empty())
    return false;
  for (SearchMemo& memo : scratch_->searches) {
    if (memo.attrib != attrib || memo.pattern != text)
      continue;
    // A memo whose folder has changed is passed over here and removed further down, once the new
    // result can be kept.
    if (changes_->listing_stamp(memo.folder) != memo.stamp)
      break;
    // Copied, not moved: the memo must serve again after `findfirst` swaps `found` away.
    scratch_->found = memo.found;
    return true;
  }
  if (!search_on_host(folder, name, attrib))
    return false;
  std::optional<uint64_t> stamp;
  if (rememberable(pattern))
    stamp = changes_->listing_stamp(scratch_->search_place.host);
  // Without a stamp the result is still good for this call; it is just not kept.
  if (!stamp)
    return true;
  auto& memos = scratch_->searches;
  memos.erase(std::remove_if(memos.begin(), memos.end(),
                             [&](const SearchMemo& m) {
                               return m.attrib == attrib && m.pattern == text;
                             }),
              memos.end());
  if (memos.size() >= 8)
    memos.erase(memos.begin());
  memos.push_back(SearchMemo{std::string(text), attrib, scratch_->search_place.host, *stamp,
                             scratch_->found});
  return true;
}

bool DosDisk::search_on_host(std::string_view folder, std::string_view name, int attrib) {
  DosPlace& dir = scratch_->search_place;
  // The listing is held to the stat of its folder: a fresh one.
  if (!locate_on_host(folder, dir) || !dir.is_dir)
    return false;
  std::string fcb = dos_names::fcb_pattern(name);
  std::vector<DosEntry>& found = scratch_->found;
  // An earlier search may have left its entries, or those of a reused slot, in here.
  found.clear();
  // The root has no dot entries. Elsewhere they come first, and only when folders are asked for
  // and the pattern fits: *.* takes them, *.TXT does not, as their extension is blank.
  if (!dir.names.empty()) {
    for (const char* dots : {".", ".."}) {
      if (!wanted(dos::FA_DIREC, attrib) || !dos_names::fcb_match(fcb, dots))
        continue;
      DosEntry& entry = found.emplace_back();
      std::strcpy(entry.name.data(), dots);
      entry.attrib = dos::FA_DIREC;
    }
  }
  list_dir(dir, fcb, attrib, found);
  return true;
}

int DosDisk::findnext(dos::ffblk* block) {
  if (block == nullptr || block->ff_reserved == 0)
    return -1;
  auto it = std::find_if(searches_.begin(), searches_.end(),
                         [&](const DosSearch& s) { return s.id == block->ff_reserved; });
  // The slot was taken by a newer search or freed by `close_all`.
  if (it == searches_.end()) {
    block->ff_reserved = 0;
    return -1;
  }
  // The slot is freed by the call after the last entry, not by the one that gives it; a program
  // that stops earlier keeps its slot until it is taken over or `close_all` runs.
  if (it->next >= it->entries.size()) {
    it->id = 0;
    block->ff_reserved = 0;
    return -1;
  }
  fill(block, it->entries[it->next++]);
  return 0;
}
