// A drive C: that is as new for every input without being made anew: what a run left in it
// goes, and what the simulated PC makes on a new drive stays as it made it.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/common/fd_write.h"
#include "platform/sim/sim_pc.h"

namespace fuzz {

class FreshDrive {
 public:
  /// Lets a simulated PC make a new drive in the empty folder `path` and keeps what it holds
  /// then: the folders and files, their permissions and bytes.
  explicit FreshDrive(std::string path) : path_(std::move(path)) {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    { sim::SimPC made(path_, sim::Programs{}); }
    new_drive_ = seen(path_);
    check(new_drive_.folder, "the new drive is no folder");
  }

  const std::string& path() const { return path_; }

  /// Makes the folder hold exactly what it held when the disk had just made it.
  void renew() const { renew_folder(path_, new_drive_, {}, {}); }

  /// As renew() and then the file at `relative` (in a folder of the new drive) written anew
  /// with `bytes`: the file a run left there is kept and rewritten when it is a plain file with
  /// the permissions a new file gets, which spares the disk a file removed and made again.
  void renew_with(std::string_view relative, std::string_view bytes) const {
    const std::string file = path_ + "/" + std::string(relative);
    const size_t slash = file.rfind('/');
    renew_folder(path_, new_drive_, std::string_view(file).substr(0, slash),
                 std::string_view(file).substr(slash + 1));
    if (!rewrite(file, bytes)) {
      remove_entry(file);
      check(write_bytes(file, bytes), "cannot put the file on the drive");
    }
  }

 private:
  /// An entry as the new drive has it.
  struct Entry {
    bool folder = false;
    mode_t mode = 0;
    std::string bytes;               ///< of a file
    std::map<std::string, Entry, std::less<>> in;  ///< of a folder
  };

  static Entry seen(const std::string& path) {
    Entry entry;
    struct stat st {};
    check(::lstat(path.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)),
          "the new drive holds what is neither a file nor a folder");
    entry.folder = S_ISDIR(st.st_mode);
    entry.mode = st.st_mode & 07777;
    if (!entry.folder) {
      entry.bytes = file_bytes(path);
      return entry;
    }
    for_each_name(path, [&](std::string_view name) { entry.in.emplace(name, Entry{}); });
    for (auto& [name, inner] : entry.in) inner = seen(path + "/" + name);
    return entry;
  }

  /// True when the entry at `path` is still as `want`: its kind, permissions and (for a file) its
  /// bytes. A folder's entries are looked at when it is renewed.
  static bool as_made(const std::string& path, const Entry& want) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || (st.st_mode & 07777) != want.mode)
      return false;
    if (want.folder)
      return S_ISDIR(st.st_mode);
    return S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) == want.bytes.size() &&
           (want.bytes.empty() || file_bytes(path) == want.bytes);
  }

  static void make(const std::string& path, const Entry& want) {
    if (want.folder) {
      check(::mkdir(path.c_str(), want.mode) == 0, "cannot make a folder of the new drive");
    } else {
      check(write_bytes(path, want.bytes), "cannot make a file of the new drive");
    }
    // Made with the permissions the new drive had, whatever the process's umask.
    check(::chmod(path.c_str(), want.mode) == 0, "cannot set the permissions of the new drive");
  }

  /// Renews the folder at `path`; the entry `kept_name` of the folder `kept_in` stays.
  static void renew_folder(const std::string& path, const Entry& folder, std::string_view kept_in,
                           std::string_view kept_name) {
    // The names are read with getdents64 into storage kept from one input to the next, and
    // removed once all are read: a folder changed while it is read may skip names.
    static std::vector<std::string> extra;
    extra.clear();
    const bool keeps = path == kept_in;
    for_each_name(path, [&](std::string_view name) {
      if (folder.in.find(name) == folder.in.end() && !(keeps && name == kept_name))
        extra.emplace_back(name);
    });
    for (const std::string& name : extra) remove_entry(path + "/" + name);
    for (const auto& [name, want] : folder.in) {
      const std::string inner = path + "/" + name;
      if (!as_made(inner, want)) {
        remove_entry(inner);
        make(inner, want);
      }
      if (want.folder)
        renew_folder(inner, want, kept_in, kept_name);
    }
  }

  /// Writes `bytes` over the file at `path` when it is a plain file of its own (no other name
  /// of it, no link) with the permissions a new file gets; false, with nothing changed but
  /// perhaps the file's bytes, when it is anything else.
  static bool rewrite(const std::string& path, std::string_view bytes) {
    // Not blocking on a FIFO left under the name; never through a link. The file is the
    // drive's own, in a scratch folder of this process: no name outside it shares the bytes
    // that the truncation drops before the file is looked at.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      return false;
    struct stat st {};
    const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                       (st.st_mode & 07777) == new_file_mode();
    const bool written = plain && fd_write::write_all(fd, bytes);
    check(::close(fd) == 0 || !plain, "cannot put the file on the drive");
    check(written || !plain, "cannot put the file on the drive");
    return plain;
  }

  /// The permissions of a file made with 0666: what the process's umask leaves.
  static mode_t new_file_mode() {
    static const mode_t mode = [] {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
  }

  /// Calls `visit` with the name of each entry of the folder but "." and "..".
  template <typename Visit>
  static void for_each_name(const std::string& path, Visit visit) {
    alignas(8) static char records[32768];
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    check(fd >= 0, "cannot read the drive");
    for (;;) {
      const ssize_t got = ::getdents64(fd, records, sizeof records);
      check(got >= 0, "cannot read the drive");
      if (got == 0)
        break;
      for (size_t at = 0; at < static_cast<size_t>(got);) {
        const auto* d = reinterpret_cast<const dirent64*>(records + at);
        at += d->d_reclen;
        const std::string_view name = d->d_name;
        if (name != "." && name != "..")
          visit(name);
      }
    }
    ::close(fd);
  }

  static void remove_entry(const std::string& path) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
      return;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);  // a folder
    check(::access(path.c_str(), F_OK) != 0, "cannot empty the drive");
  }

  std::string path_;
  Entry new_drive_;
};

}  // namespace fuzz
