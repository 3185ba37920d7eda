// The DOS disk over Windows' drives (win32_disk.h), through the C run-time library's file calls.
#include "platform/win32/win32_disk.h"

#include <direct.h>
#include <io.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/win32/win32_report.h"

namespace win32 {

namespace {

constexpr int kDriveC = 2;

// Hidden, system and read-only entries as Windows marks them; the name that the disk found is
// looked up once more, which costs a directory read only when a listing asks for flags.
class WindowsAttributes : public DiskAttributes {
 public:
  int flags(const std::string& host_path, const std::string&, bool writable) const override {
    int out = writable ? 0 : dos::FA_RDONLY;
    _finddata_t found;
    intptr_t search = _findfirst(host_path.c_str(), &found);
    if (search == -1)
      return out;
    if (found.attrib & _A_HIDDEN)
      out |= dos::FA_HIDDEN;
    if (found.attrib & _A_SYSTEM)
      out |= dos::FA_SYSTEM;
    if (found.attrib & _A_RDONLY)
      out |= dos::FA_RDONLY;
    _findclose(search);
    return out;
  }
};

const WindowsAttributes kAttributes;

// A write that fails, and the same file written again, told as the program's reports.
class Reporter : public DiskReporter {
 public:
  void report(std::string_view line) override {
    std::string text(line);
    win32::report(system(), text, kind_of_loss_or_recovery(text));
  }
};

bool drive_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void make_folders(const std::string& native) {
  std::string path;
  for (size_t i = 0; i < native.size(); ++i) {
    char c = native[i];
    if ((c == '\\' || c == '/') && i > 2)
      _mkdir(path.c_str());
    path += c;
  }
  _mkdir(path.c_str());
}

}  // namespace

DiskReporter& disk_reporter() {
  static Reporter reporter;
  return reporter;
}

std::string disk_form(const std::string& native) {
  char* full = _fullpath(nullptr, native.c_str(), 0);
  if (full == nullptr)
    return std::string();
  std::string path = full;
  std::free(full);
  if (path.size() < 2 || !drive_letter(path[0]) || path[1] != ':')
    return std::string();
  for (char& c : path) {
    if (c == '\\')
      c = '/';
  }
  if (path[0] >= 'a')
    path[0] = static_cast<char>(path[0] - 'a' + 'A');
  std::string rest = path.substr(2);
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (!rest.empty() && rest.front() == '/')
    rest.erase(0, 1);
  return path.substr(0, 2) + "/." + (rest.empty() ? "" : "/" + rest);
}

std::string profile_folder(System& sys) {
  std::string folder = sys.environment("VANTREL_WINDIR");
  if (!folder.empty())
    return folder;
  std::string appdata = sys.environment("APPDATA");
  return appdata.empty() ? std::string() : appdata + "\\Vantrel";
}

void configure_disk(DosDisk& disk, unsigned long drive_bits, const std::string& windows_folder,
                    const std::string& cwd) {
  disk.set_attributes(&kAttributes);
  for (int d = kDriveC; d < DosDisk::kDrives; ++d) {
    if (drive_bits & (1UL << d))
      disk.map_drive(d, std::string(1, static_cast<char>('A' + d)) + ":/");
  }
  if (!windows_folder.empty()) {
    make_folders(windows_folder);
    std::string dos_path = disk.dos_path_of_host(disk_form(windows_folder));
    if (!dos_path.empty())
      disk.set_windows_dir(dos_path);
  }
  std::string start = disk.dos_path_of_host(disk_form(cwd));
  if (start.empty()) {
    if (disk.mapped(kDriveC))
      disk.setdisk(kDriveC);
    return;
  }
  disk.setdisk(start[0] - 'A');
  disk.chdir(start.c_str());
}

}  // namespace win32

DosDisk& active_disk() {
  static DosDisk* disk = [] {
    auto* d = new DosDisk;  // lives as long as the program; streams are written at exit
    char* cwd = _getcwd(nullptr, 0);
    win32::configure_disk(*d, _getdrives(), win32::profile_folder(win32::system()),
                          cwd != nullptr ? cwd : "C:\\");
    std::free(cwd);
    d->set_reporter(&win32::disk_reporter());
    d->set_cwd_listener([](const std::string& folder) {
      // When Windows refuses, the DOS view still moves; only the process's own directory lags.
      [[maybe_unused]] int refused = _chdir(folder.c_str());
    });
    std::atexit([] { active_disk().close_all(); });
    return d;
  }();
  return *disk;
}
