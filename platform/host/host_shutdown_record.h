// The record that the monitor leaves under /run for the end of a poweroff: which port torvi
// drives there and whether it switches the supply off. Its format is fixed and checked whole
// when it is read; nothing in it is ever run or handed to a shell.
#pragma once

#include <string>
#include <vector>

namespace host {

struct ShutdownRecord {
  int port = 3;        ///< COM1 to COM4
  bool off = false;    ///< torvi's second word is OFF
  std::string device;  ///< the tty of that port
};

/// The record's folder and file under `root` (empty or "/" for the machine itself):
/// <root>/run/vantrel and <root>/run/vantrel/ups-shutdown.
std::string record_folder(const std::string& root);
std::string record_path(const std::string& root);

/// The record for torvi's words as torvi reads them: the port word COM1 to COM4 in any case
/// (none or any other: COM3), OFF as the second word in any case; further words are ignored.
ShutdownRecord record_for_words(const std::vector<std::string>& words);
/// A device a record may name: an absolute path under /dev/ of at most 100 characters, made
/// of letters, digits and . _ - + : @ between single slashes, with no . or .. part.
bool is_record_device(const std::string& path);

/// The device as a record names it: the hook opens it with no link on its path, so a name that
/// leads through links (/dev/serial/by-id/...) is given as the real path under /dev/ it leads
/// to now; any other name as it is.
std::string record_device_of(const std::string& device);

/// The record as stored, three lines:
///   vantrel ups-shutdown 1
///   args COM2 OFF
///   device /dev/ttyS1
std::string record_text(const ShutdownRecord& record);
/// Reads `text` back into `record`; empty when it is a record, else what is wrong with it.
std::string parse_record(const std::string& text, ShutdownRecord* record);

/// Stores the record under `root`, making its folder (not the folders above it) when it is
/// missing: written into a fresh file of mode 0644 beside it, then renamed over the old one, so
/// a reader finds the old record, the new one or none, never a part. Empty on success, else why.
std::string write_record(const std::string& root, const ShutdownRecord& record);
/// Removes the record under `root`, if there is one.
void remove_record(const std::string& root);

enum class RecordFound { None, Valid, Refused };
/// Reads the record under `root`. None: there is none. Refused: something is there but it is
/// not a record (not a regular file, a symbolic link at run, run/vantrel or the file, a folder or
/// file of a user other than root and the folder's owner or writable by others, too long, not in
/// the format); `why` says what.
RecordFound read_record(const std::string& root, ShutdownRecord* record, std::string* why);

/// The root the monitor writes its record under: the machine's own ("") unless a test has put
/// another in place.
const std::string& record_root();
void use_record_root(const std::string& root);

}  // namespace host
