// A whole power-fail shutdown of the real monitor on the Linux host, on the fake tty: from CTS
// raised to the system's power-off request, with the log holding every message, and the case
// where the system refuses: a sync, then DTR raised. The machine's power is the recording
// stand-in of the helper program, so nothing is ever powered off.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "tests/host/host_test_util.h"

namespace {

using host_test::read_file;

/// The monitor's timers run this many times faster: the stages are the same, ten times sooner.
constexpr int kSpeed = 10;

/// One machine: the Windows directory, the working directory with the log, the root whose
/// /run takes the shutdown record, and the files the helper reports into and reads CTS from.
struct PowerFailMachine {
  host_test::TempDir dir;
  std::string windows = dir / "windows";
  std::string work = dir / "work";
  std::string root = dir / "root";
  std::string events = dir / "events";

  /// `args` is the line of UPSProgramargs, if any.
  explicit PowerFailMachine(const std::string& ups_program,
                            const std::string& args = "UPSProgramargs=first\r\n") {
    for (const std::string& folder : {windows, work, root + "/run"})
      std::filesystem::create_directories(folder);
    host_test::write_file(windows + "/VANTREL.INI",
                          "[vantrel]\r\nComport=1\r\nWindowsIO=1\r\nDirectory=" + work +
                              "\r\nVerbose=0\r\nMessageFunction=0\r\nUPSFunction=1\r\n"
                              "UPSShutdowntime=0\r\nUPSProgram=" +
                              ups_program + "\r\n" + args + "UPSProgramdevice=" + work + "\r\n");
    host_test::write_file(dir / "cts", "");  // the UPS is on battery from the start
  }
  host_test::Process start(bool system_refuses, const std::string& holder = "") const {
    std::vector<std::string> env = {
        "VANTREL_FAKE_HOLDER=" + holder,
        "VANTREL_WINDIR=" + windows,
        "VANTREL_TEST_EVENTS=" + events,
        "VANTREL_FAKE_CTS=" + (dir / "cts"),
        "VANTREL_TEST_ROOT=" + root,
        std::string("VANTREL_TEST_POWER=") + (system_refuses ? "refuse" : "take"),
        "VANTREL_FAKE_SPEED=" + std::to_string(kSpeed),
    };
    return host_test::Process({MONITOR_ON_FAKE_PORT, "--headless"}, env, work);
  }
  std::string log() const { return read_file(work + "/VANTREL.LOG"); }
  std::string record() const { return read_file(root + "/run/vantrel/ups-shutdown"); }
};

/// The lines of the log in order, each found after the one before; the first one missing.
std::string first_missing(const std::string& log, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    size_t found = log.find(line, at);
    if (found == std::string::npos)
      return line;
    at = found + line.size();
  }
  return "";
}

bool wait_for_text(const std::string& file, const std::string& text, int timeout_s) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  while (std::chrono::steady_clock::now() < deadline) {
    if (read_file(file).find(text) != std::string::npos)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

// Both machines run side by side: three samples of 15 s on battery, then a stage every 15 s,
// with the timers ten times faster: about eleven seconds.
TEST(PowerFailShutdown, EndsInThePowerOffRequestOrWhenRefusedInASyncAndThenDtr) {
  // The example shutdown program as the install puts it in place; for the refused machine a
  // shutdown program that is missing, which is logged and passed over.
  std::string example = std::string(VANTREL_SOURCE_DIR) + "/examples/vantrel-ups-shutdown";
  PowerFailMachine taken(example);
  PowerFailMachine refused(taken.work + "/no-such-ups-program");
  host_test::Process taking = taken.start(false);
  host_test::Process refusing = refused.start(true);

  EXPECT_EQ(taking.wait(60), 0) << taking.err();
  ASSERT_TRUE(wait_for_text(refused.events, "TIOCMBIS DTR", 30)) << read_file(refused.events);
  refusing.end();

  const std::vector<std::string> stages = {
      "\r\n*** System booted or Vantrel.exe restarted at ",
      "\r\n**********************  Power failed on ",
      "\r\nPreparing for system shutdown by executing ",
  };
  const std::vector<std::string> last_stages = {
      "\r\n\r\nTerminating those applications whose windows did not close\r\n",
      "Killing Windows & Power to UPS in 15 seconds\r\n",
  };
  for (const PowerFailMachine* m : {&taken, &refused}) {
    std::vector<std::string> lines = stages;
    std::string program = m == &taken ? example : taken.work + "/no-such-ups-program";
    lines.push_back(program + " first at ");
    if (m == &refused)
      lines.push_back("\r\nFailed to execute " + program);
    lines.insert(lines.end(), last_stages.begin(), last_stages.end());
    EXPECT_EQ(first_missing(m->log(), lines), "") << m->log();
  }

  // Taken: the example program ran (without any /run/vantrel of its own), the record names the
  // port and its device, the monitor ended with the session and DTR was never raised.
  EXPECT_NE(taking.out().find("vantrel-ups-shutdown: the UPS runs on battery"), std::string::npos)
      << taking.out() << taking.err();
  EXPECT_EQ(taken.record(),
            "vantrel ups-shutdown 1\nargs COM1 OFF\ndevice /dev/vantrel-fake/ttyCOM1\n");
  std::string events = read_file(taken.events);
  EXPECT_EQ(events.find("TIOCMBIS DTR"), std::string::npos) << events;
  EXPECT_EQ(events.find("sync"), std::string::npos) << events;
  ASSERT_GE(events.size(), 10u);
  EXPECT_EQ(events.substr(events.size() - 10), "power-off\n") << events;

  // Refused: no record stays behind; the disks are synced first, then the supply is told to
  // switch off.
  EXPECT_FALSE(host_test::exists(refused.root + "/run/vantrel/ups-shutdown"));
  EXPECT_EQ(first_missing(read_file(refused.events), {"power-off\n", "sync\n", "TIOCMBIS DTR"}), "")
      << read_file(refused.events);
  EXPECT_EQ(read_file(refused.events).find("TIOCMBIS DTR"),
            read_file(refused.events).rfind("TIOCMBIS DTR"));
}

// After the refused poweroff the monitor opens the port again for the last DTR. Another process
// with the tty open (the other end of a pseudo-terminal, a getty) must not stop it; a program
// that took the port for itself does, and that one line reaches the journal and the log.
TEST(PowerFailShutdown, TheLastDtrRisesWithTheTtyHeldOpenElsewhereOrItsFailureIsSaid) {
  std::string program = "/bin/true";
  PowerFailMachine held_open(program);
  PowerFailMachine taken_away(program);
  host_test::Process raising = held_open.start(true, "open");
  host_test::Process failing = taken_away.start(true, "locks");
  const std::string alert =
      "the supply cannot be switched off: COM1 (/dev/vantrel-fake/ttyCOM1) cannot be opened to "
      "raise DTR: Device or resource busy (another program holds it)";
  EXPECT_TRUE(wait_for_text(held_open.events, "TIOCMBIS DTR", 40)) << read_file(held_open.events);
  EXPECT_TRUE(wait_for_text(taken_away.work + "/VANTREL.LOG", alert, 40)) << taken_away.log();
  // Two samples later (15 s each, ten times faster) nothing more is said.
  std::this_thread::sleep_for(std::chrono::seconds(4));
  raising.end();
  failing.end();

  EXPECT_EQ(first_missing(read_file(held_open.events), {"power-off\n", "sync\n", "TIOCMBIS DTR"}),
            "");
  EXPECT_EQ(raising.err().find("the supply cannot be switched off"), std::string::npos)
      << raising.err();

  EXPECT_EQ(read_file(taken_away.events).find("TIOCMBIS DTR"), std::string::npos);
  std::string log = taken_away.log();
  EXPECT_NE(log.find("Killing Windows & Power to UPS in 15 seconds\r\n"), std::string::npos);
  EXPECT_NE(log.find(alert + "\r\n"), std::string::npos) << log;
  std::string err = failing.err();
  size_t first = err.find(alert + "\n");
  EXPECT_NE(first, std::string::npos) << err;
  EXPECT_EQ(first, err.rfind(alert)) << "said once: " << err;
}

// Without UPSProgramargs a PC hands its batchrun.exe the script "poweroff.wbt"; a Linux
// program is given no argument at all. A value written out, even that one, is passed as it is.
TEST(PowerFailShutdown, WithoutUpsProgramargsTheShutdownProgramGetsNoArgument) {
  host_test::TempDir programs;
  struct Case {
    const char* args_line;
    const char* arguments;  ///< what the program was given, one a line
    const char* logged;     ///< the log line after the program's path
  };
  const Case cases[] = {
      {"", "", "  at "},
      {"UPSProgramargs=poweroff.wbt\r\n", "poweroff.wbt\n", " poweroff.wbt at "},
  };
  std::vector<std::unique_ptr<PowerFailMachine>> machines;
  std::vector<host_test::Process> runs;
  for (const Case& c : cases) {
    std::string program = programs / ("recorder" + std::to_string(machines.size()));
    host_test::write_recorder(program, program + ".record");
    machines.push_back(std::make_unique<PowerFailMachine>(program, c.args_line));
    runs.push_back(machines.back()->start(false));
  }
  for (size_t i = 0; i < machines.size(); ++i) {
    const PowerFailMachine& m = *machines[i];
    EXPECT_EQ(runs[i].wait(60), 0) << runs[i].err();
    std::string program = programs / ("recorder" + std::to_string(i));
    ASSERT_TRUE(wait_for_text(program + ".record", "\n", 10)) << m.log();
    EXPECT_EQ(read_file(program + ".record"), m.work + "\n" + cases[i].arguments)
        << cases[i].args_line;
    EXPECT_NE(m.log().find("Preparing for system shutdown by executing " + program +
                           cases[i].logged),
              std::string::npos)
        << m.log();
  }
}

}  // namespace
