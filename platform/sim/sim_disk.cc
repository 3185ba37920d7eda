// The simulated PC's disk: drive C: on a host folder, with DOS attributes kept beside it.
#include "platform/sim/sim_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "platform/common/dos_names.h"
#include "platform/common/fd_write.h"
#include "platform/common/folder_changes.h"
#include "platform/sim/sim_context.h"

namespace sim {

namespace {

// Serves DOS paths from a host folder and lets the scenario change that folder behind the
// programs' backs. SimDisk hands a DosDisk its helpers: the attribute marks, the log watcher and
// the reporter. Scenario calls turn a DOS path into a host path through locate, act on the host
// file, and keep the marks in step. The room for writes is installed in host_write for the whole
// process, so the scenario's own writes raise a flag to pass it.
constexpr int kDriveC = 2;
constexpr int kFlags = dos::FA_RDONLY | dos::FA_HIDDEN | dos::FA_SYSTEM;

/// The hidden, system and read-only marks, which a host folder cannot hold, by host path.
class MarkedAttributes : public DiskAttributes {
 public:
  int flags(const std::string& host_path, const std::string&, bool) const override {
    auto it = marks_.find(host_path);
    return it == marks_.end() ? 0 : it->second;
  }
  // Zero removes the entry, so the map holds marked paths only and a missing path reads as no
  // flags.
  void set(const std::string& host_path, int flags) {
    if (flags == 0) {
      marks_.erase(host_path);
    } else {
      marks_[host_path] = flags;
    }
  }
  // Marks are keyed by path, not by file: without this, a new file made where a deleted one stood
  // would inherit its attributes and stay unopenable.
  void forget(const std::string& host_path) {
    marks_.erase(host_path);
    unopenable_.erase(host_path);
  }
  bool openable(const std::string& host_path) const override {
    return unopenable_.count(host_path) == 0;
  }
  void make_unopenable(const std::string& host_path) { unopenable_.insert(host_path); }

 private:
  std::map<std::string, int> marks_;
  std::set<std::string> unopenable_;
};

/// The room left on the disk for the programs' writes.
class DiskRoom : public fd_write::Room {
 public:
  // Grants what fits and takes it off the room at once. With 100 bytes left, a request for 150
  // gets 100 and the next one gets 0. Without a limit, or for the scenario's own files, the whole
  // request is granted and nothing is counted.
  size_t room(int, size_t wanted) override {
    if (world_writing || !left)
      return wanted;
    size_t n = static_cast<size_t>(std::min<int64_t>(*left, static_cast<int64_t>(wanted)));
    *left -= static_cast<int64_t>(n);
    return n;
  }
  std::optional<int64_t> left;
  bool world_writing = false;  ///< the scenario's own files, which are written whatever the room
};

/// Every text a program writes to its log file goes into the trace, one event a write. Without
/// a sink nothing is built: a logged line then costs the disk no allocation.
class LogWatch : public DiskObserver {
 public:
  std::string name;

  void text_written(const std::string& dos_path, std::string_view text) override {
    if (!tracing() || this->name.empty())
      return;
    // A path without a backslash gives npos, and npos + 1 wraps to 0, so the whole path is then
    // taken as the name.
    size_t cut = dos_path.find_last_of('\\');
    std::string_view name = std::string_view(dos_path).substr(cut + 1);
    if (dos_names::iequal(name, this->name))
      trace(std::string("log ") + quoted(text));
  }
};

/// What the disk tells the user goes into the trace as the program's standard error would.
class TraceReporter : public DiskReporter {
 public:
  void report(std::string_view line) override { trace(std::string("stderr ") + quoted(line)); }
};

bool write_host(const std::string& host, const std::string& bytes, bool append) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  int fd = ::open(host.c_str(), flags, 0666);
  if (fd < 0)
    return false;
  bool ok = fd_write::write_all(fd, bytes);
  return ::close(fd) == 0 && ok;
}

}  // namespace

bool make_host_folder(const std::string& host_folder) {
  struct stat st;
  if (::stat(host_folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return true;
  std::error_code error;
  std::filesystem::create_directories(host_folder, error);
  return std::filesystem::is_directory(host_folder, error);
}

struct SimDisk::Impl {
  /// The simulated PC's programs write only through its disk, and its scenario through the
  /// statements here: together they see every change of its folders.
  FolderChanges changes;
  DosDisk dos;
  MarkedAttributes marks;
  LogWatch log_watch;
  TraceReporter reporter;
  DiskRoom room;

  ~Impl() { fd_write::set_room(nullptr); }
  /// A write of the scenario's own, which the room does not limit.
  bool world_write(const std::string& host, const std::string& bytes, bool append) {
    room.world_writing = true;
    bool ok = write_host(host, bytes, append);
    room.world_writing = false;
    dos.changed(host, FolderChanges::Change::Entries);
    return ok;
  }

  /// A place for a file that the scenario makes, its folders made first.
  std::optional<DosPlace> file_place(const std::string& dos_path) {
    auto place = dos.locate(dos_path);
    if (!place || place->names.empty() || place->is_dir)
      return std::nullopt;
    if (!dos.make_folders(*place, false))
      return std::nullopt;
    // Located a second time because the first place was worked out before its folders were made.
    return dos.locate(dos_path);
  }
};

SimDisk::SimDisk(const std::string& host_folder) : impl_(std::make_unique<Impl>()) {
  make_host_folder(host_folder);
  DosDisk& d = impl_->dos;
  d.map_drive(kDriveC, host_folder);
  d.set_upper_case_new_names(true);
  d.set_attributes(&impl_->marks);
  d.set_observer(&impl_->log_watch);
  d.set_reporter(&impl_->reporter);
  d.set_reports_dos_paths(true);
  d.set_folder_changes(&impl_->changes);
  make_dir("C:\\WINDOWS");
  auto win_com = d.locate("C:\\WINDOWS\\WIN.COM");
  if (win_com && !win_com->exists)
    write_file("C:\\WINDOWS\\WIN.COM", "");
  d.set_windows_dir("C:\\WINDOWS");
}

SimDisk::~SimDisk() = default;

DosDisk& SimDisk::dos() {
  return impl_->dos;
}

bool SimDisk::write_file(const std::string& dos_path, const std::string& bytes) {
  auto place = impl_->file_place(dos_path);
  return place && impl_->world_write(place->host, bytes, false);
}

bool SimDisk::append_file(const std::string& dos_path, const std::string& bytes) {
  auto place = impl_->file_place(dos_path);
  return place && impl_->world_write(place->host, bytes, true);
}

bool SimDisk::make_dir(const std::string& dos_path) {
  auto place = impl_->dos.locate(dos_path);
  if (!place || (place->exists && !place->is_dir))
    return false;
  // A folder that is there has its folders above it: nothing to make.
  return place->is_dir || impl_->dos.make_folders(*place, true);
}

bool SimDisk::set_attrib(const std::string& dos_path, const std::string& attribute) {
  auto place = impl_->dos.locate(dos_path);
  if (!place || !place->exists || place->names.empty())
    return false;
  int flags = impl_->marks.flags(place->host, place->names.back(), true);
  if (attribute == "hidden") {
    flags |= dos::FA_HIDDEN;
  } else if (attribute == "system") {
    flags |= dos::FA_SYSTEM;
  } else if (attribute == "readonly") {
    flags |= dos::FA_RDONLY;
  } else if (attribute == "normal") {
    flags = 0;
  } else {
    return false;
  }
  impl_->marks.set(place->host, flags & kFlags);
  impl_->dos.changed(place->host, FolderChanges::Change::Content);
  return true;
}

bool SimDisk::delete_file(const std::string& dos_path) {
  auto place = impl_->dos.locate(dos_path);
  if (!place || !place->exists || place->is_dir)
    return false;
  impl_->dos.changed(place->host, FolderChanges::Change::Entries);
  if (::unlink(place->host.c_str()) != 0)
    return false;
  impl_->marks.forget(place->host);
  return true;
}

bool SimDisk::set_size(const std::string& dos_path, int64_t size) {
  if (size < 0)
    return false;
  auto place = impl_->file_place(dos_path);
  if (!place)
    return false;
  if (!place->exists && !impl_->world_write(place->host, "", false))
    return false;
  impl_->dos.changed(place->host, FolderChanges::Change::Entries);
  return ::truncate(place->host.c_str(), static_cast<off_t>(size)) == 0;
}

void SimDisk::trace_writes_of(const char* file_name) {
  impl_->log_watch.name = file_name != nullptr ? file_name : "";
}

bool SimDisk::make_unopenable(const std::string& dos_path) {
  auto place = impl_->dos.locate(dos_path);
  if (!place || !place->exists || place->is_dir)
    return false;
  impl_->marks.make_unopenable(place->host);
  impl_->dos.changed(place->host, FolderChanges::Change::Content);
  return true;
}

bool SimDisk::replace_by_folder(const std::string& dos_path) {
  auto place = impl_->dos.locate(dos_path);
  if (!place || place->names.empty())
    return false;
  impl_->dos.changed(place->host, FolderChanges::Change::Entries);
  if (place->exists && !place->is_dir) {
    if (::unlink(place->host.c_str()) != 0)
      return false;
    impl_->marks.forget(place->host);
  }
  return make_dir(dos_path);
}

void SimDisk::set_room(std::optional<int64_t> bytes) {
  impl_->room.left = bytes;
  fd_write::set_room(bytes ? &impl_->room : nullptr);
}

bool SimDisk::may_change_outside(const std::string& dos_path) {
  auto place = impl_->dos.locate(dos_path);
  if (!place || (place->exists && !place->is_dir))
    return false;
  impl_->changes.read_through(place->host);
  return true;
}

std::string SimDisk::host_path(const std::string& dos_path) const {
  auto place = impl_->dos.locate(dos_path);
  return place ? place->host : std::string();
}

}  // namespace sim

DosDisk& active_disk() {
  return sim::disk().dos();
}
