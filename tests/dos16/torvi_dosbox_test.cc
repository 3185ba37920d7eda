// TORVI.COM in DOSBox: the real DOS program on an emulated PC whose UARTs are null-modem cables
// to sockets of this test on 127.0.0.1. Standard output goes to a file through the shell's `>`,
// standard error to another COM port through ERRTO.COM; WIN.COM is a recorder of our own.
//
// DOSBox runs headless (SDL's dummy drivers) with a configuration of the test's own; every COM
// port that is not one of the test's cables is DOSBox's dummy port, so no device of this machine
// is opened. Emulated time follows the real clock loosely: the checks are on order and rough
// spacing.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos16/dos16_ticks.h"
#include "tests/host/host_test_util.h"
#include "tests/support/case_name.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

/// The far end of one DOSBox null-modem cable: listens on 127.0.0.1, takes DOSBox's connection
/// and decodes what comes in. Without transparency DOSBox sends 0xFF then a byte of line states
/// (bit 0 RTS, bit 1 DTR) whenever the program writes the modem control register, and doubles a
/// data byte 0xFF.
class NullModemPeer {
 public:
  struct Lines {
    double at;  ///< seconds since the peer was made
    bool rts, dtr;
  };
  struct Byte {
    double at;
    char value;
  };

  /// `ready`: tell DOSBox at once that CTS and DSR are up, as DOS's COM device waits for both
  /// before it sends a byte.
  NullModemPeer(bool ready, Clock::time_point start) : ready_(ready), start_(start) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~NullModemPeer() { finish(); }

  int port() const { return port_; }
  /// Stops listening and reading (after DOSBox has ended).
  void finish() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
    if (listener_ >= 0)
      ::close(listener_);
    listener_ = -1;
  }
  bool connected() const { return connected_; }
  const std::vector<Lines>& lines() const { return lines_; }
  const std::vector<Byte>& bytes() const { return bytes_; }
  std::string text() const {
    std::string all;
    for (const Byte& b : bytes_) all += b.value;
    return all;
  }
  /// The line states as they changed, each with the time of its first report.
  std::vector<Lines> changes() const {
    std::vector<Lines> found;
    for (const Lines& l : lines_) {
      if (found.empty() || found.back().rts != l.rts || found.back().dtr != l.dtr)
        found.push_back(l);
    }
    return found;
  }
  /// The arrival of the first byte of `text` in what came in, or -1 when it did not.
  double arrival(const std::string& text) const {
    size_t at = this->text().find(text);
    return at == std::string::npos ? -1 : bytes_[at].at;
  }

 private:
  void serve() {
    int connection = -1;
    bool escape = false;
    while (!stop_) {
      pollfd poll_fd{connection >= 0 ? connection : listener_, POLLIN, 0};
      if (::poll(&poll_fd, 1, 50) <= 0)
        continue;
      if (connection < 0) {
        connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0)
          continue;
        connected_ = true;
        const unsigned char cts_and_dsr[] = {0xFF, 0x03};
        if (ready_ && ::send(connection, cts_and_dsr, sizeof cts_and_dsr, MSG_NOSIGNAL) < 0)
          break;
        continue;
      }
      unsigned char buffer[512];
      ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0)
        break;
      double at = seconds_since(start_);
      for (ssize_t i = 0; i < n; ++i) {
        unsigned char c = buffer[i];
        if (escape) {
          escape = false;
          if (c == 0xFF)
            bytes_.push_back({at, static_cast<char>(c)});
          else
            lines_.push_back({at, (c & 1) != 0, (c & 2) != 0});
        } else if (c == 0xFF) {
          escape = true;
        } else {
          bytes_.push_back({at, static_cast<char>(c)});
        }
      }
    }
    if (connection >= 0)
      ::close(connection);
  }

  bool ready_;
  Clock::time_point start_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> connected_{false};
  std::vector<Lines> lines_;
  std::vector<Byte> bytes_;
};

/// `text` as a DOS program in text mode writes it: each LF as CR LF.
std::string dos_text(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

std::string banner(const char* base) {
  return dos_text(std::string("torvi.c version 1.0 Com Port Address: ") + base + "\n");
}

/// One emulated PC: C: is a folder of the test's own holding TORVI.COM and ERRTO.COM; COM1 to
/// COM4 are cables to peers of the test (or DOSBox's dummy port where there is none).
class DosboxPc {
 public:
  DosboxPc() : start_(Clock::now()) {
    ::mkdir((dir_ / "home").c_str(), 0700);
    ::mkdir((dir_ / "c").c_str(), 0700);
    copy(TORVI_COM, drive("TORVI.COM"));
    copy(std::string(TEST_PROGRAMS) + "/ERRTO.COM", drive("ERRTO.COM"));
  }

  /// A host path on C:, such as drive("WINDOWS/WIN.COM").
  std::string drive(const std::string& name) const { return dir_ / ("c/" + name); }
  void add_folder(const std::string& name) { ::mkdir(drive(name).c_str(), 0700); }
  /// TORVI.COM once more under `name` on C:.
  void add_torvi_as(const std::string& name) { copy(TORVI_COM, drive(name)); }
  void add_win_com(const std::string& name) {
    copy(std::string(TEST_PROGRAMS) + "/WIN.COM", drive(name));
  }
  /// TICKS.COM on C:, which prints the BIOS tick count.
  void add_ticks_com() { copy(std::string(TEST_PROGRAMS) + "/TICKS.COM", drive("TICKS.COM")); }
  /// A peer on COM`n` (1 to 4); `ready` as for NullModemPeer.
  NullModemPeer& cable(int n, bool ready) {
    peers_[n - 1] = std::make_unique<NullModemPeer>(ready, start_);
    if (peers_[n - 1]->port() == 0)
      ADD_FAILURE() << "no socket listening on 127.0.0.1 for COM" << n;
    return *peers_[n - 1];
  }

  /// Runs DOSBox with `commands` after C: is mounted and current, then exits it. False (with
  /// the test skipped) when DOSBox cannot run here.
  bool run(const std::vector<std::string>& commands) {
    if (std::string(DOSBOX_EXE).empty()) {
      skipped_ = "DOSBox is not installed (scripts/setup-debian.sh installs the dosbox package)";
      return false;
    }
    std::string conf =
        "[sdl]\nfullscreen=false\noutput=surface\n"
        "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
        // No MIDI or joystick: DOSBox would otherwise look for the machine's sequencer.
        "[midi]\nmpu401=none\nmididevice=none\n[joystick]\njoysticktype=none\n"
        "[dos]\nkeyboardlayout=none\n[serial]\n";
    for (int n = 1; n <= 4; ++n) {
      conf += "serial" + std::to_string(n) + "=";
      if (peers_[n - 1] && peers_[n - 1]->port() != 0)
        conf += "nullmodem server:127.0.0.1 port:" + std::to_string(peers_[n - 1]->port()) +
                " transparent:0\n";
      else
        conf += "dummy\n";
    }
    conf += "[autoexec]\n@echo off\nmount c \"" + dir_ / "c" + "\"\nc:\nset TORVITEST=same\n";
    for (const std::string& command : commands) conf += command + "\n";
    conf += "exit\n";
    host_test::write_file(dir_ / "dosbox.conf", conf);

    run_ = host_test::run(
        {DOSBOX_EXE, "-conf", dir_ / "dosbox.conf", "-exit"},
        {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "DISPLAY=", "HOME=" + dir_ / "home"},
        dir_.path(), 90);
    for (auto& peer : peers_) {
      if (peer)
        peer->finish();
    }
    std::string said = run_.out + run_.err;
    if (said.find("Can't init SDL") != std::string::npos) {
      skipped_ = "DOSBox cannot start here (no SDL dummy video driver?): " + said;
      return false;
    }
    return true;
  }
  const std::string& skipped() const { return skipped_; }
  const host_test::Run& result() const { return run_; }
  std::string file(const std::string& name) const {
    return host_test::exists(drive(name)) ? host_test::read_file(drive(name)) : "(missing)";
  }

 private:
  static void copy(const std::string& from, const std::string& to) {
    host_test::write_file(to, host_test::read_file(from));
  }

  host_test::TempDir dir_;
  Clock::time_point start_;
  std::array<std::unique_ptr<NullModemPeer>, 4> peers_;
  host_test::Run run_;
  std::string skipped_;
};

/// The autoexec lines that run TORVI (`program` on C:) with `words`: its standard output into
/// OUT.TXT, its standard error onto `err` (a device or a file), and whether its exit status was 0
/// or 7 into IS0.TXT and IS7.TXT (the shell opens a line's redirection even when its IF is false).
std::vector<std::string> run_torvi(const std::string& words, const std::string& err,
                                   const std::string& program = "TORVI.COM") {
  return {"ERRTO " + err + " " + program + " " + words + " > OUT.TXT",
          "if not errorlevel 1 echo yes> IS0.TXT",
          "if errorlevel 7 if not errorlevel 8 echo yes> IS7.TXT"};
}

/// TORVI's exit status as run_torvi recorded it: "0", "7" or "other".
std::string exit_status(const DosboxPc& pc) {
  if (pc.file("IS0.TXT") == "yes\r\n")
    return "0";
  return pc.file("IS7.TXT") == "yes\r\n" ? "7" : "other";
}

#define RUN_OR_SKIP(pc, commands) \
  if (!(pc).run(commands))        \
  GTEST_SKIP() << (pc).skipped()

// ---- Without OFF: the banner and RTS alone ---------------------------------------------------

struct BannerCase {
  const char* name;
  const char* words;
  const char* base;
  int com;  // the port whose lines TORVI drives
};

class TorviDosBannerTest : public ::testing::TestWithParam<BannerCase> {};

TEST_P(TorviDosBannerTest, ShowsThePortAddressAndRaisesRtsOnly) {
  const BannerCase& c = GetParam();
  DosboxPc pc;
  std::vector<NullModemPeer*> peers;
  for (int n = 1; n <= 4; ++n) peers.push_back(&pc.cable(n, false));
  RUN_OR_SKIP(pc, run_torvi(c.words, "ERR.TXT"));
  ASSERT_EQ(pc.result().status, 0) << pc.result().out << pc.result().err;

  EXPECT_EQ(pc.file("OUT.TXT"), banner(c.base));
  EXPECT_EQ(pc.file("ERR.TXT"), "");
  EXPECT_EQ(exit_status(pc), "0");
  for (int n = 1; n <= 4; ++n) {
    const NullModemPeer& peer = *peers[n - 1];
    ASSERT_TRUE(peer.connected()) << "COM" << n;
    std::vector<NullModemPeer::Lines> changes = peer.changes();
    ASSERT_FALSE(changes.empty()) << "COM" << n;
    // The port starts with both lines down; only TORVI's port sees RTS rise, and DTR stays down.
    EXPECT_FALSE(changes.front().rts || changes.front().dtr) << "COM" << n;
    if (n == c.com) {
      ASSERT_EQ(changes.size(), 2u) << "COM" << n;
      EXPECT_TRUE(changes[1].rts);
      EXPECT_FALSE(changes[1].dtr);
    } else {
      EXPECT_EQ(changes.size(), 1u) << "COM" << n;
    }
    EXPECT_EQ(peer.text(), "") << "COM" << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Words, TorviDosBannerTest,
                         ::testing::Values(BannerCase{"Com1", "COM1", "03f8", 1},
                                           BannerCase{"Com2SmallLetters", "com2", "02f8", 2},
                                           BannerCase{"Com3", "COM3", "03e8", 3},
                                           BannerCase{"Com4", "Com4", "02e8", 4},
                                           BannerCase{"UnknownPort", "COM5", "03e8", 3},
                                           BannerCase{"NoArguments", "", "03e8", 3},
                                           BannerCase{"SingleOff", "OFF", "03e8", 3},
                                           BannerCase{"Com1On", "COM1 ON", "03f8", 1}),
                         support::ByName());

// ---- OFF: the countdown, the switch-off request, the release and WIN.COM ----------------------

enum class WinCom { kHere, kOnPath, kHereAndOnPath, kMissing };

struct OffCase {
  const char* name;
  const char* words;
  const char* base;
  int com;      // the port whose lines TORVI drives
  int err_com;  // the port that carries TORVI's standard error
  WinCom win;
  const char* program;  // TORVI's file name on C:
};

class TorviDosOffTest : public ::testing::TestWithParam<OffCase> {};

// The whole run takes TORVI's fourteen seconds of DOSBox's clock; ctest runs the cases side by
// side.
TEST_P(TorviDosOffTest, CountsDownAsksForTheSwitchOffThenReleasesTheLinesForWindows) {
  const OffCase& c = GetParam();
  DosboxPc pc;
  NullModemPeer& line = pc.cable(c.com, false);
  NullModemPeer& err = pc.cable(c.err_com, true);
  std::vector<std::string> commands;
  bool here = c.win == WinCom::kHere || c.win == WinCom::kHereAndOnPath;
  bool on_path = c.win == WinCom::kOnPath || c.win == WinCom::kHereAndOnPath;
  if (here)
    pc.add_win_com("WIN.COM");
  if (on_path) {
    pc.add_folder("WINDOWS");
    pc.add_win_com("WINDOWS/WIN.COM");
  }
  commands.push_back(on_path ? "set PATH=Z:\\;C:\\NOTHERE;C:\\WINDOWS"
                             : "set PATH=Z:\\;C:\\NOTHERE");
  pc.add_torvi_as(c.program);
  for (const std::string& command :
       run_torvi(c.words, "COM" + std::to_string(c.err_com), c.program))
    commands.push_back(command);
  RUN_OR_SKIP(pc, commands);
  ASSERT_EQ(pc.result().status, 0) << pc.result().out << pc.result().err;

  EXPECT_EQ(pc.file("OUT.TXT"), banner(c.base));
  const std::string warning = dos_text("Power has failed - shutting system off in 10 seconds\n");
  const std::string restored = dos_text("\nPower was restored - restarting Windows\n");
  const std::string failed = dos_text("Power failed and failed to restart Windows\n");
  std::string expected = warning;
  for (int k = 10; k >= 1; --k) expected += "\r" + std::to_string(k) + "  ";
  expected += restored;
  if (c.win == WinCom::kMissing)
    expected += failed;
  ASSERT_TRUE(err.connected());
  EXPECT_EQ(err.text(), expected);

  // One second per number, the request after the last one, two seconds more to the restoration
  // text and two to the release: loosely, as DOSBox keeps time.
  double warned = err.arrival(warning);
  ASSERT_GE(warned, 0);
  for (int k = 10; k >= 1; --k)
    EXPECT_NEAR(err.arrival("\r" + std::to_string(k) + "  ") - warned, 10 - k, 0.8) << k;
  ASSERT_TRUE(line.connected());
  std::vector<NullModemPeer::Lines> changes = line.changes();
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_FALSE(changes[0].rts || changes[0].dtr);
  EXPECT_TRUE(changes[1].rts && changes[1].dtr);
  EXPECT_FALSE(changes[2].rts || changes[2].dtr);
  double up = changes[1].at;
  double down = changes[2].at;
  EXPECT_NEAR(up - warned, 10, 1.0);
  EXPECT_NEAR(err.arrival(restored) - up, 2, 1.0);
  EXPECT_NEAR(down - up, 4, 1.0);
  EXPECT_EQ(line.text(), "");

  if (c.win == WinCom::kMissing) {
    EXPECT_EQ(pc.file("RAN.TXT"), "(missing)");
    EXPECT_GE(err.arrival(failed), down - 0.2);
    EXPECT_EQ(exit_status(pc), "0");
  } else {
    // Started with no words and the same environment, in TORVI's place: its exit code is the
    // one the shell sees.
    // The current directory comes before PATH.
    std::string path = here ? "C:\\WIN.COM" : "C:\\WINDOWS\\WIN.COM";
    EXPECT_EQ(pc.file("RAN.TXT"), "path=" + path + "\r\nwords=0\r\nmark=same\r\n");
    EXPECT_EQ(exit_status(pc), "7");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Words, TorviDosOffTest,
    ::testing::Values(  // The monitor starts it as TORVI.EXE: DOS loads a file by its contents, not
                        // its name.
        OffCase{"Com2AsTorviExeWinComHere", "COM2 OFF", "02f8", 2, 1, WinCom::kHere, "TORVI.EXE"},
        OffCase{"Com4SmallLettersWinComOnPath", "com4 off", "02e8", 4, 1, WinCom::kOnPath,
                "TORVI.COM"},
        OffCase{"Com1WinComMissing", "COM1 OFF", "03f8", 1, 2, WinCom::kMissing, "TORVI.COM"},
        OffCase{"Com5StaysOnCom3WinComHereFirst", "COM5 OFF", "03e8", 3, 1, WinCom::kHereAndOnPath,
                "TORVI.COM"}),
    support::ByName());

// ---- The waits: counted in BIOS ticks from the first of a row -------------------------------

struct ScheduleStep {
  uint32_t late;  // ticks between the end of the wait before (or the start) and this wait
  unsigned seconds;
};

struct ScheduleCase {
  const char* name;
  uint32_t start;  // the BIOS tick count at the start
  std::vector<ScheduleStep> steps;
  uint32_t total;    // ticks from the start to the end of the last wait
  uint32_t longest;  // the longest single wait, in ticks from its own beginning
};

class TickScheduleTest : public ::testing::TestWithParam<ScheduleCase> {};

// A clock that the waits never overshoot: each wait ends at the tick it was planned to, and the
// next one begins `late` ticks after it.
TEST_P(TickScheduleTest, EndsEachRowOfWaitsAtItsWholeSeconds) {
  const ScheduleCase& c = GetParam();
  dos16::TickSchedule schedule;
  uint32_t now = c.start;
  uint32_t total = 0;
  uint32_t longest = 0;
  for (const ScheduleStep& step : c.steps) {
    now = (now + step.late) % dos16::kTicksPerDay;
    total += step.late;
    dos16::TickSchedule::Wait wait = schedule.begin(now, step.seconds);
    uint32_t end = (wait.from + wait.ticks) % dos16::kTicksPerDay;
    // Counted from a tick that has been, a second before at most (never from one to come).
    ASSERT_LE(dos16::ticks_between(wait.from, now), 18u);
    uint32_t waited = dos16::ticks_between(wait.from, now) >= wait.ticks
                          ? 0
                          : dos16::ticks_between(now, end);
    longest = std::max(longest, waited);
    total += waited;
    if (waited > 0)
      now = end;
  }
  EXPECT_EQ(total, c.total);
  EXPECT_EQ(longest, c.longest);
}

std::vector<ScheduleStep> seconds_in_a_row(int count, unsigned seconds, uint32_t late = 0) {
  return std::vector<ScheduleStep>(count, ScheduleStep{late, seconds});
}

// 18.2065 ticks a second: one second takes 19 whole ticks, ten seconds 183, fourteen 255.
INSTANTIATE_TEST_SUITE_P(
    Rows, TickScheduleTest,
    ::testing::Values(
        ScheduleCase{"OneSecond", 1000, {{0, 1}}, 19, 19},
        ScheduleCase{"TenSecondsOfOneSecond", 1000, seconds_in_a_row(10, 1), 183, 19},
        ScheduleCase{"TenSecondsAtOnce", 1000, {{0, 10}}, 183, 183},
        // TORVI's whole run: the countdown, then two and two seconds.
        ScheduleCase{"TorviTenThenTwoAndTwo", 1000,
                     [] {
                       auto steps = seconds_in_a_row(10, 1);
                       steps.push_back({0, 2});
                       steps.push_back({1, 2});
                       return steps;
                     }(),
                     255, 36},
        // A tick late each time (the text before each wait): the row begins a tick after the
        // start and keeps to its schedule.
        ScheduleCase{"TenSecondsOneTickLateEach", 1000, seconds_in_a_row(10, 1, 1), 1 + 183, 19},
        // More than a second after the wait before: a row of its own.
        ScheduleCase{"TwoRowsASecondApart", 1000, {{0, 1}, {19, 1}}, 19 + 19 + 19, 19},
        ScheduleCase{"NothingToWait", 1000, {{0, 0}, {0, 0}}, 0, 0},
        ScheduleCase{"AcrossMidnight", dos16::kTicksPerDay - 50, seconds_in_a_row(10, 1), 183,
                     19},
        // A long wait comes in hours; the hours keep to the seconds as well (7200 s = 131086.8).
        ScheduleCase{"TwoHoursInHours", 1000, seconds_in_a_row(2, dos16::kLongestWait), 131087,
                     65544}),
    support::ByName());

// The run in DOSBox's own BIOS ticks: TICKS.COM writes the count before and after TORVI, whose
// waits (ten of a second, then two and two seconds) take 255 ticks; a few more for the shell
// and loading the programs (DOSBox's clock may jump when the host is slow). Each second counted
// on its own would make 264.
TEST(TorviDosTicksTest, TheWholeRunTakesItsFourteenSecondsOfBiosTicks) {
  DosboxPc pc;
  pc.add_ticks_com();
  RUN_OR_SKIP(pc, (std::vector<std::string>{"TICKS > T0.TXT", "TORVI.COM COM1 OFF > OUT.TXT",
                                             "TICKS > T1.TXT"}));
  ASSERT_EQ(pc.result().status, 0) << pc.result().out << pc.result().err;
  ASSERT_EQ(pc.file("OUT.TXT"), banner("03f8"));
  ASSERT_NE(pc.file("T0.TXT"), "(missing)");
  ASSERT_NE(pc.file("T1.TXT"), "(missing)");
  uint32_t before = static_cast<uint32_t>(std::stoul(pc.file("T0.TXT")));
  uint32_t after = static_cast<uint32_t>(std::stoul(pc.file("T1.TXT")));
  uint32_t ticks = dos16::ticks_between(before, after);
  EXPECT_GE(ticks, 255u);
  EXPECT_LE(ticks, 260u);
}

}  // namespace
