// The Windows serial ports on a fake Windows: what the comm API is asked, in which order, and
// what the serial driver functions and the port I/O make of its answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/win.h"
#include "tests/win32/win32_fake.h"

namespace {

using win32_test::OnFakeWindows;

const std::string kCom2 = "\\\\.\\COM2";

// A fresh fake stands in for Windows for the length of each test. `fake` is a reference into
// `windows`, so `windows` has to stay declared first.
class Win32Serial : public ::testing::Test {
 protected:
  OnFakeWindows windows;
  win32_test::FakeWindows& fake = windows.fake;
};

TEST_F(Win32Serial, OpenTakesThePortAloneDropsBothLinesAndStartsTheCtsWatch) {
  fake.add_port(kCom2);
  ASSERT_EQ(OpenComm("COM2", 1024, 1024), 1);
  // The order counts: the modem status read before the wait gives the starting CTS level against
  // which later changes are judged. Mask 8 is EV_CTS. A fake port starts with RTS and DTR raised,
  // so finding both low below shows that the line settings were applied.
  std::vector<std::string> expected = {"open " + kCom2, "state 9600 8 0 0", "modem", "mask 8",
                                       "wait"};
  EXPECT_EQ(fake.calls, expected);
  EXPECT_FALSE(fake.port(kCom2).rts);
  EXPECT_FALSE(fake.port(kCom2).dtr);
  EXPECT_EQ(OpenComm("COM2", 1024, 1024), IE_OPEN) << "already open in this program";
}

TEST_F(Win32Serial, OpenFailuresAreTheDriversErrorCodes) {
  struct Case {
    const char* device;
    unsigned long error;  // 0: the port exists and opens
    bool exists;
    int result;
    const char* report;
  };
  // Both ways Windows refuses a port in use become IE_OPEN. COM5 and COM2X are turned down by
  // name, without a report, although COM2 exists in those rows.
  const Case cases[] = {
      {"COM2", win32::kErrorSharingViolation, true, IE_OPEN, ""},
      {"COM2", win32::kErrorAccessDenied, true, IE_OPEN, ""},
      {"COM2", 0, false, IE_BADID, "cannot use COM2 (\\\\.\\COM2): no such port\n"},
      {"COM5", 0, true, IE_BADID, ""},
      {"COM2X", 0, true, IE_BADID, ""},
  };
  for (const Case& c : cases) {
    // Each case needs ports that are still closed. When this inner fake goes, it puts Windows
    // itself back and not the fixture's fake, so nothing after the loop may count on `fake`.
    OnFakeWindows fresh;
    if (c.exists)
      fresh.fake.add_port(kCom2, c.error);
    EXPECT_EQ(OpenComm(c.device, 1024, 1024), c.result) << c.device << " " << c.error;
    EXPECT_EQ(fresh.fake.err, c.report) << c.device << " " << c.error;
  }
}

TEST_F(Win32Serial, AMappedDeviceServesItsComNumber) {
  fake.env["VANTREL_COM4"] = "\\\\.\\COM17";
  fake.add_port("\\\\.\\COM17");
  // The number returned follows the name asked for, COM4 giving 3, and not the device behind it.
  EXPECT_EQ(OpenComm("COM4", 1024, 1024), 3);
  EXPECT_EQ(fake.calls.front(), "open \\\\.\\COM17");
}

TEST_F(Win32Serial, EveryLineRequestReachesTheDriverEvenWhenTheLineIsThereAlready) {
  fake.add_port(kCom2);
  int id = OpenComm("COM2", 1024, 1024);
  fake.calls.clear();
  EXPECT_EQ(EscapeCommFunction(id, SETRTS), 0);
  EXPECT_EQ(EscapeCommFunction(id, SETRTS), 0);
  EXPECT_TRUE(fake.port(kCom2).rts);
  EXPECT_EQ(EscapeCommFunction(id, SETDTR), 0);
  EXPECT_EQ(EscapeCommFunction(id, CLRRTS), 0);
  EXPECT_EQ(EscapeCommFunction(id, 99), -1);
  // SETRTS is 3, CLRRTS 4 and SETDTR 5. The repeated 3 shows that no request is dropped as already
  // met, and the missing 99 that an unknown function is refused before the driver is asked.
  std::vector<std::string> expected = {"escape 3", "escape 3", "escape 5", "escape 4"};
  EXPECT_EQ(fake.calls, expected);
  EXPECT_FALSE(fake.port(kCom2).rts);
  EXPECT_TRUE(fake.port(kCom2).dtr);
}

TEST_F(Win32Serial, ClosedPortTakesNoRequestAndItsHandleIsClosed) {
  fake.add_port(kCom2);
  int id = OpenComm("COM2", 1024, 1024);
  EXPECT_EQ(CloseComm(id), 0);
  EXPECT_EQ(fake.calls.back(), "close " + kCom2);
  EXPECT_FALSE(fake.port(kCom2).open);
  fake.calls.clear();
  EXPECT_EQ(EscapeCommFunction(id, SETRTS), -1);
  EXPECT_EQ(SetCommEventMask(id, 0x0488), nullptr);
  EXPECT_EQ(CloseComm(id), -1);
  EXPECT_TRUE(fake.calls.empty());
}

// The MSR as port I/O reads it, with the CTS change bit from the watch.
uint8_t msr() {
  // 0x2FE is COM2's base 0x2F8 plus 6. Bit 0x10 is the CTS level and bit 0x01 its change, which a
  // read clears: 0x11 is high and just changed, 0x10 high and steady.
  return dos::inportb(0x2FE);
}

TEST_F(Win32Serial, ACtsChangeBetweenTwoSamplesIsSeenOnceEvenWhenItWentBack) {
  fake.add_port(kCom2);
  EXPECT_EQ(msr(), 0x00) << "steady low";
  fake.set_cts(kCom2, true);
  EXPECT_EQ(msr(), 0x11) << "raised since the last sample";
  EXPECT_EQ(msr(), 0x10) << "steady high";
  // The level ends where it began, so only the event from the wait under way can reveal the dip.
  fake.set_cts(kCom2, false);
  fake.set_cts(kCom2, true);
  EXPECT_EQ(msr(), 0x11) << "a dip between samples";
  EXPECT_EQ(msr(), 0x10);
}

TEST_F(Win32Serial, ALevelChangeCountsWhenTheDriverGaveNoEvent) {
  fake.add_port(kCom2);
  EXPECT_EQ(msr(), 0x00);
  // Setting the field directly leaves `cts_moved` false, so the poll stays pending and the change
  // has to come from comparing levels.
  fake.port(kCom2).cts = true;  // no event: a driver without EV_CTS
  EXPECT_EQ(msr(), 0x11);
  EXPECT_EQ(msr(), 0x10);
}

// The events a change brings are those of the mask in force when CTS moved.
TEST_F(Win32Serial, EventWordCarriesCtsEventsUntilTheyAreTaken) {
  fake.add_port(kCom2);
  int id = OpenComm("COM2", 1024, 1024);
  ASSERT_NE(SetCommEventMask(id, 0x0488), nullptr);
  fake.set_cts(kCom2, true);
  UINT* word = SetCommEventMask(id, 0x0488);
  ASSERT_NE(word, nullptr);
  UINT events = 0;
  std::memcpy(&events, word, sizeof events);
  EXPECT_EQ(events, EV_CTS | EV_CTSS);
  // Looking through the pointer left the events in place; this call returns them and clears them,
  // so the next one gives 0.
  EXPECT_EQ(GetCommEventMask(id, 0x0488), EV_CTS | EV_CTSS);
  EXPECT_EQ(GetCommEventMask(id, 0x0488), 0);
  EXPECT_EQ(GetCommError(id, nullptr), 0);
  EXPECT_EQ(fake.calls.back(), "clear-error");
}

TEST_F(Win32Serial, PortIoDrivesTheLinesOfTheMcrAndReadsTheMsr) {
  fake.add_port(kCom2);
  dos::outportb(0x2FC, 0x0B);  // DTR, RTS and OUT2
  EXPECT_TRUE(fake.port(kCom2).dtr);
  EXPECT_TRUE(fake.port(kCom2).rts);
  // OUT2 has no counterpart among the fake's lines, so its bit can only come back from the value
  // last written.
  EXPECT_EQ(dos::inportb(0x2FC), 0x0B);
  dos::outportb(0x2FC, 0x08);
  EXPECT_FALSE(fake.port(kCom2).dtr);
  EXPECT_FALSE(fake.port(kCom2).rts);
  EXPECT_EQ(dos::inportb(0x2FC), 0x08);
  fake.set_cts(kCom2, true);
  EXPECT_EQ(dos::inportb(0x2FE), 0x11);
  EXPECT_EQ(dos::inportb(0x2FE), 0x10);
  EXPECT_EQ(dos::inportb(0x2F8), 0xFF) << "no data register";
  EXPECT_EQ(dos::inportb(0x3FC), 0xFF) << "COM1 has no port";
  // Port I/O opens a port by itself at first use, without OpenComm, and then keeps it open.
  EXPECT_EQ(fake.calls_of("open").size(), 2u) << "COM2 once, COM1 tried";
}

TEST_F(Win32Serial, ALostPortIsReportedOnceAndItsLinesComeBackWithIt) {
  fake.add_port(kCom2);
  int id = OpenComm("COM2", 1024, 1024);
  EscapeCommFunction(id, SETRTS);
  fake.port(kCom2).fail_escape = true;
  // This request fails and loses the port, yet DTR is expected high after the reopen: the wanted
  // state is kept even when the driver could not carry it out.
  EscapeCommFunction(id, SETDTR);
  EXPECT_EQ(fake.err, "COM2 (\\\\.\\COM2) is gone: no CTS until it is back\n");
  EXPECT_FALSE(fake.port(kCom2).open) << "the handle was let go";
  fake.port(kCom2).fail_escape = false;
  fake.set_cts(kCom2, true);
  // Asking for the event word is what makes the program try the lost port again.
  UINT* word = SetCommEventMask(id, 0x0488);
  ASSERT_NE(word, nullptr);
  // Byte 35 from the event word holds the driver's copy of the MSR; only the CTS level bit is
  // checked, not the change bit.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(word)[35] & 0x10, 0x10)
      << "read again after the reopen";
  EXPECT_TRUE(fake.port(kCom2).rts);
  EXPECT_TRUE(fake.port(kCom2).dtr);
  EXPECT_NE(fake.err.find("COM2 (\\\\.\\COM2) is back: port reopened\n"), std::string::npos);
  // A program started from Explorer has no standard error: the event log has the same.
  // The loss is a warning, the recovery information.
  std::vector<std::string> events = {"warning COM2 (\\\\.\\COM2) is gone: no CTS until it is back",
                                     "information COM2 (\\\\.\\COM2) is back: port reopened"};
  EXPECT_EQ(fake.events, events);
}

}  // namespace
