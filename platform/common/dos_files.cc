// Streams and file handles of DosDisk: fopen and the rest, OpenFile, _llseek and _lclose.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/common/dos_disk.h"
#include "platform/common/dos_disk_parts.h"

namespace {

using disk_parts::kOpenHandles;
using disk_parts::kOpenStreams;

// Carries out DOS file calls on host files through two tables: `streams_` for text streams and
// `handles_` for numbered handles. A stream call looks its pointer up in `streams_`, lets
// `text_stream` do the work, then hands the stream to `take_write_outcome`, which notes the change
// and reports writing that starts or stops failing. OpenFile first tries to repeat an outcome
// remembered for the same path and style; otherwise it opens on the host and may remember the
// result in `scratch_`. A repeated handle has no descriptor (fd -1), so seeking and closing treat
// it apart.
constexpr HFILE kFirstHandle = 5;  // 0 to 4 are DOS's standard handles

constexpr UINT kFileNotFound = 2;
constexpr UINT kPathNotFound = 3;
constexpr UINT kTooManyFiles = 4;
constexpr UINT kAccessDenied = 5;

/// Adds `text` to the path of `of` at `at`, as much as fits before the terminator.
size_t put_path(OFSTRUCT* of, size_t at, std::string_view text) {
  // `at` must not pass the array size less one, or the unsigned subtraction wraps. At that limit n
  // is 0, so the further pieces of a long path add nothing.
  size_t n = std::min(text.size(), sizeof of->szPathName - 1 - at);
  std::memcpy(of->szPathName + at, text.data(), n);
  return at + n;
}

/// The DOS text of `place` when it was found, otherwise `path` as given, cut to fit.
void note(OFSTRUCT* of, const DosPlace* place, const char* path, UINT error) {
  if (of == nullptr)
    return;
  of->cBytes = static_cast<BYTE>(sizeof(OFSTRUCT));
  of->fFixedDisk = 1;
  of->nErrCode = error;
  // The terminator comes from this zeroing, since `put_path` copies text without one.
  std::memset(of->szPathName, 0, sizeof of->szPathName);
  if (place == nullptr) {
    put_path(of, 0, path);
    return;
  }
  // Drive 0 is A: drive 2 with the names DOS and A.TXT gives C:\DOS\A.TXT, and with no names just
  // C:\.
  const char drive[] = {static_cast<char>('A' + place->drive), ':', '\\'};
  size_t at = put_path(of, 0, std::string_view(drive, sizeof drive));
  for (size_t i = 0; i < place->names.size(); ++i) {
    if (i > 0)
      at = put_path(of, at, "\\");
    at = put_path(of, at, place->names[i]);
  }
}

}  // namespace

// A plain loop: a program has a stream or two open, and every fgets comes through here. No
// open stream is null, so a null one is never found.
bool DosDisk::is_open(const dos::FILE* stream) const {
  // Only addresses are compared, so a pointer to a stream already closed is turned down without
  // being read.
  for (const auto& open : streams_)
    if (open.get() == stream)
      return true;
  return false;
}

void DosDisk::open_failed(const std::string& path, const char* reason) {
  last_open_failure_.path = path;
  last_open_failure_.reason = reason;
}

dos::FILE* DosDisk::fopen(const char* path, const char* mode_text) {
  auto mode = text_stream::parse_mode(mode_text);
  // This refusal leaves `last_open_failure_` as it was; the later ones record a path and a reason.
  if (path == nullptr || !mode)
    return nullptr;
  if (streams_.size() >= kOpenStreams) {
    open_failed(path, std::strerror(EMFILE));
    return nullptr;
  }
  auto place = locate(path);
  if (!place) {
    open_failed(path, "no such drive");
    return nullptr;
  }
  // A refused write goes through `write_open_failed`, which may also report it; a refused read is
  // just recorded for the caller.
  auto refuse = [&](int error) -> dos::FILE* {
    if (mode->write)
      write_open_failed(place->host, error);
    else
      open_failed(place->host, std::strerror(error));
    return nullptr;
  };
  if (place->is_dir)
    return refuse(EISDIR);
  if (!place->exists && (!mode->create || !place->parent_exists))
    return refuse(ENOENT);
  // The read-only attribute stops writing but not reading, while `openable` can refuse either.
  if ((place->exists && mode->write && (attributes_of(*place) & dos::FA_RDONLY)) ||
      !openable(*place))
    return refuse(EACCES);
  auto stream = text_stream::open(place->host, dos_text(place->drive, place->names), *mode);
  if (!stream)
    return refuse(errno);
  // `place` was filled in before the open, so `exists` still tells whether the file was there
  // already (its content changes) or is new (the folder gains an entry).
  if (mode->write)
    changed(place->host,
            place->exists ? FolderChanges::Change::Content : FolderChanges::Change::Entries);
  // Each path is kept once and stays after the stream closes: `write_open_failed` needs it to know
  // a file that was written earlier.
  if (mode->write &&
      std::find(written_files_.begin(), written_files_.end(), place->host) == written_files_.end())
    written_files_.push_back(place->host);
  // The vector owns the stream through a pointer, so the address given to the caller holds when
  // the vector grows.
  streams_.push_back(std::move(stream));
  return streams_.back().get();
}

// A file that cannot be opened again (a folder in its place, made read-only) loses what would
// have been written as a failed write does: said once, and once more by the first write that
// works. A file never opened for writing is the caller's to report.
void DosDisk::write_open_failed(const std::string& host_path, int error) {
  open_failed(host_path, std::strerror(error));
  if (std::find(written_files_.begin(), written_files_.end(), host_path) != written_files_.end())
    write_outcome(host_path, error);
}

bool DosDisk::openable(const DosPlace& place) const {
  return !place.exists || attributes_ == nullptr || attributes_->openable(place.host);
}

std::string DosDisk::reported_name(const std::string& host_path) const {
  std::string dos_path = reports_dos_paths_ ? dos_path_of_host(host_path) : std::string();
  return dos_path.empty() ? host_path : dos_path;
}

// `failing_writes_` holds the paths whose last known write failed, and a report is made just when
// a path enters or leaves it. Outcomes of EIO, EIO, 0, 0 for one file give two reports: one at the
// first failure, one at the first success. The list is kept up even without a reporter.
void DosDisk::write_outcome(const std::string& host_path, int error) {
  auto it = std::find(failing_writes_.begin(), failing_writes_.end(), host_path);
  if (error != 0 && it == failing_writes_.end()) {
    failing_writes_.push_back(host_path);
    if (reporter_ != nullptr)
      reporter_->report("cannot write " + reported_name(host_path) + ": " + std::strerror(error) +
                        "; what is written there is lost until writing works again");
  } else if (error == 0 && it != failing_writes_.end()) {
    failing_writes_.erase(it);
    if (reporter_ != nullptr)
      reporter_->report("writing " + reported_name(host_path) + " works again");
  }
}

void DosDisk::take_write_outcome(dos::FILE& stream) {
  if (!stream.wrote)
    return;
  // Clearing the flag makes an outcome count once, though this runs after every put, get, seek and
  // close.
  stream.wrote = false;
  changed(stream.host_path, FolderChanges::Change::Content);
  write_outcome(stream.host_path, stream.write_error);
}

int DosDisk::fclose(dos::FILE* stream) {
  auto it = std::find_if(streams_.begin(), streams_.end(),
                         [&](const auto& s) { return s.get() == stream; });
  if (stream == nullptr || it == streams_.end())
    return -1;
  int result = text_stream::close(**it, durable_);
  // The outcome is read from the stream after closing and before erasing, which destroys it. The
  // stream is gone afterwards even when the close fails.
  take_write_outcome(**it);
  streams_.erase(it);
  return result;
}

int DosDisk::fputs(const char* text, dos::FILE* stream) {
  if (text == nullptr || !is_open(stream))
    return -1;
  // The observer is offered the text before the result is known, and hears of it as written only
  // when `put` gives 0.
  if (observer_ != nullptr && stream->mode.write)
    observer_->text_offered(stream->dos_path, text);
  int result = text_stream::put(*stream, text);
  take_write_outcome(*stream);
  if (result == 0 && observer_ != nullptr)
    observer_->text_written(stream->dos_path, text);
  return result;
}

char* DosDisk::fgets(char* buffer, int size, dos::FILE* stream) {
  if (!is_open(stream))
    return nullptr;
  char* got = text_stream::get(*stream, buffer, size);
  take_write_outcome(*stream);  // what was still pending is written first
  return got;
}

int DosDisk::fseek(dos::FILE* stream, long offset, int origin) {
  if (!is_open(stream))
    return -1;
  int result = text_stream::seek(*stream, offset, origin);
  take_write_outcome(*stream);
  return result;
}

void DosDisk::abandon_all() {
  // Dropping the pending text first leaves `close_all` none of it to write.
  for (auto& stream : streams_) stream->pending.clear();
  close_all();
}

void DosDisk::close_all() {
  for (auto& stream : streams_) {
    text_stream::close(*stream, durable_);
    take_write_outcome(*stream);
  }
  streams_.clear();
  // Handles made by `open_as_before` carry fd -1 and have nothing to close on the host.
  for (DosHandle& handle : handles_)
    if (handle.fd >= 0)
      ::close(handle.fd);
  handles_.clear();
  // Id 0 marks a free search slot, so a block from an earlier search no longer finds its entries.
  for (DosSearch& search : searches_) search.id = 0;
}

HFILE DosDisk::OpenFile(const char* path, OFSTRUCT* of, UINT style) {
  if (path == nullptr)
    return HFILE_ERROR;
  if (changes_ == nullptr)
    return open_on_host(path, of, style);
  // 0 can mean "nothing remembered" because handle numbers start at 5 and a repeated failure gives
  // HFILE_ERROR.
  HFILE file = open_as_before(path, style, of);
  if (file != 0)
    return file;
  // A local record is filled in so that the outcome can be remembered even when the caller passes
  // no `of`.
  OFSTRUCT seen;
  file = open_on_host(path, &seen, style);
  remember_open(path, style, file, seen);
  if (of != nullptr)
    *of = seen;
  return file;
}

namespace {

constexpr size_t kMemos = 8;

// Memos stand oldest first: with eight kept, a ninth pushes out the front one.
template <class Memo>
Memo& newest_slot(std::vector<Memo>& memos) {
  if (memos.size() >= kMemos)
    memos.erase(memos.begin());
  return memos.emplace_back();
}

}  // namespace

// Must run straight after `open_on_host`: it reads the place left in `scratch_` and takes the last
// entry of `handles_` for the file just opened.
void DosDisk::remember_open(const char* path, UINT style, HFILE file, const OFSTRUCT& of) {
  const DosPlace& place = scratch_->open_place;
  // Only what the disk decides is kept: not a full handle table, nor a missing folder.
  if ((style & 3) != 0 || of.nErrCode == kTooManyFiles || of.nErrCode == kPathNotFound ||
      place.names.empty())
    return;
  if (!rememberable(path))
    return;
  std::optional<uint64_t> stamp = changes_->entry_stamp(place.host);
  if (!stamp)
    return;
  int64_t size = 0;
  if (file != HFILE_ERROR) {
    struct stat st;
    if (::fstat(handles_.back().fd, &st) != 0)
      return;
    size = st.st_size;
  }
  auto& memos = scratch_->opens;
  // An older memo of the same path and style has to go, because `open_as_before` stops at the
  // first match and a stale one would hide the new one.
  memos.erase(std::remove_if(memos.begin(), memos.end(),
                             [&](const OpenMemo& m) { return m.path == path && m.style == style; }),
              memos.end());
  OpenMemo& memo = newest_slot(memos);
  memo = OpenMemo{path, style, *stamp, file != HFILE_ERROR, size, of, place};
}

/// 0 when there is no outcome to repeat.
HFILE DosDisk::open_as_before(const char* path, UINT style, OFSTRUCT* of) {
  for (OpenMemo& memo : scratch_->opens) {
    if (memo.style != style || memo.path != path)
      continue;
    // An entry that no longer has a stamp also compares unequal, and the file is then opened on
    // the host again.
    if (changes_->entry_stamp(memo.place.host) != memo.stamp)
      return 0;
    if (!memo.opened) {
      if (of != nullptr)
        *of = memo.of;
      return HFILE_ERROR;
    }
    // Whether the table is full depends on the moment, so it is tested afresh and not taken from
    // the memo.
    if (handles_.size() >= kOpenHandles) {
      note(of, &memo.place, path, kTooManyFiles);
      return HFILE_ERROR;
    }
    // Takes the lowest free number: with 5 and 7 open, the next is 6.
    HFILE number = kFirstHandle;
    while (std::any_of(handles_.begin(), handles_.end(),
                       [&](const DosHandle& h) { return h.number == number; }))
      ++number;
    if (of != nullptr)
      *of = memo.of;
    // No host file is opened; the remembered size and a position starting at 0 are what `_llseek`
    // works from.
    handles_.push_back(DosHandle{number, -1, memo.size, 0});
    return number;
  }
  return 0;
}

HFILE DosDisk::open_on_host(const char* path, OFSTRUCT* of, UINT style) {
  DosPlace& place = scratch_->open_place;
  const DosPlace* found = locate_into(path, place) ? &place : nullptr;
  if (found == nullptr || !place.exists || place.is_dir) {
    // A folder named as the file gives "file not found" too, as long as its parent exists.
    note(of, found, path, found != nullptr && place.parent_exists ? kFileNotFound : kPathNotFound);
    return HFILE_ERROR;
  }
  // The low two bits choose the access: 0 reads, 1 writes, 2 does both, and 3 is refused.
  int access = style & 3;
  if (access == 3) {
    note(of, found, path, kAccessDenied);
    return HFILE_ERROR;
  }
  if ((access != 0 && (attributes_of(place) & dos::FA_RDONLY)) || !openable(place)) {
    note(of, found, path, kAccessDenied);
    return HFILE_ERROR;
  }
  HFILE number = kFirstHandle;
  while (std::any_of(handles_.begin(), handles_.end(),
                     [&](const DosHandle& h) { return h.number == number; }))
    ++number;
  if (handles_.size() >= kOpenHandles) {
    note(of, found, path, kTooManyFiles);
    return HFILE_ERROR;
  }
  // Without O_CREAT a file that vanished since it was located is not made anew; the open fails and
  // is noted as access denied.
  int flags = O_CLOEXEC | (access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR);
  int fd = ::open(place.host.c_str(), flags);
  if (fd < 0) {
    note(of, found, path, kAccessDenied);
    return HFILE_ERROR;
  }
  note(of, found, path, 0);
  // The new handle goes at the back, where `remember_open` looks for it.
  handles_.push_back(DosHandle{number, fd});
  return number;
}

/// A file of 2 GB or more reports 2 GB less one byte, the largest position a LONG holds.
LONG DosDisk::_llseek(HFILE file, LONG offset, int origin) {
  auto it = std::find_if(handles_.begin(), handles_.end(),
                         [&](const DosHandle& h) { return h.number == file; });
  if (it == handles_.end() || origin < 0 || origin > 2)
    return -1;
  if (it->fd < 0) {
    // As lseek on the file as it was seen: nothing has changed it since.
    const int64_t base = origin == 0 ? 0 : origin == 1 ? it->pos : it->size;
    // The sum is taken in 64 bits. With a size of 100, offset -10 from the end gives 90, and a
    // further 5 from the current position gives 95.
    const int64_t at = base + offset;
    if (at < 0)
      return -1;
    // The full position is kept even when the returned one is capped, so later relative seeks
    // start from the right place. A seek before the start leaves it unchanged.
    it->pos = at;
    return static_cast<LONG>(std::min<int64_t>(at, INT32_MAX));
  }
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  off_t at = ::lseek(it->fd, offset, whence);
  if (at < 0)
    return -1;
  return static_cast<LONG>(std::min<off_t>(at, INT32_MAX));
}

HFILE DosDisk::_lclose(HFILE file) {
  auto it = std::find_if(handles_.begin(), handles_.end(),
                         [&](const DosHandle& h) { return h.number == file; });
  if (it == handles_.end())
    return HFILE_ERROR;
  if (it->fd >= 0)
    ::close(it->fd);
  // Erasing the entry frees its number for the next open.
  handles_.erase(it);
  return 0;
}
