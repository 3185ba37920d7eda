// Leaving Windows on the simulated PC: ExitWindowsExec asks the main window, runs the DOS
// program, and Windows comes back; the DOS program's services; the supply switching off.
#include <string>
#include <vector>

#include "platform/dos.h"
#include "tests/support/sim_test_pc.h"

namespace sim_test {
namespace {

// Checks how the simulated PC leaves Windows for a DOS program and what follows. FakeTorvi stands
// in for that program; being a plain function, it finds the running test's record through dos_run
// and its way of ending through dos_plan, both set in SetUp. A test queues its actions at virtual
// times, lets the PC run, then compares the trace with what FakeTorvi and the window hooks
// recorded. The times are virtual milliseconds, so they can be compared exactly.
struct DosRun {
  std::vector<std::string> argv;
  std::vector<sim::Millis> times;
};
DosRun* dos_run = nullptr;
// A global outlives the test that changed it, so SetUp puts it back to Print.
enum class DosPlan { Print, RestartWindows, SwitchOff } dos_plan = DosPlan::Print;

// Needs dos_run to point at a live record, as it does between SetUp and TearDown.
int FakeTorvi(int argc, char* argv[]) {
  std::vector<std::string> words(argv, argv + argc);
  dos_run->argv = words;
  dos_run->times.push_back(sim::current().now());
  dos::write_stdout("banner\n");
  switch (dos_plan) {
    case DosPlan::Print:
      dos::write_stderr("done\n");
      // Not zero, so that "exit 3" in the trace can only come from this return value.
      return 3;
    case DosPlan::RestartWindows:
      dos::sleep(2);
      // A successful overlay replaces this program and does not return; the stderr line below is
      // therefore the sign that WIN.COM was not found.
      dos::execlp_overlay("WIN.COM");
      dos::write_stderr("no Windows\n");
      return 0;
    case DosPlan::SwitchOff:
      dos::outportb(0x3FC, 3);  // DTR and RTS of COM1: the supply on battery switches off
      dos::sleep(2);
      dos::write_stderr("still on\n");
      return 0;
  }
  return 0;
}

class SimExitTest : public SimTest {
 protected:
  /// The test's own Windows program, and FakeTorvi started as TORVI.EXE.
  static sim::Programs fake_torvi_programs() {
    sim::Programs programs{&TestWinMain, nullptr, &FakeTorvi};
    programs.torvi_name = "TORVI.EXE";
    return programs;
  }

  void SetUp() override {
    SimTest::SetUp();
    make_pc(fake_torvi_programs());
    dos_run = &run_;
    dos_plan = DosPlan::Print;
    boots_ = 0;
    // Counts starts of the Windows program, not of the PC: it stays 0 while only DOS has run.
    script_.start = [this](HWND) { ++boots_; };
    script_.on_message = [this](HWND, UINT msg, WPARAM wp, LPARAM, LRESULT* result) {
      if (msg == WM_QUERYENDSESSION) {
        queries_.push_back(sim::current().now());
        *result = agree_ ? TRUE : FALSE;
        // True marks the message as answered, so *result is the window's reply. WM_ENDSESSION is
        // only noted, and returns false to leave its handling to the program.
        return true;
      }
      if (msg == WM_ENDSESSION)
        ends_.push_back(wp);
      return false;
    };
  }
  void TearDown() override {
    dos_run = nullptr;
    SimTest::TearDown();
  }
  // The BOOL is stored only if ExitWindowsExec returns, so an empty list means that the program
  // was left. The list must outlive the run.
  void leave_at(sim::Millis time, std::vector<BOOL>* results) {
    pc_->at(time, [results] {
      results->push_back(ExitWindowsExec("C:\\VANTREL\\TORVI.EXE", "COM2 OFF"));
    });
  }

  DosRun run_;
  int boots_ = 0;
  bool agree_ = true;
  std::vector<sim::Millis> queries_;
  std::vector<WPARAM> ends_;
};

TEST_F(SimExitTest, RefusedExitComesBackAndTheProgramGoesOn) {
  struct Case {
    const char* what;
    bool scenario_ok, window_agrees;
  };
  const Case cases[] = {{"Windows refuses", false, true}, {"the window refuses", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The records belong to the fixture and would carry over from the first case; a new PC alone
    // does not empty them.
    trace_.events.clear();
    queries_.clear();
    ends_.clear();
    make_pc(fake_torvi_programs());
    pc_->set_exit_windows_ok(c.scenario_ok);
    agree_ = c.window_agrees;
    std::vector<BOOL> results;
    leave_at(1000, &results);
    bool still_there = false;
    pc_->at(2000, [&] { still_there = IsWindow(main_); });
    boot_and_run(3000);
    EXPECT_EQ(results, std::vector<BOOL>{FALSE});
    EXPECT_EQ(queries_, std::vector<sim::Millis>{1000}) << "asked synchronously";
    // The window hears the outcome even when it agreed itself and Windows refused: FALSE tells it
    // that the session goes on.
    EXPECT_EQ(ends_, std::vector<WPARAM>{FALSE});
    EXPECT_TRUE(still_there);
    EXPECT_EQ(texts_with("exitwindows "),
              std::vector<std::string>{
                  "exitwindows \"C:\\\\VANTREL\\\\TORVI.EXE\" \"COM2 OFF\" refused"});
    EXPECT_TRUE(run_.times.empty());
  }
}

TEST_F(SimExitTest, AgreedExitRunsTorviWithItsWordsThenWindowsComesBack) {
  // The file has to be on the simulated disk for DOS to find the program, but its content is not
  // what runs: FakeTorvi is.
  ASSERT_TRUE(pc_->write_file("C:\\VANTREL\\TORVI.EXE", "MZ"));
  std::vector<BOOL> results;
  leave_at(1000, &results);
  boot_and_run(5000);
  EXPECT_TRUE(results.empty()) << "ExitWindowsExec does not come back";
  EXPECT_EQ(ends_, std::vector<WPARAM>{TRUE});
  // The command line is split at its space, so "COM2 OFF" arrives as two words after the path.
  EXPECT_EQ(run_.argv, (std::vector<std::string>{"C:\\VANTREL\\TORVI.EXE", "COM2", "OFF"}));
  EXPECT_EQ(run_.times, std::vector<sim::Millis>{1000});
  EXPECT_EQ(texts_with("std"),
            (std::vector<std::string>{"stdout \"banner\\n\"", "stderr \"done\\n\""}));
  EXPECT_EQ(texts_with("exit "), std::vector<std::string>{"exit 3"});
  EXPECT_EQ(boots_, 2) << "Windows starts again after the DOS program";
}

TEST_F(SimExitTest, MissingDosProgramIsReportedAndWindowsComesBack) {
  std::vector<BOOL> results;
  // TORVI.EXE is not written to the disk here, so DOS gets as far as looking for it and FakeTorvi
  // is not called.
  leave_at(1000, &results);
  boot_and_run(5000);
  EXPECT_TRUE(run_.times.empty());
  EXPECT_EQ(texts_with("stdout "),
            std::vector<std::string>{"stdout \"Bad command or file name\\r\\n\""});
  EXPECT_EQ(boots_, 2);
}

TEST_F(SimExitTest, DosProgramStartsWindowsThroughWinCom) {
  struct Case {
    const char* what;
    bool win_com_there;
    int boots;
    const char* exec;
  };
  const Case cases[] = {{"found", true, 2, "exec \"WIN.COM\" ok"},
                        {"missing", false, 1, "exec \"WIN.COM\" missing"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    trace_.events.clear();
    make_pc(fake_torvi_programs());
    boots_ = 0;
    dos_plan = DosPlan::RestartWindows;
    if (!c.win_com_there) {
      ASSERT_TRUE(pc_->delete_file("C:\\WINDOWS\\WIN.COM"));
    }
    // Starts in DOS, with no Windows run before it.
    pc_->start_torvi("COM1 OFF");
    pc_->run(10000);
    EXPECT_EQ(texts_with("exec "), std::vector<std::string>{c.exec});
    // The table counts a Windows start before the DOS program, which start_torvi leaves out: 2 - 1
    // = 1 start when WIN.COM is found, 1 - 1 = 0 when it is missing.
    EXPECT_EQ(boots_, c.boots - 1);
    // dos::sleep takes seconds: started at 0, the program reaches the exec at 2 * 1000 = 2000.
    EXPECT_EQ(times_of(c.exec), std::vector<sim::Millis>{2000}) << "after the sleep";
    EXPECT_EQ(texts_with("stderr ").size(), c.win_com_there ? 0u : 1u);
  }
}

TEST_F(SimExitTest, SupplySwitchingOffStopsTheProgramAndMainsOnBootsAgain) {
  dos_plan = DosPlan::SwitchOff;
  // The port write cuts the power only while the supply is on battery, so the mains go off at time
  // 0, when FakeTorvi also starts.
  pc_->at(0, [this] { pc_->set_mains(false); });
  pc_->start_torvi("COM1 OFF");
  pc_->at(60000, [this] { pc_->set_mains(true); });
  pc_->run(70000);
  EXPECT_EQ(times_of("power off"), std::vector<sim::Millis>{0});
  EXPECT_TRUE(texts_with("stderr ").empty()) << "nothing runs after the power is gone";
  EXPECT_EQ(boots_, 1) << "mains on boots the PC: Windows starts";
  EXPECT_TRUE(pc_->powered());
}

TEST_F(SimExitTest, DosClockFollowsTheVirtualTime) {
  pc_->set_clock(1994, 1, 3, 9, 5, 0);
  std::vector<dos::tm> seen;
  pc_->at(0, [&seen] { seen.push_back(dos::localtime(dos::time())); });
  // 61.5 seconds after 9:05:00 is 9:06:01; the half second is dropped.
  pc_->at(61500, [&seen] { seen.push_back(dos::localtime(dos::time())); });
  pc_->run(70000);
  ASSERT_EQ(seen.size(), 2u);
  // As in the C library, years count from 1900 and months from 0, so January 1994 is 94 and 0.
  EXPECT_EQ(seen[0].tm_year, 94);
  EXPECT_EQ(seen[0].tm_mon, 0);
  EXPECT_EQ(seen[0].tm_mday, 3);
  EXPECT_EQ(seen[0].tm_wday, 1) << "a Monday";
  EXPECT_EQ(seen[0].tm_hour, 9);
  EXPECT_EQ(seen[0].tm_min, 5);
  EXPECT_EQ(seen[1].tm_min, 6);
  EXPECT_EQ(seen[1].tm_sec, 1);
  dos::tm leap = dos::localtime(951782400);  // 2000-02-29 00:00:00
  EXPECT_EQ(leap.tm_mon, 1);
  EXPECT_EQ(leap.tm_mday, 29);
  // Days of the year count from 0: 31 in January and 28 in February come before the 29th.
  EXPECT_EQ(leap.tm_yday, 59);
}

}  // namespace
}  // namespace sim_test

namespace sim_test {
namespace {

// Here the user ends the session and no DOS program is involved. The window is asked at once, then
// told the outcome in WM_ENDSESSION, whose wp repeats its own answer; a second later its title
// shows whether the program is still there.
TEST_F(SimExitTest, EndOfSessionAsksTheMainWindowAndEndsTheProgramOnlyWhenItAgrees) {
  struct Case {
    bool agrees;
    const char* event;
    bool window_after;
  };
  const Case cases[] = {{true, "endsession ok", false}, {false, "endsession refused", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    trace_.events.clear();
    queries_.clear();
    ends_.clear();
    make_pc(fake_torvi_programs());
    agree_ = c.agrees;
    bool window_after = false;
    pc_->at(1000, [this] { pc_->user_endsession(); });
    pc_->at(2000, [&] { window_after = FindWindow(nullptr, "Test") != 0; });
    boot_and_run(3000);
    EXPECT_EQ(queries_, std::vector<sim::Millis>{1000});
    EXPECT_EQ(ends_, std::vector<WPARAM>{static_cast<WPARAM>(c.agrees ? TRUE : FALSE)});
    EXPECT_EQ(times_of(c.event), std::vector<sim::Millis>{1000});
    EXPECT_EQ(window_after, c.window_after);
  }
}

}  // namespace
}  // namespace sim_test
