// The simulated PC's disk: drive C: on a host folder, with DOS attributes kept beside it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/common/dos_disk.h"

namespace sim {

class SimDisk {
 public:
  explicit SimDisk(const std::string& host_folder);
  ~SimDisk();

  /// The DOS view that dos.h and the profile and file functions of win.h work on.
  DosDisk& dos();

  bool write_file(const std::string& dos_path, const std::string& bytes);
  bool append_file(const std::string& dos_path, const std::string& bytes);
  bool make_dir(const std::string& dos_path);
  bool set_attrib(const std::string& dos_path, const std::string& attribute);
  bool delete_file(const std::string& dos_path);
  bool set_size(const std::string& dos_path, int64_t size);
  /// The file can no longer be opened at all, as one the program has no right to; false when
  /// there is no such file.
  bool make_unopenable(const std::string& dos_path);
  /// An empty folder in the place of the file (or of nothing); false when it cannot be made.
  bool replace_by_folder(const std::string& dos_path);
  /// Bytes that programs may still write to the disk: 0 is a full disk, nothing no limit. The
  /// scenario's own files are written whatever the room.
  void set_room(std::optional<int64_t> bytes);
  /// The folder (and all below it) may change from outside the simulated PC (a person or a
  /// program of the host's): the disk reads it from the host at every look, where it would
  /// otherwise answer a look that nothing has changed since from what it saw. False when the
  /// path names a file.
  bool may_change_outside(const std::string& dos_path);
  std::string host_path(const std::string& dos_path) const;
  /// The file, in any folder, whose writes go into the trace as `log` events; null: none.
  void trace_writes_of(const char* file_name);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
