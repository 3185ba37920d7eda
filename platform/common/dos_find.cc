// The directory search: find first, find next, with DOS attribute filtering and 8.3 names.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <set>

#include "platform/common/dos_disk.h"
#include "platform/common/dos_disk_parts.h"
#include "platform/common/dos_names.h"

namespace {

// Searches a program started and never finished; the oldest go first beyond this.
constexpr size_t kOpenSearches = 16;

uint16_t dos_date(const std::tm& t) {
  if (t.tm_year < 80)
    return 0;
  return static_cast<uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

uint16_t dos_time(const std::tm& t) {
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
  block->ff_fsize = static_cast<int32_t>(std::min<int64_t>(entry.size, INT32_MAX));
  std::memset(block->ff_name, 0, sizeof block->ff_name);
  std::strncpy(block->ff_name, entry.name.c_str(), sizeof block->ff_name - 1);
}

// Hidden, system and folder entries are listed only when asked for; read-only and archive
// entries always.
bool wanted(int entry_attrib, int attrib) {
  int special = entry_attrib & (dos::FA_HIDDEN | dos::FA_SYSTEM | dos::FA_DIREC);
  return (special & ~attrib) == 0;
}

}  // namespace

namespace disk_parts {

std::vector<std::string> host_names(const std::string& host_dir) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(host_dir.c_str());
  if (dir == nullptr)
    return names;
  while (dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
      continue;
    names.emplace_back(e->d_name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> short_names(const std::vector<std::string>& names) {
  std::vector<std::string> shorts(names.size());
  std::set<std::string> taken;
  for (size_t i = 0; i < names.size(); ++i) {
    if (!dos_names::fits_83(names[i]))
      continue;
    std::string form = dos_names::upper(names[i]);
    if (taken.insert(form).second)
      shorts[i] = form;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (!shorts[i].empty())
      continue;
    for (int n = 1;; ++n) {
      std::string form = dos_names::short_form(names[i], n);
      if (taken.insert(form).second) {
        shorts[i] = form;
        break;
      }
    }
  }
  return shorts;
}

bool is_folder(const std::string& host_path) {
  struct stat st;
  return ::stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace disk_parts

std::vector<DosEntry> DosDisk::list_dir(const DosPlace& dir) const {
  std::vector<DosEntry> entries;
  std::vector<std::string> names = disk_parts::host_names(dir.host);
  std::vector<std::string> shorts = disk_parts::short_names(names);
  for (size_t i = 0; i < names.size(); ++i) {
    DosPlace place = dir;
    place.names.push_back(names[i]);
    place.host = disk_parts::host_of(folders_[dir.drive], place.names);
    struct stat st;
    if (::stat(place.host.c_str(), &st) != 0)
      continue;  // a dangling link
    DosEntry entry;
    entry.name = shorts[i];
    entry.attrib = attributes_of(place);
    entry.size = S_ISDIR(st.st_mode) ? 0 : st.st_size;
    entry.mtime = st.st_mtime;
    entries.push_back(entry);
  }
  return entries;
}

int DosDisk::findfirst(const char* pattern, dos::ffblk* block, int attrib) {
  if (block == nullptr)
    return -1;
  block->ff_reserved = 0;
  if (pattern == nullptr || attrib == dos::FA_LABEL)
    return -1;  // no disk here has a label
  std::string_view text(pattern);
  size_t cut = text.find_last_of("\\/");
  std::string folder;
  std::string_view name;
  if (cut != std::string_view::npos) {
    folder = std::string(text.substr(0, cut + 1));
    name = text.substr(cut + 1);
  } else if (text.size() >= 2 && text[1] == ':') {
    folder = std::string(text.substr(0, 2));
    name = text.substr(2);
  } else {
    folder = ".";
    name = text;
  }
  auto dir = locate(folder);
  if (name.empty() || !dir || !dir->is_dir)
    return -1;

  std::string fcb = dos_names::fcb_pattern(name);
  std::deque<DosEntry> found;
  if (!dir->names.empty()) {
    for (const char* dots : {".", ".."}) {
      DosEntry entry;
      entry.name = dots;
      entry.attrib = dos::FA_DIREC;
      if (wanted(entry.attrib, attrib) && dos_names::fcb_match(fcb, dots))
        found.push_back(entry);
    }
  }
  for (DosEntry& entry : list_dir(*dir))
    if (wanted(entry.attrib, attrib) && dos_names::fcb_match(fcb, entry.name))
      found.push_back(std::move(entry));
  if (found.empty())
    return -1;

  fill(block, found.front());
  found.pop_front();
  if (found.empty())
    return 0;
  if (searches_.size() >= kOpenSearches)
    searches_.erase(searches_.begin());
  auto search = std::make_unique<DosSearch>();
  search->id = next_search_id_;
  next_search_id_ = next_search_id_ == INT32_MAX ? 1 : next_search_id_ + 1;
  search->rest = std::move(found);
  block->ff_reserved = search->id;
  searches_.push_back(std::move(search));
  return 0;
}

int DosDisk::findnext(dos::ffblk* block) {
  if (block == nullptr || block->ff_reserved == 0)
    return -1;
  auto it = std::find_if(searches_.begin(), searches_.end(),
                         [&](const auto& s) { return s->id == block->ff_reserved; });
  if (it == searches_.end()) {
    block->ff_reserved = 0;
    return -1;
  }
  DosSearch& search = **it;
  if (search.rest.empty()) {
    searches_.erase(it);
    block->ff_reserved = 0;
    return -1;
  }
  fill(block, search.rest.front());
  search.rest.pop_front();
  return 0;
}
