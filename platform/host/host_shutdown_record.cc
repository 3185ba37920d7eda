// The shutdown record: its fixed text, its checks, and its safe writing and reading.
#include "platform/host/host_shutdown_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/host/host_state.h"

namespace host {
namespace {

// parse_record compares this line whole, the digit at its end included, so a record with any other
// number there is refused.
constexpr const char* kFirstLine = "vantrel ups-shutdown 1";
constexpr const char* kFileName = "ups-shutdown";
// The longest text record_text can give with a one-digit port is 145 bytes: 23 for the first line,
// 14 for "args COM2 OFF" and 108 for a device of 100 characters, line ends included. The limit
// leaves room above that.
constexpr size_t kMostRecordBytes = 256;
constexpr size_t kMostDeviceChars = 100;

// Without its trailing slashes "/" becomes the empty string, so record_folder gives "/run/vantrel"
// for both spellings of the machine's own root; "/tmp/t//" becomes "/tmp/t".
std::string root_prefix(const std::string& root) {
  std::string prefix = root;
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  return prefix;
}

// `capitals` must already be in upper case, since only `word` is folded. The folding covers a to z
// alone and does not depend on the locale.
bool same_word(const std::string& word, const char* capitals) {
  if (word.size() != std::strlen(capitals))
    return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    if (c != capitals[i])
      return false;
  }
  return true;
}

bool device_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("._-+:@", c) != nullptr;
}

// Text after the last line end is dropped, which is why parse_record first checks that the text
// ends in one. "a\nb\n" gives two lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

std::string error_text(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

/// A fresh file in `dir` that nobody else can have made or linked: O_EXCL on a new name.
int create_fresh(int dir, std::string& name) {
  // The number in the name starts at the current second and grows by one with each attempt, so a
  // leftover file of the same name only costs another try. Any error but EEXIST ends the search at
  // once, with errno left for the caller.
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = std::string(".") + kFileName + "." + std::to_string(::getpid()) + "." +
           std::to_string(static_cast<long>(std::time(nullptr)) + attempt);
    int fd =
        ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  errno = EEXIST;
  return -1;
}

bool write_all(int fd, const std::string& text) {
  size_t done = 0;
  // A short write goes on from where it stopped, and an interrupted one is repeated. A write of
  // zero bytes counts as a failure, so the loop cannot spin without progress.
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string store(int dir, const ShutdownRecord& record) {
  std::string name;
  int fd = create_fresh(dir, name);
  if (fd < 0)
    return error_text("cannot create the record", errno);
  // The umask may have taken bits from the mode given to openat, so fchmod sets it again. The
  // fsync comes before the rename so that the final name is not given to contents that have not
  // been flushed.
  bool written = ::fchmod(fd, 0644) == 0 && write_all(fd, record_text(record)) && ::fsync(fd) == 0;
  // Saved here because the close below may overwrite errno; the first failure is the one reported.
  int error = errno;
  // A failed close after a good write also counts as a failure, and the old record then stays in
  // place.
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && ::renameat(dir, name.c_str(), dir, kFileName) == 0)
    return "";
  if (written)
    error = errno;
  ::unlinkat(dir, name.c_str(), 0);
  return error_text("cannot write the record", error);
}

std::string& root_in_use() {
  return state().session.shutdown_record_root;
}

}  // namespace

std::string record_folder(const std::string& root) {
  return root_prefix(root) + "/run/vantrel";
}

std::string record_path(const std::string& root) {
  return record_folder(root) + "/" + kFileName;
}

// The port keeps the struct's default of 3 unless the first word matches. "com2 off" gives port 2
// with `off` set; "COM5" gives port 3.
ShutdownRecord record_for_words(const std::vector<std::string>& words) {
  static const char* const kPorts[] = {"COM1", "COM2", "COM3", "COM4"};
  ShutdownRecord record;
  if (!words.empty()) {
    for (int n = 1; n <= 4; ++n) {
      if (same_word(words[0], kPorts[n - 1]))
        record.port = n;
    }
  }
  record.off = words.size() >= 2 && same_word(words[1], "OFF");
  return record;
}

bool is_record_device(const std::string& path) {
  if (path.size() > kMostDeviceChars || path.rfind("/dev/", 0) != 0)
    return false;
  // Starts behind the leading slash, so "/dev/ttyS1" is checked as "dev" and "ttyS1".
  size_t start = 1;
  // The comparison includes the size itself so that a trailing slash yields one more, empty part:
  // for "/dev/" the second round starts at 5, finds nothing and refuses the path.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos)
      end = path.size();
    std::string part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..")
      return false;
    for (char c : part) {
      if (!device_char(c))
        return false;
    }
    start = end + 1;
  }
  return true;
}

std::string record_device_of(const std::string& device) {
  // realpath gives null when the name cannot be resolved. Then, as when it leads outside /dev/,
  // the name is returned unchanged, and write_record's check decides about it.
  char* real = ::realpath(device.c_str(), nullptr);
  std::string resolved = real != nullptr ? real : "";
  std::free(real);
  return resolved.rfind("/dev/", 0) == 0 ? resolved : device;
}

// Nothing is checked here: the port must be 1 to 4 and the device must pass is_record_device, or
// parse_record will refuse the text.
std::string record_text(const ShutdownRecord& record) {
  std::string text = std::string(kFirstLine) + "\n";
  text += "args COM" + std::to_string(record.port) + (record.off ? " OFF" : "") + "\n";
  text += "device " + record.device + "\n";
  return text;
}

std::string parse_record(const std::string& text, ShutdownRecord* record) {
  if (text.size() > kMostRecordBytes)
    return "longer than a record";
  if (text.find('\0') != std::string::npos)
    return "it holds a NUL byte";
  if (text.empty() || text.back() != '\n')
    return "its last line is not ended";
  std::vector<std::string> lines = lines_of(text);
  if (lines.size() != 3)
    return "not three lines";
  if (lines[0] != kFirstLine)
    return "its first line is not \"" + std::string(kFirstLine) + "\"";
  // Filled in first and copied out only after the last check, so the caller's record is unchanged
  // when the text is refused.
  ShutdownRecord read;
  const std::string& args = lines[1];
  // The size is tested first so that args[8], the port digit, exists. What follows it must be
  // nothing or exactly " OFF": nine characters mean no switch-off, thirteen mean OFF.
  bool port_ok =
      args.size() >= 9 && args.compare(0, 8, "args COM") == 0 && args[8] >= '1' && args[8] <= '4';
  if (!port_ok || (args.size() != 9 && args.substr(9) != " OFF"))
    return "its second line is not \"args COMn\" or \"args COMn OFF\" with n from 1 to 4";
  read.port = args[8] - '0';
  read.off = args.size() > 9;
  if (lines[2].rfind("device ", 0) != 0)
    return "its third line is not \"device <path>\"";
  read.device = lines[2].substr(7);
  if (!is_record_device(read.device))
    return "its device is not a plain path under /dev/";
  *record = read;
  return "";
}

std::string write_record(const std::string& root, const ShutdownRecord& record) {
  if (!is_record_device(record.device))
    return "the port's device " + record.device + " is not a plain path under /dev/";
  std::string folder = record_folder(root);
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
    return error_text(("cannot make " + folder).c_str(), errno);
  // A folder that was already there passes the mkdir, so this open is what refuses a symbolic link
  // or a plain file in its place. store then works relative to this descriptor, which keeps the
  // new file and the rename in the same folder.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0)
    return error_text(("cannot open " + folder).c_str(), errno);
  std::string why = store(dir, record);
  ::close(dir);
  return why;
}

void remove_record(const std::string& root) {
  ::unlink(record_path(root).c_str());
}

namespace {

/// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0)
      ::close(fd);
  }
  // A copy would close the same descriptor twice, the second time perhaps one that has since been
  // reused.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

/// What stands against a folder or file of the record's path that root or `service_user`
/// alone may have written; empty when nothing does.
std::string untrusted(const struct stat& st, uid_t service_user, const std::string& name) {
  // The mode bits count even when the owner is right: 0644 passes, 0664 does not.
  if (st.st_uid != 0 && st.st_uid != service_user)
    return name + " belongs to another user";
  if (st.st_mode & (S_IWGRP | S_IWOTH))
    return name + " may be written by other users";
  return "";
}

/// Opens `name` in `dir` without following a link; -1 with errno as openat gives it (ELOOP
/// for a link).
int open_step(int dir, const char* name, int flags) {
  return ::openat(dir, name, flags | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

// The record is taken as true only when nobody but root and the service's user could have put
// it there: no link anywhere below the root, and neither folder nor file of another user or
// writable by others. The service's user is the owner of the record's folder, which only root
// can make in /run (systemd makes it for the service).
RecordFound read_record(const std::string& root, ShutdownRecord* record, std::string* why) {
  // The root itself may be reached through a link; the steps below it may not. Wherever the answer
  // is None, `why` is left as it was.
  Fd top(::open(root.empty() ? "/" : root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (top.fd < 0)
    return RecordFound::None;
  Fd run(open_step(top.fd, "run", O_RDONLY | O_DIRECTORY));
  Fd folder(run.fd < 0 ? -1 : open_step(run.fd, "vantrel", O_RDONLY | O_DIRECTORY));
  // When run cannot be opened the second open is not tried, so errno belongs to whichever step
  // failed.
  int error = errno;
  if (run.fd < 0 || folder.fd < 0) {
    if (error == ENOENT)
      return RecordFound::None;
    std::string name = run.fd < 0 ? "run" : "run/vantrel";
    *why = error == ELOOP || error == ENOTDIR ? name + " is a symbolic link or not a folder"
                                              : name + ": " + std::strerror(error);
    return RecordFound::Refused;
  }
  // Without O_NONBLOCK, opening a FIFO under this name would wait for a writer; this way it opens
  // and is refused below as not a regular file.
  Fd fd(open_step(folder.fd, kFileName, O_RDONLY | O_NONBLOCK));
  if (fd.fd < 0) {
    if (errno == ENOENT)
      return RecordFound::None;
    *why = errno == ELOOP ? "a symbolic link" : std::strerror(errno);
    return RecordFound::Refused;
  }
  // The checks are made on the open descriptors, so they hold for the very file that is read even
  // if its name is given to another one meanwhile.
  struct stat run_st, folder_st, st;
  if (::fstat(run.fd, &run_st) != 0 || ::fstat(folder.fd, &folder_st) != 0 ||
      ::fstat(fd.fd, &st) != 0) {
    *why = std::strerror(errno);
    return RecordFound::Refused;
  }
  uid_t service_user = folder_st.st_uid;
  if (!S_ISREG(st.st_mode)) {
    *why = "not a regular file";
    return RecordFound::Refused;
  }
  for (auto [step, name] : {std::pair{&run_st, "run"}, std::pair{&folder_st, "run/vantrel"},
                            std::pair{&st, "the record"}}) {
    *why = untrusted(*step, service_user, name);
    if (!why->empty())
      return RecordFound::Refused;
  }
  std::string text;
  if (static_cast<size_t>(st.st_size) > kMostRecordBytes) {
    *why = "longer than a record";
  } else {
    // Larger than the limit so that a file that grew after fstat still shows as too long: at most
    // 258 bytes are taken, and parse_record refuses anything above 256.
    char buffer[kMostRecordBytes + 2];
    ssize_t n = 0;
    size_t got = 0;
    while ((n = ::read(fd.fd, buffer + got, sizeof buffer - got)) > 0 ||
           (n < 0 && errno == EINTR)) {
      if (n > 0)
        got += static_cast<size_t>(n);
      if (got == sizeof buffer)
        break;
    }
    text.assign(buffer, got);
    *why = parse_record(text, record);
  }
  return why->empty() ? RecordFound::Valid : RecordFound::Refused;
}

// This is a reference to the stored string, so a later use_record_root changes what its holder
// sees.
const std::string& record_root() {
  return root_in_use();
}

void use_record_root(const std::string& root) {
  root_in_use() = root;
}

}  // namespace host
