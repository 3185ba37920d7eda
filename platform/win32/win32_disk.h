// Windows' own drives as the DOS disk: each drive letter on the drive itself, the profile
// files (VANTREL.INI) in a folder of the user's own.
//
//   drives       C: to Z:, those that Windows has (A: and B: are left out, so that no empty
//                floppy drive is ever asked for); a path is then the Windows path itself,
//                with the disk's own rules (8.3 names, names found without regard to case)
//   VANTREL_WINDIR   the folder of the profile files; default %APPDATA%\Vantrel, made when
//                    missing, so that the settings can be written without administrator rights
//
// The current directory at start becomes the DOS current drive and directory, and the
// process's current directory follows the DOS one.
#pragma once

#include <string>

#include "platform/common/dos_disk.h"
#include "platform/win32/win32_system.h"

namespace win32 {

/// What the disk tells of the files it cannot write or read, and of a file written again:
/// the program's reports (win32_report.h) over system().
DiskReporter& disk_reporter();

/// A Windows path in the form of the disk's folders: "C:\Users\ann" gives "C:/./Users/ann".
/// Empty when it is no full path with a drive letter.
std::string disk_form(const std::string& native);

/// The folder of the profile files as the environment names it (see above); empty when
/// neither variable is set.
std::string profile_folder(System& sys);

/// Maps the drives of `drive_bits` (bit 0 = A:, as _getdrives gives them), the profile folder
/// `windows_folder` (made when missing) and the current directory `cwd` onto `disk`.
void configure_disk(DosDisk& disk, unsigned long drive_bits, const std::string& windows_folder,
                    const std::string& cwd);

}  // namespace win32
