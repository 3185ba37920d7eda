// A fresh folder of the machine for one test, removed with everything in it afterwards; the
// bytes of a file written and read whole come with it (file_bytes.h).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/file_bytes.h"

namespace support {

/// A fresh folder under the system's temporary folder (TMPDIR or /tmp); its path is empty when
/// none could be made.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    path_ = made != nullptr ? made : "";
  }
  ~TempFolder() {
    std::error_code error;
    if (!path_.empty())
      std::filesystem::remove_all(path_, error);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

}  // namespace support
