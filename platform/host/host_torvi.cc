// torvi on Linux: options, the port check, and the hook's run where "WIN.COM" is the machine.
#include "platform/host/host_torvi.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host/host_serial.h"
#include "platform/host/host_shell.h"
#include "platform/host/host_shutdown_record.h"
#include "platform/host/host_state.h"

namespace host {
namespace {

constexpr const char* kUsage =
    "Usage: torvi [COMn [OFF]]\n"
    "       torvi --shutdown-hook halt|poweroff|reboot|kexec [--root DIR]\n"
    "       torvi --help | --version\n"
    "The DOS power program of Vantrel on the serial port COMn (COM3 when no port word is\n"
    "given). Without OFF it raises RTS and lowers DTR (the light red). With OFF it counts ten\n"
    "seconds down, raises DTR and RTS (the UPS switches the supply off) and, if the PC still\n"
    "runs four seconds later, lowers both and runs WIN.COM in its place, looked for in the\n"
    "current directory and along PATH. COMn is /dev/ttyS(n-1) unless VANTREL_COMn names\n"
    "another device.\n"
    "\n"
    "  --shutdown-hook VERB  the system-shutdown hook's run at the very end of a halt,\n"
    "                        poweroff, reboot or kexec: nothing unless vantrel left its record\n"
    "                        in /run/vantrel/ups-shutdown; with one, torvi on the recorded port\n"
    "                        with OFF, where WIN.COM is the machine: restarted when the mains\n"
    "                        is back (CTS clear), left to go off while the UPS is on battery\n"
    "  --root DIR            the record is read under DIR, and the machine is not restarted\n"
    "                        (a trial)\n"
    "  --help                this text\n"
    "  --version             the program's version\n";

constexpr uint8_t kCts = 0x10;

void say(const std::string& line) {
  std::string text = "torvi: " + line + "\n";
  std::fflush(stderr);
  ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
  (void)ignored;
}

int usage_error(const std::string& what) {
  say(what);
  std::fputs(kUsage, stderr);
  return 2;
}

/// Runs torvi once its port can be reached: a supply that cannot be told to switch off must
/// not look like one that was.
int run_on_port(std::vector<std::string> words, TorviProgram program) {
  std::vector<std::string> own(words.begin() + 1, words.end());
  int port = record_for_words(own).port;
  if (!serial_ports().reachable(port)) {
    say("COM" + std::to_string(port) + " cannot be reached: nothing was switched");
    return 1;
  }
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return program(static_cast<int>(words.size()), argv.data());
}

// The hook's machine, for the step that would start Windows again, and the root of a trial
// run ("" for the machine itself), whose restart ends the run instead.
int& hook_port = state().session.hook_port;
MachinePower*& hook_power = state().session.hook_power;
std::string& trial_root = state().session.trial_root;

/// On the PC, TORVI still running means the mains is back, and Windows starts again. At the
/// end of a poweroff it means the same only when CTS is clear: while the UPS still reports on
/// battery, a restart would boot on a running-down battery, so the machine is left to go off.
/// TORVI has just said "Power was restored - restarting Windows" either way; each line here
/// says what happens instead, and when Windows is not started TORVI's own "Power failed and
/// failed to restart Windows" follows, which then says the same.
int restart_when_mains_back(const char* program) {
  if (strcasecmp(program, "WIN.COM") != 0 || !hook_power)
    return -1;
  uint8_t status = serial_ports().modem_status(hook_port);
  // A line that cannot be read says nothing of the mains: a restart on a battery, with no
  // port for the monitor to watch, would run until the battery is empty.
  if (!serial_ports().port(hook_port).open) {
    say("CTS cannot be read, so the mains may still be off: the machine is not restarted and "
        "goes off");
    return -1;
  }
  if (status & kCts) {
    say("the UPS still runs on battery, so the power was not restored: the machine is not "
        "restarted and goes off");
    return -1;
  }
  if (!trial_root.empty()) {
    // As a restart would, the trial ends here, its work done.
    say("the mains is back: a trial under " + trial_root + ", so the machine is not restarted");
    std::fflush(nullptr);
    ::_exit(0);
  }
  say("the mains is back: restarting the machine");
  int error = hook_power->restart();
  say(std::string("cannot restart the machine: ") + std::strerror(error) + "; it goes off");
  return -1;
}

/// The machine under a root of a trial: nothing happens to the machine itself.
class TrialPower : public MachinePower {
 public:
  bool power_off() override { return false; }
  void sync() override {}
  int restart() override { return ECANCELED; }
};

bool is_verb(const std::string& verb) {
  for (const char* known : {"halt", "poweroff", "reboot", "kexec"}) {
    if (verb == known)
      return true;
  }
  return false;
}

}  // namespace

int run_shutdown_hook(const std::string& root, const std::string& verb, MachinePower& power,
                      TorviProgram program) {
  if (!is_verb(verb))
    return usage_error("--shutdown-hook wants halt, poweroff, reboot or kexec, not " + verb);
  ShutdownRecord record;
  std::string why;
  switch (read_record(root, &record, &why)) {
    case RecordFound::None:
      return 0;
    case RecordFound::Refused:
      say(record_path(root) + " is not a shutdown record (" + why + "): nothing was switched");
      return 1;
    case RecordFound::Valid:
      break;
  }
  // The hook runs as root on a path that the record names: nothing on that path may lead it
  // elsewhere.
  open_devices_without_links();
  map_com_device(record.port, record.device);
  std::vector<std::string> words = {"torvi", "COM" + std::to_string(record.port)};
  if (record.off)
    words.push_back("OFF");
  hook_port = record.port;
  hook_power = &power;
  use_overlay(restart_when_mains_back);
  int status = run_on_port(words, program);
  use_overlay(nullptr);
  hook_power = nullptr;
  return status;
}

int torvi_command(int argc, char* argv[], TorviProgram program) {
  std::vector<std::string> words;
  for (int i = 0; i < argc && argv[i]; ++i) words.push_back(argv[i]);
  if (words.empty())
    words.push_back("torvi");
  if (words.size() > 1 && words[1] == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (words.size() > 1 && words[1] == "--version") {
    std::puts("torvi.c version 1.0 (Vantrel V1.1, Linux host)");
    return 0;
  }
  if (words.size() > 1 && words[1] == "--shutdown-hook") {
    if (words.size() < 3)
      return usage_error("--shutdown-hook wants the kind of shutdown");
    std::string root = "/";
    if (words.size() == 5 && words[3] == "--root")
      root = words[4];
    else if (words.size() != 3)
      return usage_error("--shutdown-hook takes the kind of shutdown and --root DIR only");
    if (root == "/")
      return run_shutdown_hook(root, words[2], machine_power(), program);
    TrialPower trial;
    trial_root = root;
    return run_shutdown_hook(root, words[2], trial, program);
  }
  return run_on_port(words, program);
}

}  // namespace host
