// Standard error as the host's journal: whole lines, each in one write.
#include "platform/host/host_journal.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/common/dos_names.h"
#include "platform/host/host_state.h"

namespace host {
namespace {

class JournalReporter : public DiskReporter {
 public:
  void report(std::string_view line) override { say(line); }
};

bool has_name(const std::string& dos_path, const std::string& wanted) {
  size_t cut = dos_path.find_last_of("\\/:");
  std::string_view name(dos_path);
  if (cut != std::string::npos)
    name.remove_prefix(cut + 1);
  return dos_names::iequal(name, wanted);
}

/// Gathers what is written to the log into lines; a message without a line end waits for the
/// text that completes its line, as it does in the file.
class LogEchoObserver : public DiskObserver {
 public:
  std::string log_name;
  bool echoing = false;

  /// A last message without a line end (the program ends after it) is said all the same.
  ~LogEchoObserver() override {
    if (!line_.empty())
      say(line_);
  }
  void text_written(const std::string&, std::string_view) override {}
  void text_offered(const std::string& dos_path, std::string_view text) override {
    if (!has_name(dos_path, log_name))
      return;
    for (char c : text) {
      if (c == '\n') {
        if (!line_.empty())
          say(line_);
        line_.clear();
      } else if (c != '\r') {
        line_ += c;
      }
    }
  }

 private:
  std::string line_;
};

std::string& log_name_in_use() {
  return state().session.log_name;
}

LogEchoObserver& log_echo() {
  static LogEchoObserver observer;
  return observer;
}

/// True when the whole line reached the log file.
bool append_to_log(std::string_view line) {
  const std::string& name = log_name_in_use();
  if (name.empty())
    return false;
  dos::FILE* stream = active_disk().fopen(name.c_str(), "a+");
  if (stream == nullptr)
    return false;
  std::string text(line);
  text += '\n';
  bool written = active_disk().fputs(text.c_str(), stream) == 0;
  return active_disk().fclose(stream) == 0 && written;
}

}  // namespace

void say(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::string_view left(text);
  while (!left.empty()) {
    ssize_t n = ::write(STDERR_FILENO, left.data(), left.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    left.remove_prefix(static_cast<size_t>(n));
  }
}

DiskReporter& journal_reporter() {
  static JournalReporter reporter;
  return reporter;
}

void echo_log_lines(DosDisk& disk, const std::string& log_name) {
  LogEchoObserver& observer = log_echo();
  observer.log_name = log_name;
  observer.echoing = true;
  disk.set_observer(&observer);
}

void use_log_name(const std::string& log_name) {
  log_name_in_use() = log_name;
}

void alert(std::string_view line) {
  // Echoed, the line written to the log has reached standard error already.
  bool in_log = append_to_log(line);
  if (!in_log || !log_echo().echoing || !has_name(log_name_in_use(), log_echo().log_name))
    say(line);
}

}  // namespace host
