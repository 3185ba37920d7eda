// A fresh host folder for one benchmark run (drive C: of a simulated PC), removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

class BenchFolder {
 public:
  /// `name` tells runs apart in the temporary folder; a folder that cannot be made ends the run.
  explicit BenchFolder(const std::string& name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "_XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
      std::abort();
    path_ = pattern;
  }
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace bench
