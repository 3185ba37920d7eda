// The DOS view of host folders: drive letters, the current drive and directory, names matched
// without regard to case, and DOS attributes.
//
// Paths: an optional drive letter and colon, then names separated by backslashes or forward
// slashes; a leading separator starts at the drive's root, otherwise at the drive's current
// directory. "." stays, ".." goes up and stops at the root, so no path leaves the host folder
// of its drive. When a native root is set (the Linux host), a path that starts with '/' is a
// path on that drive, whose folder is then the host's "/".
//
// Names: an existing name is found without regard to case: the name as written when it exists
// so, otherwise the first match in the order of the host names, otherwise an entry whose 8.3
// form matches. A new file or folder gets the name as written, or in upper case when
// upper_case_new_names is set (the simulated PC: DOS stores names in upper case).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/disk_report.h"
#include "platform/common/folder_changes.h"
#include "platform/common/text_stream.h"
#include "platform/dos.h"
#include "platform/win.h"

/// Where the FA_RDONLY, FA_HIDDEN and FA_SYSTEM bits of an entry come from.
class DiskAttributes {
 public:
  virtual ~DiskAttributes() = default;
  /// `name` is the entry's host name, `writable` whether the host lets its owner write it.
  /// Called while the disk is in the middle of a look-up: it must not call back into the disk.
  virtual int flags(const std::string& host_path, const std::string& name, bool writable) const = 0;
  /// False for a file that a test or a scenario has made impossible to open, as a file the
  /// program has no right to read or write is on the host.
  virtual bool openable(const std::string& /*host_path*/) const { return true; }
};

/// Sees every text written to a file through a stream, one call a write.
class DiskObserver {
 public:
  virtual ~DiskObserver() = default;
  /// `dos_path` is the stream's full DOS path, such as C:\DATA\EVENTS.LOG.
  virtual void text_written(const std::string& dos_path, std::string_view text) = 0;
  /// Every text handed to a stream open for writing, also when the disk then refused it.
  virtual void text_offered(const std::string& dos_path, std::string_view text) {
    (void)dos_path;
    (void)text;
  }
};

/// Why the last failed fopen of a disk failed.
struct DiskOpenFailure {
  std::string path;    ///< the host path when the DOS path was found, otherwise as given
  std::string reason;  ///< such as "Permission denied"
};

/// A DOS path taken apart and found on the host.
struct DosPlace {
  int drive = 0;                   ///< 0 = A
  std::vector<std::string> names;  ///< from the root; existing names as the host spells them
  std::string host;                ///< the host path
  bool exists = false;             ///< the whole path exists on the host
  bool parent_exists = false;      ///< every name but the last exists, as a folder
  bool is_dir = false;
};

struct DosEntry;
struct DosSearch;
struct DosHandle;
struct DiskScratch;
struct ProfileCache;
namespace profile_text {
struct Index;
}

class DosDisk {
 public:
  static constexpr int kDrives = 26;

  DosDisk();
  ~DosDisk();
  DosDisk(const DosDisk&) = delete;
  DosDisk& operator=(const DosDisk&) = delete;

  // ---- Set-up ----------------------------------------------------------------------------------
  /// Maps drive `drive` (0 = A) onto an existing host folder; false when it is not one. The
  /// drive's current directory becomes its root; the first drive mapped becomes current.
  bool map_drive(int drive, const std::string& host_folder);
  bool mapped(int drive) const;
  /// The host folder of a mapped drive, without a trailing slash (empty for "/").
  std::string drive_folder(int drive) const;
  /// The drive whose folder a leading '/' names; -1 (the default) keeps '/' a DOS separator.
  void set_native_root(int drive) { native_root_ = drive; }
  void set_upper_case_new_names(bool on) { upper_case_new_names_ = on; }
  /// Not owned; null gives no flags.
  void set_attributes(const DiskAttributes* attributes) { attributes_ = attributes; }
  /// Not owned; null sees nothing.
  void set_observer(DiskObserver* observer) { observer_ = observer; }
  /// Not owned; null tells nothing (the default).
  void set_reporter(DiskReporter* reporter) { reporter_ = reporter; }
  /// On: the reports name a file by its DOS path (C:\VANTREL.LOG) rather than its host path,
  /// for a backend whose host folders mean nothing to the user. Off by default.
  void set_reports_dos_paths(bool on) { reports_dos_paths_ = on; }
  /// On: closing a stream that was written to syncs its data, and a rewritten profile file and
  /// its folder are synced, so that what was written survives a power cut. Off by default.
  void set_durable(bool on) { durable_ = on; }
  const DiskOpenFailure& last_open_failure() const { return last_open_failure_; }
  /// Not owned; null (the default): every look at a folder asks the host. Given, the disk
  /// counts every change it makes in them, and answers a look that nothing has changed since
  /// from what it saw then: for a backend whose folders no one else changes (the simulated PC,
  /// which counts the changes of its scenario too).
  void set_folder_changes(FolderChanges* changes) { changes_ = changes; }
  /// Tells the folder changes (if any) that the entry at `host_path` changed.
  void changed(const std::string& host_path, FolderChanges::Change change);
  /// Called with the host folder of the current directory of the current drive whenever it
  /// changes, so that a backend can keep the host's current directory in step.
  void set_cwd_listener(std::function<void(const std::string&)> listener);
  /// Called with the path and the reason when chdir refuses a path (none: nothing is told).
  void set_chdir_refusal_listener(std::function<void(const char*, const char*)> listener) {
    chdir_refusal_listener_ = std::move(listener);
  }
  /// The folder of the profile files, as a DOS path; false when it is not an existing folder.
  bool set_windows_dir(const std::string& dos_path);
  /// Such as C:\WINDOWS.
  const std::string& windows_dir() const { return windows_dir_; }
  /// A profile default that means nothing on this backend's host: GetPrivateProfileString of
  /// `key` in `section` (both in any case) with the default `def`, while the key is absent,
  /// gives `here` in its place. None by default.
  void replace_profile_default(std::string section, std::string key, std::string def,
                               std::string here);

  // ---- Paths -----------------------------------------------------------------------------------
  /// Null when the path names an unmapped drive or is not a path at all.
  std::optional<DosPlace> locate(std::string_view path) const;
  /// The same into `place`, whose storage is reused; false for what locate gives null.
  bool locate_into(std::string_view path, DosPlace& place) const;
  /// As locate_into, always asking the host: the disk's stat of the place is then fresh.
  bool locate_on_host(std::string_view path, DosPlace& place) const;
  /// The DOS text of a place: drive, colon, backslash and names.
  static std::string dos_text(int drive, const std::vector<std::string>& names);
  /// The DOS path (on the mapped drive with the longest matching folder) of a host path;
  /// empty when no drive holds it.
  std::string dos_path_of_host(const std::string& host_path) const;
  /// The DOS attribute byte of an existing entry (FA_DIREC, FA_ARCH for files, and the flags).
  int attributes_of(const DosPlace& place) const;
  /// Makes each missing folder of `place` up to the last name (which is made too when
  /// `include_last`); false when one cannot be made.
  bool make_folders(const DosPlace& place, bool include_last);

  // ---- Drives and directories (dos.h) -----------------------------------------------------------
  int setdisk(int drive);
  int getdisk() const { return current_drive_; }
  /// A native path (see set_native_root) also makes its drive the current one.
  int chdir(const char* path);
  char* getcwd(char* buffer, int size) const;

  // ---- Directory search ----------------------------------------------------------------------
  int findfirst(const char* pattern, dos::ffblk* block, int attrib);
  int findnext(dos::ffblk* block);

  // ---- Text streams -----------------------------------------------------------------------------
  dos::FILE* fopen(const char* path, const char* mode);
  int fclose(dos::FILE* stream);
  int fputs(const char* text, dos::FILE* stream);
  char* fgets(char* buffer, int size, dos::FILE* stream);
  int fread(char* buffer, int size, dos::FILE* stream);
  int fseek(dos::FILE* stream, long offset, int origin);
  /// Writes and closes every open stream and file handle (a program's end).
  void close_all();
  /// Closes them all without writing what the streams still hold (the power went off).
  void abandon_all();

  // ---- Files (win.h) --------------------------------------------------------------------------
  HFILE OpenFile(const char* path, OFSTRUCT* of, UINT style);
  LONG _llseek(HFILE file, LONG offset, int origin);
  HFILE _lclose(HFILE file);

  // ---- Profile files (win.h)
  // ----------------------------------------------------------------------
  UINT GetPrivateProfileInt(const char* section, const char* key, int def, const char* file);
  int GetPrivateProfileString(const char* section, const char* key, const char* def, char* buffer,
                              int size, const char* file);
  BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                                 const char* file);

 private:
  /// Fills `place` from `wanted` by looking at each folder from the root down.
  void walk_names(int drive, const std::vector<std::string_view>& wanted, DosPlace& place) const;
  /// Adds the entries of the folder `dir`, located last, that match `fcb` and `attrib` to
  /// `found`.
  void list_dir(const DosPlace& dir, const std::string& fcb, int attrib,
                std::vector<DosEntry>& found) const;
  int attributes_from(bool is_dir, bool writable, const std::string& host,
                      const std::string& name) const;
  /// The DOS path of a profile file as asked for: a bare name is in the Windows directory.
  std::string profile_path(const char* file) const;
  /// True when `path` is profile_path(file), found without building it.
  bool is_profile_path(std::string_view path, const char* file) const;
  std::optional<DosPlace> profile_place(const char* file) const;
  /// The file's text, read and split once per change of the file; null when it cannot be read.
  const profile_text::Index* read_profile(const char* file);
  bool is_open(const dos::FILE* stream) const;
  /// False for an existing file that the attributes refuse to open.
  bool openable(const DosPlace& place) const;
  /// How the reports name the file at `host_path` (see set_reports_dos_paths).
  std::string reported_name(const std::string& host_path) const;
  /// Tells the reporter when a write to `host_path` fails after working, or works after failing.
  void write_outcome(const std::string& host_path, int error);
  void take_write_outcome(dos::FILE& stream);
  HFILE open_on_host(const char* path, OFSTRUCT* of, UINT style);
  /// OpenFile's outcome for the same path and style, seen when nothing has changed since.
  void remember_open(const char* path, UINT style, HFILE file, const OFSTRUCT& of);
  HFILE open_as_before(const char* path, UINT style, OFSTRUCT* of);
  /// Fills the scratch's found entries for the pattern; false when it names no folder.
  bool search_entries(const char* pattern, int attrib);
  bool search_on_host(std::string_view folder, std::string_view name, int attrib);
  /// True when a look at `path` may be remembered: changes are counted and the path names its
  /// drive and starts at the root, so that no current directory enters it.
  bool rememberable(std::string_view path) const;
  void open_failed(const std::string& path, const char* reason);
  /// A stream for writing to `host_path` cannot be opened: the last failure, and for a file that
  /// was written to before, a failed write (reported as one).
  void write_open_failed(const std::string& host_path, int error);
  void notify_cwd() const;

  std::array<std::string, kDrives> folders_;
  std::array<bool, kDrives> mapped_{};
  std::array<std::vector<std::string>, kDrives> cwd_;
  int current_drive_ = 2;
  int native_root_ = -1;
  bool upper_case_new_names_ = false;
  const DiskAttributes* attributes_ = nullptr;
  DiskObserver* observer_ = nullptr;
  DiskReporter* reporter_ = nullptr;
  FolderChanges* changes_ = nullptr;
  bool reports_dos_paths_ = false;
  bool durable_ = false;
  DiskOpenFailure last_open_failure_;
  std::vector<std::string> failing_writes_;  ///< host paths whose last write failed
  std::vector<std::string> written_files_;   ///< host paths a stream for writing opened on
  std::unique_ptr<ProfileCache> profiles_;
  std::function<void(const std::string&)> cwd_listener_;
  std::function<void(const char*, const char*)> chdir_refusal_listener_;
  std::string windows_dir_;
  struct ReplacedDefault {
    std::string section, key, def, here;
  };
  std::vector<ReplacedDefault> replaced_defaults_;
  std::vector<std::unique_ptr<dos::FILE>> streams_;
  std::vector<DosSearch> searches_;  ///< a fixed number of slots
  std::vector<DosHandle> handles_;   ///< room for as many as may be open, from the start
  int32_t next_search_id_ = 1;
  uint64_t searches_started_ = 0;
  std::unique_ptr<DiskScratch> scratch_;
};

/// The disk that the dos.h and win.h file functions act on; each backend defines it.
DosDisk& active_disk();

/// True for the name of the new copy that a rewrite of a profile file makes beside it
/// (VANTREL.INI.new-XXXXXXXX~: eight letters or digits); one survives only a program killed
/// during the rewrite.
bool is_rewrite_copy_name(std::string_view name);
