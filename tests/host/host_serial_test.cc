// The Linux host's serial side against a fake system call layer, and one real pseudo-terminal.
#include "platform/host/host_serial.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "lines/line_driver.h"
#include "core/program.h"
#include "platform/dos.h"
#include "platform/win.h"
#include "tests/host/host_serial_fake.h"

namespace {

using host_test::FakeDevice;
using host_test::FakeSerialSystem;

class HostSerialTest : public ::testing::Test {
 protected:
  void SetUp() override { host::use_serial_system(&sys_); }
  void TearDown() override { host::use_serial_system(nullptr); }

  bool called(const std::string& call) const {
    return std::find(sys_.calls.begin(), sys_.calls.end(), call) != sys_.calls.end();
  }
  int count(const std::string& call) const {
    return static_cast<int>(std::count(sys_.calls.begin(), sys_.calls.end(), call));
  }
  /// The status byte as the monitor reads it in driver mode.
  uint8_t read_status(int id) {
    UINT* word = SetCommEventMask(id, EV_CTS | EV_ERR | EV_CTSS);
    if (!word)
      return 0xEE;
    uint8_t status = reinterpret_cast<const uint8_t*>(word)[35];
    GetCommEventMask(id, EV_CTS | EV_ERR | EV_CTSS);
    return status;
  }
  FakeDevice& device(int n) { return sys_.devices["/dev/ttyS" + std::to_string(n - 1)]; }

  FakeSerialSystem sys_;
};

struct MapCase {
  int com;
  const char* variable;  // VANTREL_COMn's value, or null when unset
  const char* device;
};

TEST_F(HostSerialTest, ComPortsMapToDevices) {
  const MapCase cases[] = {
      {1, nullptr, "/dev/ttyS0"},
      {4, nullptr, "/dev/ttyS3"},
      {2, "/dev/ttyUSB0", "/dev/ttyUSB0"},
      {3, "", "/dev/ttyS2"},
      {4, "/dev/serial/by-id/x", "/dev/serial/by-id/x"},
  };
  for (const MapCase& c : cases) {
    sys_.environment.clear();
    if (c.variable)
      sys_.environment["VANTREL_COM" + std::to_string(c.com)] = c.variable;
    EXPECT_EQ(host::com_device(sys_, c.com), c.device) << c.com;
  }
}

// Opened exclusively, without becoming the controlling terminal or waiting for carrier; left at
// speed 0 with no hang-up on close, so that neither a close nor a later open moves the lines.
TEST_F(HostSerialTest, OpenCommTakesThePortExclusivelyWithoutHangUp) {
  sys_.environment["VANTREL_COM2"] = "/dev/ttyUSB0";
  sys_.devices["/dev/ttyUSB0"].settings.c_cflag = B9600 | HUPCL;
  EXPECT_EQ(OpenComm("COM2", 1024, 1024), 1);
  EXPECT_EQ(sys_.calls.front(), "open /dev/ttyUSB0");
  EXPECT_EQ(sys_.open_flags & O_ACCMODE, O_RDWR);
  EXPECT_TRUE(sys_.open_flags & O_NOCTTY);
  EXPECT_TRUE(sys_.open_flags & O_NONBLOCK);
  EXPECT_TRUE(called("ioctl TIOCEXCL"));
  const termios& settings = sys_.devices["/dev/ttyUSB0"].settings;
  EXPECT_EQ(settings.c_cflag & HUPCL, 0u);
  EXPECT_TRUE(settings.c_cflag & CLOCAL);
  EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B0));
  // The program's own second open, and any other, is refused.
  EXPECT_EQ(OpenComm("COM2", 1024, 1024), IE_OPEN);
  EXPECT_EQ(sys_.open_count(), 1);
}

struct RefusedCase {
  const char* what;
  void (*prepare)(FakeDevice&);
  int code;
  const char* reported;  // part of the one line for the user, or null
};

class HostRefusedTest : public HostSerialTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(HostRefusedTest, DeviceThatCannotServeFailsTheOpen) {
  const RefusedCase& c = GetParam();
  c.prepare(device(3));
  EXPECT_EQ(OpenComm("COM3", 1024, 1024), c.code);
  EXPECT_EQ(sys_.open_count(), 0);
  // Whatever refused the port, it is not left locked against other programs.
  EXPECT_FALSE(device(3).exclusive) << c.what;
  if (c.reported) {
    ASSERT_EQ(sys_.reports.size(), 1u);
    EXPECT_NE(sys_.reports[0].find("COM3 (/dev/ttyS2)"), std::string::npos);
    EXPECT_NE(sys_.reports[0].find(c.reported), std::string::npos) << sys_.reports[0];
  }
  // The same port in direct mode serves nothing either.
  EXPECT_EQ(dos::inportb(0x3EC), 0xFF);
  EXPECT_EQ(dos::inportb(0x3EE), 0xFF);
  EXPECT_LE(sys_.reports.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, HostRefusedTest,
    ::testing::Values(RefusedCase{"Absent", [](FakeDevice& d) { d.present = false; }, IE_BADID,
                                  "No such file"},
                      RefusedCase{"NoPermission", [](FakeDevice& d) { d.open_error = EACCES; },
                                  IE_BADID, "Permission denied"},
                      RefusedCase{"NoModemLines", [](FakeDevice& d) { d.modem_lines = false; },
                                  IE_BADID, "no modem lines"},
                      RefusedCase{"HeldByAnother", [](FakeDevice& d) { d.held_elsewhere = true; },
                                  IE_OPEN, "Device or resource busy (another program holds it)"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(HostSerialTest, DriverNamesOutsideCom1To4AreRefused) {
  const char* names[] = {"COM0", "COM5", "COM", "COM22", "LPT1", "", nullptr};
  for (const char* name : names) EXPECT_EQ(OpenComm(name, 1024, 1024), IE_BADID);
  EXPECT_TRUE(sys_.calls.empty());
}

TEST_F(HostSerialTest, EscapesDriveTheModemLines) {
  int id = OpenComm("COM1", 1024, 1024);
  ASSERT_EQ(id, 0);
  sys_.clear_calls();
  struct Step {
    int function;
    const char* call;
    int lines;
  } steps[] = {{SETRTS, "ioctl TIOCMBIS RTS", TIOCM_RTS},
               {SETDTR, "ioctl TIOCMBIS DTR", TIOCM_RTS | TIOCM_DTR},
               {SETDTR, "ioctl TIOCMBIS DTR", TIOCM_RTS | TIOCM_DTR},
               {CLRRTS, "ioctl TIOCMBIC RTS", TIOCM_DTR},
               {CLRDTR, "ioctl TIOCMBIC DTR", 0}};
  for (const Step& s : steps) {
    sys_.clear_calls();
    EXPECT_EQ(EscapeCommFunction(id, s.function), 0);
    EXPECT_EQ(sys_.calls, std::vector<std::string>{s.call});
    EXPECT_EQ(device(1).lines, s.lines);
  }
  EXPECT_LT(EscapeCommFunction(3, SETRTS), 0);
}

TEST_F(HostSerialTest, CloseKeepsTheLines) {
  int id = OpenComm("COM2", 1024, 1024);
  EscapeCommFunction(id, SETRTS);
  EscapeCommFunction(id, SETDTR);
  sys_.clear_calls();
  EXPECT_EQ(CloseComm(id), 0);
  EXPECT_EQ(sys_.calls, (std::vector<std::string>{"ioctl TIOCNXCL", "close 3"}));
  EXPECT_EQ(device(2).lines, TIOCM_RTS | TIOCM_DTR);
  EXPECT_LT(CloseComm(id), 0);
  // Opened again (the shutdown's last DTR request): the lines are not touched.
  sys_.clear_calls();
  EXPECT_EQ(OpenComm("COM2", 1024, 1024), 1);
  EXPECT_EQ(
      count("ioctl TIOCMBIC DTR|RTS") + count("ioctl TIOCMBIC RTS") + count("ioctl TIOCMBIC DTR"),
      0);
  EXPECT_EQ(device(2).lines, TIOCM_RTS | TIOCM_DTR);
}

// The change bit comes from the kernel's interrupt counter where the driver keeps one (it also
// catches a pulse that came and went), and from comparing levels where it does not; read here
// as the UART's MSR, whose change bit a read clears.
TEST_F(HostSerialTest, StatusChangeBitFromCountersOrLevels) {
  struct Step {
    const char* what;
    int action;  // 0 none, 1 CTS on, 2 CTS off, 3 a pulse
    uint8_t with_counters;
    uint8_t without_counters;
  } steps[] = {{"quiet", 0, 0x00, 0x00},  {"cts on", 1, 0x11, 0x11},
               {"steady", 0, 0x10, 0x10}, {"cts off", 2, 0x01, 0x01},
               {"pulse", 3, 0x01, 0x00},  {"quiet again", 0, 0x00, 0x00}};
  for (bool counters : {true, false}) {
    host::use_serial_system(&sys_);
    device(2).counters = counters;
    device(2).cts = false;
    for (const Step& s : steps) {
      if (s.action == 1)
        sys_.set_cts("/dev/ttyS1", true);
      if (s.action == 2)
        sys_.set_cts("/dev/ttyS1", false);
      if (s.action == 3)
        sys_.pulse_cts("/dev/ttyS1");
      EXPECT_EQ(dos::inportb(0x2FE), counters ? s.with_counters : s.without_counters)
          << s.what << (counters ? " with counters" : " without counters");
    }
  }
}

// An adapter pulled out while running: reads give no CTS, one line says so; when it is back the
// port is opened again, its lines driven as last asked, and one line says that.
TEST_F(HostSerialTest, UnpluggedAdapterIsReopenedWhenBack) {
  sys_.environment["VANTREL_COM1"] = "/dev/ttyUSB0";
  FakeDevice& adapter = sys_.devices["/dev/ttyUSB0"];
  int id = OpenComm("COM1", 1024, 1024);
  ASSERT_EQ(id, 0);
  EscapeCommFunction(id, SETRTS);
  sys_.set_cts("/dev/ttyUSB0", true);
  EXPECT_EQ(read_status(id) & 0x10, 0x10);

  adapter.present = false;
  EXPECT_EQ(read_status(id), 0x00);
  EXPECT_EQ(read_status(id), 0x00);
  EscapeCommFunction(id, CLRRTS);
  ASSERT_EQ(sys_.reports.size(), 1u);
  EXPECT_NE(sys_.reports[0].find("COM1 (/dev/ttyUSB0) is gone"), std::string::npos);

  adapter.present = true;
  adapter.lines = 0;
  EscapeCommFunction(id, SETRTS);
  EXPECT_EQ(adapter.lines, TIOCM_RTS);
  EXPECT_EQ(read_status(id) & 0x10, 0x10);
  ASSERT_EQ(sys_.reports.size(), 2u);
  EXPECT_NE(sys_.reports[1].find("COM1 (/dev/ttyUSB0) is back"), std::string::npos);
  EXPECT_EQ(sys_.open_count(), 1);
}

// Port I/O: the MCR read and written whole, its DTR and RTS bits on the device's lines; the MSR
// with its change bit.
TEST_F(HostSerialTest, PortIoReachesTheLinesOfTheMappedDevice) {
  struct Write {
    uint8_t value;
    int lines;
  } writes[] = {{0x00, 0},
                {0x0B, TIOCM_DTR | TIOCM_RTS},
                {0x09, TIOCM_DTR},
                {0x02, TIOCM_RTS},
                {0x03, TIOCM_DTR | TIOCM_RTS}};
  for (const Write& w : writes) {
    dos::outportb(0x2FC, w.value);
    EXPECT_EQ(device(2).lines, w.lines) << int(w.value);
    EXPECT_EQ(dos::inportb(0x2FC), w.value);
  }
  sys_.set_cts("/dev/ttyS1", true);
  EXPECT_EQ(dos::inportb(0x2FE), 0x11);
  EXPECT_EQ(dos::inportb(0x2FE), 0x10);
  EXPECT_EQ(sys_.open_count(), 1);
  const uint16_t others[] = {0x2F8, 0x2FD, 0x2FF, 0x378, 0x0000};
  for (uint16_t address : others) {
    dos::outportb(address, 0x03);
    EXPECT_EQ(dos::inportb(address), 0xFF) << std::hex << address;
  }
  EXPECT_EQ(sys_.open_count(), 1);
}

// The monitor's line driver over the host's ports: a device that cannot serve fails the start
// in either access mode, and a good one starts with both lines dropped.
struct StartCase {
  const char* what;
  void (*prepare)(FakeDevice&);
  bool starts;
};

class HostStartTest : public HostSerialTest,
                      public ::testing::WithParamInterface<std::tuple<StartCase, int16_t>> {};

TEST_P(HostStartTest, OpenLineFollowsTheDevice) {
  const auto& [c, windows_io] = GetParam();
  begin_program();
  sys_.environment["VANTREL_COM2"] = "/dev/ttyUSB0";
  FakeDevice& adapter = sys_.devices["/dev/ttyUSB0"];
  adapter.lines = TIOCM_RTS | TIOCM_DTR;
  c.prepare(adapter);
  select_port(2);
  state().windows_io = windows_io;
  if (c.starts) {
    EXPECT_EQ(open_line(), 0);
    EXPECT_EQ(adapter.lines, 0);
    set_rts();
    EXPECT_EQ(adapter.lines, TIOCM_RTS);
    sys_.set_cts("/dev/ttyUSB0", true);
    EXPECT_EQ(read_modem_status() & 0x11, 0x11);
    close_line();
    EXPECT_EQ(adapter.lines, TIOCM_RTS);
  } else {
    EXPECT_EQ(open_line(), -1);
    EXPECT_STREQ(program().error_text, "Couldn't open COMM port");
    EXPECT_EQ(read_modem_status() & 0x10, 0);
  }
  end_program();
}

INSTANTIATE_TEST_SUITE_P(
    Devices, HostStartTest,
    ::testing::Combine(
        ::testing::Values(
            StartCase{"Good", [](FakeDevice&) {}, true},
            StartCase{"Absent", [](FakeDevice& d) { d.present = false; }, false},
            StartCase{"NoPermission", [](FakeDevice& d) { d.open_error = EACCES; }, false},
            StartCase{"NoModemLines", [](FakeDevice& d) { d.modem_lines = false; }, false}),
        ::testing::Values<int16_t>(0, 1)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).what) +
             (std::get<1>(info.param) ? "Driver" : "Direct");
    });

// After the system refused to go down the monitor opens the port again to raise DTR, the last
// thing it does for the supply. Another process that has the tty open (the other end of a
// pseudo-terminal, a getty) must not make that open fail; one that holds the port locked does,
// and that is said once, whatever follows.
struct LastDtrCase {
  const char* what;
  bool open_elsewhere;  // another process has the tty open, without a lock
  bool locked_later;    // another program takes the port after the monitor's close
  bool raised;
};

class HostLastDtrTest : public HostSerialTest,
                        public ::testing::WithParamInterface<LastDtrCase> {};

TEST_P(HostLastDtrTest, ReopenForTheLastDtr) {
  const LastDtrCase& c = GetParam();
  begin_program();
  select_port(2);
  state().windows_io = 1;
  FakeDevice& port = device(2);
  port.open_elsewhere = c.open_elsewhere;
  ASSERT_EQ(open_line(), 0);
  close_line();  // the third stage of the shutdown
  EXPECT_EQ(read_modem_status() & 0x10, 0);  // the samples between close and leaving
  EXPECT_EQ(sys_.open_count(), 0);
  port.held_elsewhere = c.locked_later;
  host::expect_last_dtr(2);
  set_dtr();
  EXPECT_EQ((port.lines & TIOCM_DTR) != 0, c.raised);
  read_modem_status();  // the samples go on every 15 seconds
  read_modem_status();
  if (c.raised) {
    EXPECT_TRUE(sys_.alerts.empty());
    EXPECT_EQ(sys_.open_count(), 1);  // kept open: nothing may drop DTR again
  } else {
    ASSERT_EQ(sys_.alerts.size(), 1u);
    EXPECT_EQ(sys_.alerts[0],
              "the supply cannot be switched off: COM2 (/dev/ttyS1) cannot be opened to raise "
              "DTR: Device or resource busy (another program holds it)");
    EXPECT_EQ(sys_.reports,
              std::vector<std::string>{
                  "cannot use COM2 (/dev/ttyS1): Device or resource busy (another program holds it)"});
  }
  end_program();
}

INSTANTIATE_TEST_SUITE_P(Holders, HostLastDtrTest,
                         ::testing::Values(LastDtrCase{"Alone", false, false, true},
                                           LastDtrCase{"OpenElsewhere", true, false, true},
                                           LastDtrCase{"LockedByAnother", true, true, false}),
                         [](const auto& info) { return std::string(info.param.what); });

// The hook's open on the real file system: a character device reached without a link, through
// folders that only their owners may write; anything else is refused before it is opened.
TEST(HostSerialPaths, OpenWithoutLinksTakesOnlyACharacterDeviceReachedPlainly) {
  struct Case {
    const char* path;
    int error;  // 0: opens
  } cases[] = {
      {"/dev/null", 0},
      {"/dev/stdin", ELOOP},         // a link to /proc/self/fd/0
      {"/dev/fd/0", ELOOP},          // a link on the way
      {"/dev/shm/vantrel-x", EPERM},  // a folder every user may write
      {"/tmp/vantrel-x", EPERM},
      {"/etc/hostname", ENODEV},  // a regular file
      {"/etc", ENODEV},
      {"/dev/vantrel-test-missing", ENOENT},
      {"dev/null", EINVAL},
      {"/dev//null", EINVAL},
  };
  host::SerialSystem& real = host::real_serial_system();
  for (const Case& c : cases) {
    if (c.error == ELOOP && ::access(c.path, F_OK) != 0)
      continue;  // a machine without that link
    errno = 0;
    int fd = real.open_without_links(c.path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (c.error == 0) {
      EXPECT_GE(fd, 0) << c.path << ": " << std::strerror(errno);
    } else {
      EXPECT_EQ(fd, -1) << c.path;
      EXPECT_EQ(errno, c.error) << c.path << ": " << std::strerror(errno);
    }
    if (fd >= 0)
      ::close(fd);
  }
}

// A real pseudo-terminal has no modem lines: it cannot stand in for a serial port.
TEST(HostSerialPty, PseudoTerminalIsRefused) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string slave = ptsname(master);
  const char* saved = getenv("VANTREL_COM1");
  std::string saved_value = saved ? saved : "";
  setenv("VANTREL_COM1", slave.c_str(), 1);
  host::use_serial_system(nullptr);
  EXPECT_EQ(OpenComm("COM1", 1024, 1024), IE_BADID);
  EXPECT_EQ(dos::inportb(0x3FC), 0xFF);
  host::use_serial_system(nullptr);
  if (saved) {
    setenv("VANTREL_COM1", saved_value.c_str(), 1);
  } else {
    unsetenv("VANTREL_COM1");
  }
  close(master);
}

}  // namespace
