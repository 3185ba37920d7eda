// The signal lines on the simulated PC's UART and serial driver, in both access modes.
#include "lines/line_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/program.h"
#include "platform/sim/sim_context.h"
#include "platform/sim/sim_pc.h"
#include "platform/sim/sim_serial.h"
#include "runner/scenario_run.h"
#include "settings/settings.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_folder.h"
#include "tests/support/trace_recorder.h"

namespace {

using Event = support::TraceEvent;

class LineDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::make_unique<support::TempFolder>();
    ASSERT_FALSE(folder_->path().empty());
    pc_ = std::make_unique<sim::SimPC>(folder_->path(), sim::Programs{});
    pc_->set_trace(&trace_);
    begin_program();
  }
  void TearDown() override {
    end_program();
    pc_.reset();
    folder_.reset();
  }

  void use_port(int16_t comport, int16_t windows_io) {
    select_port(comport);
    state().windows_io = windows_io;
  }
  void clear_trace() { trace_.events.clear(); }
  int count(const std::string& text) const {
    return static_cast<int>(std::count_if(trace_.events.begin(), trace_.events.end(),
                                          [&](const Event& e) { return e.text == text; }));
  }
  /// Position of the first event with `text` from `from` on, or -1.
  int find(const std::string& text, int from = 0) const {
    for (int i = from; i < static_cast<int>(trace_.events.size()); ++i) {
      if (trace_.events[i].text == text)
        return i;
    }
    return -1;
  }
  /// The events that start with `prefix`, in order.
  std::vector<std::string> starting(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const Event& e : trace_.events) {
      if (e.text.rfind(prefix, 0) == 0)
        found.push_back(e.text);
    }
    return found;
  }

  std::unique_ptr<support::TempFolder> folder_;  ///< fresh at each SetUp
  support::TraceRecorder trace_;
  std::unique_ptr<sim::SimPC> pc_;
};

// ---- Selecting the port -----------------------------------------------------------------------

struct PortCase {
  int16_t comport;
  int16_t number;
  uint16_t base;
  const char* name;
  const char* definition;
};

class SelectPortTest : public LineDriverTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(SelectPortTest, GivesNumberBaseAndDeviceTexts) {
  const PortCase& c = GetParam();
  select_port(c.comport);
  EXPECT_EQ(state().port_number, c.number);
  EXPECT_EQ(state().port_base, c.base);
  EXPECT_STREQ(program().line.device_name, c.name);
  EXPECT_STREQ(program().line.device_definition, c.definition);
}

INSTANTIATE_TEST_SUITE_P(Comport, SelectPortTest,
                         ::testing::Values(PortCase{1, 1, 0x3F8, "COM1", "COM1:9600,n,8,1"},
                                           PortCase{2, 2, 0x2F8, "COM2", "COM2:9600,n,8,1"},
                                           PortCase{3, 3, 0x3E8, "COM3", "COM3:9600,n,8,1"},
                                           PortCase{4, 4, 0x2E8, "COM4", "COM4:9600,n,8,1"},
                                           PortCase{0, 4, 0x2E8, "COM4", "COM4:9600,n,8,1"},
                                           PortCase{-3, 4, 0x2E8, "COM4", "COM4:9600,n,8,1"},
                                           PortCase{7, 4, 0x2E8, "COM4", "COM4:9600,n,8,1"},
                                           PortCase{-32768, 4, 0x2E8, "COM4", "COM4:9600,n,8,1"},
                                           PortCase{32767, 4, 0x2E8, "COM4", "COM4:9600,n,8,1"}),
                         [](const auto& info) {
                           return support::indexed_case_name(
                               "Comport " + std::to_string(info.param.comport), info.index);
                         });

TEST_F(LineDriverTest, ComportAbsentFromSettingsSelectsCom4) {
  ASSERT_TRUE(pc_->write_file("C:\\WINDOWS\\VANTREL.INI", "[vantrel]\r\nWindowsIO=0\r\n"));
  read_settings();
  EXPECT_EQ(state().port_number, 4);
  EXPECT_EQ(state().port_base, 0x2E8);
  EXPECT_STREQ(program().line.device_name, "COM4");
  EXPECT_STREQ(program().line.device_definition, "COM4:9600,n,8,1");
}

// ---- Direct mode --------------------------------------------------------------------------------

struct McrCase {
  const char* what;
  uint8_t before;
  void (*operation)();
  uint8_t written;
};

void open_direct() {
  open_line();
}

class DirectMcrTest : public LineDriverTest, public ::testing::WithParamInterface<McrCase> {};

// Each operation writes the MCR once, every bit it does not own written back as it was.
TEST_P(DirectMcrTest, WritesTheRegisterOnceWithOtherBitsKept) {
  const McrCase& c = GetParam();
  use_port(2, 0);
  sim::serial().preset_mcr(2, c.before);
  c.operation();
  char expected[16];
  std::snprintf(expected, sizeof expected, "mcr COM2 %02x", c.written);
  EXPECT_EQ(starting("mcr "), std::vector<std::string>{expected});
  EXPECT_EQ(sim::serial().mcr(2), c.written);
  EXPECT_TRUE(starting("OpenComm").empty());
}

INSTANTIATE_TEST_SUITE_P(Mcr, DirectMcrTest,
                         ::testing::Values(McrCase{"set_rts", 0x09, set_rts, 0x0B},
                                           McrCase{"clear_rts", 0x0B, clear_rts, 0x09},
                                           McrCase{"set_dtr", 0x0A, set_dtr, 0x0B},
                                           McrCase{"open_line", 0x0B, open_direct, 0x00}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(LineDriverTest, DirectOpenCannotFailAndOpensNothing) {
  use_port(4, 0);
  EXPECT_EQ(open_line(), 0);
  EXPECT_EQ(state().comm_id, -1);
  close_line();
  EXPECT_TRUE(starting("OpenComm").empty());
  EXPECT_TRUE(starting("CloseComm").empty());
}

TEST_F(LineDriverTest, DirectCloseLeavesTheLightRed) {
  use_port(3, 0);
  open_line();
  set_rts();
  close_line();
  EXPECT_TRUE(pc_->rts());
  EXPECT_EQ(sim::serial().mcr(3), 0x02);
}

// The MSR is returned whole; reading it clears the change bit, so bit 0 tells whether CTS moved
// since the previous read.
TEST_F(LineDriverTest, DirectStatusCarriesTheChangeBitOnce) {
  use_port(1, 0);
  open_line();
  struct Step {
    bool cts;
    uint16_t first_read;
    uint16_t second_read;
  } steps[] = {{true, 0x11, 0x10}, {false, 0x01, 0x00}};
  for (const Step& s : steps) {
    pc_->set_cts(s.cts);
    EXPECT_EQ(read_modem_status(), s.first_read);
    EXPECT_EQ(read_modem_status(), s.second_read);
  }
  EXPECT_EQ(starting("msr "), (std::vector<std::string>{"msr 11", "msr 10", "msr 01", "msr 00"}));
}

// No UART at the address: the bus reads 0xFF, whose CTS bit would look like a supply on battery.
// The start fails instead, and the status reads of the ticks behind the error box stay clear.
TEST_F(LineDriverTest, DirectOpenFailsWhenNoUartAnswers) {
  pc_->set_port(3, sim::PortAvailability::Absent);
  use_port(3, 0);
  EXPECT_EQ(open_line(), -1);
  EXPECT_STREQ(program().error_text, "Couldn't open COMM port");
  EXPECT_EQ(state().comm_id, -1);
  EXPECT_EQ(read_modem_status(), 0);
  EXPECT_EQ(dos::inportb(0x3EE), 0xFF);
  set_rts();
  EXPECT_FALSE(pc_->rts());
}

// ---- Driver mode
// ----------------------------------------------------------------------------------

class DriverModeTest : public LineDriverTest, public ::testing::WithParamInterface<int16_t> {};

// WindowsIO counts as on whatever non-zero value it has.
TEST_P(DriverModeTest, OpenDropsBothLinesAndKeepsTheDriverOffThem) {
  use_port(2, GetParam());
  sim::serial().preset_mcr(2, 0x03);
  ASSERT_EQ(open_line(), 0);
  EXPECT_EQ(state().comm_id, 1);
  EXPECT_FALSE(pc_->rts());
  EXPECT_FALSE(pc_->dtr());
  EXPECT_GE(find("OpenComm \"COM2\" = 1"), 0);
  EXPECT_GE(find("BuildCommDCB \"COM2:9600,n,8,1\" = 0"), 0);
  int state_set = find("SetCommState 1 rtsdisable 1 dtrdisable 1 rtsflow 0 dtrflow 0");
  int dtr = find("EscapeCommFunction 1 CLRDTR");
  int rts = find("EscapeCommFunction 1 CLRRTS");
  EXPECT_GE(state_set, 0);
  EXPECT_LT(state_set, dtr);
  EXPECT_LT(dtr, rts);
  EXPECT_EQ(program().line.dcb.BaudRate, 9600);
  EXPECT_EQ(program().line.dcb.ByteSize, 8);
}

INSTANTIATE_TEST_SUITE_P(WindowsIO, DriverModeTest, ::testing::Values(1, 2),
                         ::testing::PrintToStringParamName());

struct HeldCase {
  const char* what;
  sim::PortAvailability availability;
  int16_t code;
};

class UnopenablePortTest : public LineDriverTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(UnopenablePortTest, StartFailsAndTheLinesAreLeftAlone) {
  pc_->set_port(2, GetParam().availability);
  use_port(2, 1);
  EXPECT_EQ(open_line(), -1);
  EXPECT_STREQ(program().error_text, "Couldn't open COMM port");
  EXPECT_EQ(state().comm_id, GetParam().code);
  // The failed start's way out still sets the light red and closes the port.
  set_rts();
  close_line();
  EXPECT_TRUE(starting("EscapeCommFunction").empty());
  EXPECT_TRUE(starting("CloseComm").empty());
}

INSTANTIATE_TEST_SUITE_P(Port, UnopenablePortTest,
                         ::testing::Values(HeldCase{"Busy", sim::PortAvailability::Busy, IE_OPEN},
                                           HeldCase{"Absent", sim::PortAvailability::Absent,
                                                    IE_BADID}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(LineDriverTest, SecondOpenOfTheSamePortFails) {
  use_port(1, 1);
  ASSERT_EQ(open_line(), 0);
  EXPECT_EQ(OpenComm("COM1", 1024, 1024), IE_OPEN);
}

// The status is the driver's copy taken before GetCommEventMask clears the events; a pending
// line error is cleared and the status returned all the same.
TEST_F(LineDriverTest, DriverStatusIsTakenBeforeTheEventsAreCleared) {
  use_port(2, 1);
  ASSERT_EQ(open_line(), 0);
  read_modem_status();  // arms the event mask
  pc_->set_cts(true);
  clear_trace();
  EXPECT_EQ(read_modem_status(), 0x11);
  int mask = find("SetCommEventMask 1 0488");
  int status = find("msr 11");
  int events = find("GetCommEventMask 1 = 0408");
  EXPECT_GE(mask, 0);
  EXPECT_LT(mask, status);
  EXPECT_LT(status, events);
  EXPECT_TRUE(starting("GetCommError").empty());

  sim::serial().line_error(2);
  clear_trace();
  EXPECT_EQ(read_modem_status(), 0x11);
  int error_events = find("GetCommEventMask 1 = 0080");
  EXPECT_GE(error_events, 0);
  EXPECT_GT(find("GetCommError 1 = 8"), error_events);

  clear_trace();
  read_modem_status();
  EXPECT_GE(find("GetCommEventMask 1 = 0000"), 0);
  EXPECT_TRUE(starting("GetCommError").empty());
}

// The operations keep no copy of the line state: a repeated request reaches the line again.
TEST_F(LineDriverTest, TwoSetRtsCallsBothReachTheLine) {
  struct ModeCase {
    int16_t windows_io;
    const char* request;
  } modes[] = {{0, "mcr COM2 02"}, {1, "EscapeCommFunction 1 SETRTS"}};
  for (const ModeCase& m : modes) {
    begin_program();
    sim::serial().reset();
    use_port(2, m.windows_io);
    ASSERT_EQ(open_line(), 0);
    clear_trace();
    set_rts();
    set_rts();
    EXPECT_EQ(count(m.request), 2) << "WindowsIO " << m.windows_io;
    EXPECT_EQ(count("rts 1"), 1);
    EXPECT_TRUE(pc_->rts());
    close_line();
  }
}

TEST_F(LineDriverTest, DriverCloseKeepsTheLinesAndStopsTheLight) {
  use_port(3, 1);
  ASSERT_EQ(open_line(), 0);
  set_rts();
  close_line();
  EXPECT_EQ(count("CloseComm 2"), 1);
  EXPECT_TRUE(pc_->rts());
  clear_trace();
  clear_rts();
  set_rts();
  close_line();
  EXPECT_TRUE(starting("EscapeCommFunction").empty());
  EXPECT_TRUE(starting("CloseComm").empty());
  EXPECT_TRUE(pc_->rts());
}

// After close_line the shutdown still samples the supply: the port is opened for the read and
// closed again, and the lines stay as they were.
TEST_F(LineDriverTest, DriverStatusAfterCloseReadsThroughAFreshOpen) {
  use_port(2, 1);
  ASSERT_EQ(open_line(), 0);
  set_rts();
  close_line();
  pc_->set_cts(true);
  clear_trace();
  EXPECT_EQ(read_modem_status() & 0x10, 0x10);
  EXPECT_EQ(starting("OpenComm"), std::vector<std::string>{"OpenComm \"COM2\" = 1"});
  EXPECT_EQ(starting("CloseComm"), std::vector<std::string>{"CloseComm 1"});
  EXPECT_TRUE(starting("EscapeCommFunction").empty());
  EXPECT_TRUE(pc_->rts());
  EXPECT_FALSE(pc_->dtr());
  pc_->set_cts(false);
  EXPECT_EQ(read_modem_status() & 0x10, 0);
}

// When the driver cannot give the port any more, the read yields the last status without its
// change bits, and nothing is read through an address the driver did not give.
TEST_F(LineDriverTest, DriverStatusAfterCloseKeepsTheLastWhenThePortIsTaken) {
  use_port(2, 1);
  ASSERT_EQ(open_line(), 0);
  pc_->set_cts(true);
  EXPECT_EQ(read_modem_status(), 0x11);
  close_line();
  pc_->set_port(2, sim::PortAvailability::Busy);
  clear_trace();
  EXPECT_EQ(read_modem_status(), 0x10);
  EXPECT_TRUE(starting("SetCommEventMask").empty());
}

// The last step of a shutdown raises DTR after close_line: the port is opened again without
// touching the lines, DTR goes up and the port stays open so that nothing drops it.
TEST_F(LineDriverTest, DriverSetDtrAfterCloseRaisesTheLineAndHoldsThePort) {
  use_port(4, 1);
  ASSERT_EQ(open_line(), 0);
  set_rts();
  close_line();
  clear_trace();
  set_dtr();
  EXPECT_TRUE(pc_->dtr());
  EXPECT_TRUE(pc_->rts());
  EXPECT_EQ(count("EscapeCommFunction 3 SETDTR"), 1);
  EXPECT_TRUE(starting("CloseComm").empty());
  // Samples go on through the held port; the light stays as stop_monitor left it.
  clear_trace();
  read_modem_status();
  clear_rts();
  EXPECT_TRUE(starting("OpenComm").empty());
  EXPECT_TRUE(starting("EscapeCommFunction").empty());
  EXPECT_TRUE(pc_->rts());
  // Closing again (the platform's last close check) keeps DTR up.
  close_line();
  EXPECT_EQ(count("CloseComm 3"), 1);
  EXPECT_TRUE(pc_->dtr());
}

TEST_F(LineDriverTest, DriverSetDtrWhileOpenUsesTheOpenPort) {
  use_port(1, 1);
  ASSERT_EQ(open_line(), 0);
  clear_trace();
  set_dtr();
  EXPECT_EQ(starting("EscapeCommFunction"),
            std::vector<std::string>{"EscapeCommFunction 0 SETDTR"});
  EXPECT_TRUE(starting("OpenComm").empty());
  EXPECT_TRUE(pc_->dtr());
}

// ---- The simulated PC's own wiring ------------------------------------------------------------

TEST_F(LineDriverTest, LinesOfAllPortsReachTheLightAndTheSupply) {
  use_port(1, 0);
  set_rts();
  use_port(4, 0);
  set_dtr();
  EXPECT_TRUE(pc_->rts());
  EXPECT_TRUE(pc_->dtr());
  use_port(1, 0);
  clear_rts();
  EXPECT_FALSE(pc_->rts());
  EXPECT_EQ(starting("rts "), (std::vector<std::string>{"rts 1", "rts 0"}));
  EXPECT_EQ(starting("dtr "), std::vector<std::string>{"dtr 1"});
}

// ---- End to end: the shutdown's last steps in driver mode
// ------------------------------------------

/// The event part of each "TIME EVENT" line.
std::vector<std::string> events_of(const runner::RunResult& result) {
  std::vector<std::string> events;
  for (const std::string& line : result.trace) {
    size_t blank = line.find(' ');
    events.push_back(blank == std::string::npos ? line : line.substr(blank + 1));
  }
  return events;
}

int index_of(const std::vector<std::string>& events, const std::string& prefix, int from = 0) {
  for (int i = from; i < static_cast<int>(events.size()); ++i) {
    if (events[i].rfind(prefix, 0) == 0)
      return i;
  }
  return -1;
}

int count_from(const std::vector<std::string>& events, const std::string& prefix, int from) {
  int n = 0;
  for (int i = from; i >= 0 && i < static_cast<int>(events.size()); ++i) {
    if (events[i].rfind(prefix, 0) == 0)
      ++n;
  }
  return n;
}

constexpr const char* kDriverShutdown =
    "ini Comport=2\n"
    "ini WindowsIO=1\n"
    "ini UPSFunction=1\n"
    "ini UPSShutdowntime=1\n"
    "exitwindows refused\n"
    "start\n"
    "at 10s mains off\n";

// The port was closed at stage 3; when leaving Windows is refused the supply must still be told
// to switch off, and on battery it does.
TEST(LineDriverShutdown, DriverModeRaisesDtrAfterCloseAndTheSupplySwitchesOff) {
  runner::RunOptions options;
  options.trace_all = true;
  runner::RunResult result =
      runner::run_scenario(std::string(kDriverShutdown) + "end 10m\n", "driver_off.scn", options);
  ASSERT_EQ(result.exit_status, 0) << (result.errors.empty() ? "" : result.errors[0]);
  std::vector<std::string> events = events_of(result);
  int closed = index_of(events, "CloseComm 1");
  int refused = index_of(events, "exitwindows \"C:\\\\WINDOWS\\\\TORVI.EXE\" \"COM2 OFF\" refused");
  ASSERT_GE(closed, 0);
  ASSERT_GT(refused, closed);
  // The sample of stage 4 was read through a fresh open: the supply is on battery.
  EXPECT_GE(index_of(events, "msr 10", closed), 0);
  EXPECT_LT(index_of(events, "msr 10", closed), refused);
  int dtr = index_of(events, "dtr 1", refused);
  ASSERT_GT(dtr, refused);
  EXPECT_EQ(index_of(events, "power off", dtr), dtr + 1);
}

// The mains came back before the exit attempt: DTR goes up (the supply ignores it on mains), the
// port stays held, and the samples of stage 5 see the mains and end the outage.
TEST(LineDriverShutdown, DriverModeSamplesAfterCloseStillSeeTheMains) {
  runner::RunOptions options;
  options.trace_all = true;
  runner::RunResult result = runner::run_scenario(
      std::string(kDriverShutdown) + "at 155s mains on\nend 300s\n", "driver_back.scn", options);
  ASSERT_EQ(result.exit_status, 0) << (result.errors.empty() ? "" : result.errors[0]);
  std::vector<std::string> events = events_of(result);
  int refused = index_of(events, "exitwindows ");
  int dtr = index_of(events, "EscapeCommFunction 1 SETDTR", refused);
  ASSERT_GT(dtr, refused);
  EXPECT_GT(index_of(events, "dtr 1", dtr), dtr);
  EXPECT_LT(index_of(events, "power off"), 0);
  EXPECT_EQ(count_from(events, "OpenComm", dtr), 0);
  EXPECT_EQ(count_from(events, "CloseComm", dtr), 0);
  EXPECT_GE(count_from(events, "msr 00", dtr), 4);
  EXPECT_GT(index_of(events, "log \"Power restored and stable by ", dtr), dtr);
}

}  // namespace
