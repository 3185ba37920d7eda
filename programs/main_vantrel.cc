// vantrel: the monitor on a Linux PC, in an X11 window or headless.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "log/log_file.h"
#include "monitor/monitor.h"
#include "platform/host/host.h"
#include "platform/resources.h"
#include "power/shutdown.h"
#include "resources/vantrel_resources.h"
#include "upsd/host/upsd_start.h"
#include "upsmon/host/follow_start.h"


namespace {

// Reads the options, brings up the Linux host and runs the monitor's WinMain on it. main fills one
// StartOptions from the leading words and joins the remaining ones into a command line;
// host::start may then end the process early with a status of its own. Otherwise the resources,
// upsd and upsmon are set up before WinMain takes over. The help text holds @DOC@ marks, so it has
// to be printed through usage().
constexpr const char* kUsage =
    "Usage: vantrel [--headless] [--log-stderr] [--help] [--version] [-- text]\n"
    "Runs the Vantrel monitor: the message light on RTS and the UPS watch on CTS of one\n"
    "serial port, configured by VANTREL.INI. It shows its log in a window when an X display\n"
    "can be opened (DISPLAY), and runs headless otherwise.\n"
    "\n"
    "  --headless   no window even when a display is there; start errors go to standard error\n"
    "  --log-stderr every log line on standard error as well (the default when standard\n"
    "               error is not a terminal, as under systemd: the journal gets them)\n"
    "  --help       this text\n"
    "  --version    the program's version\n"
    "\n"
    "Everything after the options is handed to the monitor as its command line, which it\n"
    "does not read.\n"
    "\n"
    "Exit status: 0 after a close or a stop, 1 after a failed start (\"Fatal Error\"), 2 for an\n"
    "unknown option, 3 when the X display went away (the stop sequence ran first).\n"
    "\n"
    "Started again while it runs on a display with the same VANTREL.INI, it shows the running\n"
    "monitor's window (which minimizing hides) and ends. Otherwise a second monitor with the\n"
    "same settings folder does not start: it names the running one and ends with status 1.\n"
    "\n"
    "With Serve=1 in an [upsd] section of VANTREL.INI it also serves the UPS state to Network\n"
    "UPS Tools clients (upsc, upsmon on other machines); with Monitor=UPS@HOST in an [upsmon]\n"
    "section it follows a UPS that a NUT server or another Vantrel serves:\n"
    "@DOC@/ups-network.md.\n"
    "\n"
    "Without a VANTREL.INI it watches COM4 with the UPS watch off: start from the example,\n"
    "  cp @DOC@/examples/VANTREL.INI ~/.config/vantrel/\n"
    "(the folder is VANTREL_WINDIR when set). See vantrel(8) and\n"
    "@DOC@/running-for-real.md for the settings and the port map.\n";

/// The guides' folder as installed with this program: <prefix>/share/doc/vantrel beside
/// <prefix>/bin/vantrel, for whatever prefix the install was given.
std::string doc_folder() {
  // With a null buffer realpath allocates the result, which is why it is freed below; it gives
  // null on failure, and free accepts that.
  char* exe = realpath("/proc/self/exe", nullptr);
  std::string path = exe != nullptr ? exe : "/usr/local/bin/vantrel";
  std::free(exe);
  // Two cuts at the last slash strip the program and its folder: /usr/local/bin/vantrel becomes
  // /usr/local/bin, then /usr/local.
  std::string bin = path.substr(0, path.rfind('/'));
  return bin.substr(0, bin.rfind('/')) + "/share/doc/vantrel";
}

std::string usage() {
  std::string text = kUsage;
  std::string folder = doc_folder();
  // The search goes on behind the inserted folder, so a path that itself contains the mark cannot
  // make the loop run forever. The 5 below is the mark's length.
  for (size_t at = text.find("@DOC@"); at != std::string::npos;
       at = text.find("@DOC@", at + folder.size()))
    text.replace(at, 5, folder);
  return text;
}

}  // namespace

int main(int argc, char* argv[]) {
  host::StartOptions options;
  options.log_echo = host::LogEcho::WhenNotATerminal;
  options.log_name = kLogFileName;
  options.program_name = "vantrel";
  options.end_program = kTorviName;
  options.end_program_file = "torvi";
  std::string rest;
  int i = 1;
  for (; i < argc; ++i) {
    // Options act in the order given: --help before an unknown option prints the text and ends
    // with 0, after one it is not reached.
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(usage().c_str(), stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("Vantrel V1.1 (Linux host)");
      return 0;
    }
    if (std::strcmp(argv[i], "--headless") == 0) {
      options.headless = true;
      continue;
    }
    if (std::strcmp(argv[i], "--log-stderr") == 0) {
      options.log_echo = host::LogEcho::Forced;
      continue;
    }
    if (std::strcmp(argv[i], "--") == 0) {
      ++i;
      break;
    }
    // A lone "-" is refused here too.
    if (argv[i][0] == '-') {
      std::fprintf(stderr, "vantrel: unknown option %s\n%s", argv[i], usage().c_str());
      return host::kExitUsage;
    }
    // The first plain word ends the options and is kept, unlike "--", which is skipped. From
    // `--headless a --help` the monitor gets "a --help".
    break;
  }
  for (; i < argc; ++i) {
    if (!rest.empty())
      rest += ' ';
    rest += argv[i];
  }
  // A value means that the process is to end now with that status; an empty optional lets the
  // monitor run.
  if (std::optional<int> end = host::start(options))
    return *end;
  res::install(vantrel_resources());
  upsd::start_from_settings();
  upsmon::start_from_settings();
  // WinMain gets a writable pointer into `rest`, which lives until main returns.
  return host::exit_status_for(WinMain(1, 0, rest.data(), SW_SHOWNORMAL));
}
