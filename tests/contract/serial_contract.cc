// The serial driver and the UART port I/O as every backend keeps them: opening, the lines, the
// modem status copy and the events, line errors, and the registers at the COM addresses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/win.h"
#include "tests/contract/serial_world.h"

namespace {

namespace world = contract::serial_world;

constexpr UINT kMask = EV_CTS | EV_ERR | EV_CTSS;
constexpr int kStatusOffset = 35;

class SerialContract : public ::testing::Test {
 protected:
  void SetUp() override { world::fresh(); }

  /// Opens COMn as the monitor does, with both lines left to the program.
  int open_quiet(int n) {
    std::string name = "COM" + std::to_string(n);
    int id = OpenComm(name.c_str(), 1024, 1024);
    if (id < 0)
      return id;
    DCB dcb{};
    BuildCommDCB((name + ":9600,n,8,1").c_str(), &dcb);
    dcb.fRtsDisable = dcb.fDtrDisable = 1;
    SetCommState(&dcb);
    EscapeCommFunction(id, CLRDTR);
    EscapeCommFunction(id, CLRRTS);
    return id;
  }

  struct Sample {
    uint8_t status;
    UINT events;
  };
  /// One sample as the monitor takes it: the mask set anew, the copy read, the events taken.
  Sample sample(int id) {
    UINT* word = SetCommEventMask(id, kMask);
    if (!word)
      return {0xEE, 0xEEEE};
    uint8_t status = reinterpret_cast<const uint8_t*>(word)[kStatusOffset];
    return {status, GetCommEventMask(id, static_cast<int>(kMask))};
  }
};

// ---- Opening ----------------------------------------------------------------------------------

TEST_F(SerialContract, OpenCommTakesComOneToFourByName) {
  struct Case {
    const char* name;
    int result;
  } cases[] = {{"COM0", IE_BADID}, {"COM5", IE_BADID}, {"COM", IE_BADID},   {"COM12", IE_BADID},
               {"LPT1", IE_BADID}, {"", IE_BADID},     {nullptr, IE_BADID}, {"COM2X", IE_BADID},
               {"com2", 1},        {"COM2", IE_OPEN},  {"COM4", 3}};
  for (const Case& c : cases)
    EXPECT_EQ(OpenComm(c.name, 1024, 1024), c.result) << (c.name ? c.name : "null");
}

TEST_F(SerialContract, APortThatCannotServeIsRefused) {
  world::remove_device(1);
  world::hold_elsewhere(3);
  EXPECT_EQ(OpenComm("COM1", 1024, 1024), IE_BADID);
  EXPECT_EQ(OpenComm("COM3", 1024, 1024), IE_OPEN);
  EXPECT_EQ(OpenComm("COM2", 1024, 1024), 1);
}

TEST_F(SerialContract, BuildCommDcbReadsTheDefinitionText) {
  const char* bad[] = {"COM2:",
                       "COM2",
                       "COM2:9600",
                       "COM2:9600,x,8,1",
                       "COM2:9600,n,9,1",
                       "COM2:9600,n,8,3",
                       "COM2:99999999,n,8,1",
                       "COM2:9600,n,8,1,",
                       "COM9:9600,n,8,1",
                       nullptr};
  for (const char* text : bad) {
    DCB dcb;
    EXPECT_NE(BuildCommDCB(text, &dcb), 0) << (text ? text : "null");
  }
  EXPECT_NE(BuildCommDCB("COM2:9600,n,8,1", nullptr), 0);
  DCB dcb;
  ASSERT_EQ(BuildCommDCB("com3:2400,e,7,2", &dcb), 0);
  EXPECT_EQ(dcb.Id, 2);
  EXPECT_EQ(dcb.BaudRate, 2400);
  EXPECT_EQ(dcb.Parity, 2);
  EXPECT_EQ(dcb.ByteSize, 7);
  EXPECT_EQ(dcb.StopBits, 2);
}

TEST_F(SerialContract, CallsOnAPortNotOpenFailWithoutEffect) {
  int id = open_quiet(2);
  ASSERT_EQ(id, 1);
  ASSERT_EQ(CloseComm(id), 0);
  for (int other : {id, 0, 7, -5}) {
    DCB dcb{};
    dcb.Id = static_cast<uint8_t>(other);
    EXPECT_EQ(SetCommEventMask(other, kMask), nullptr) << other;
    EXPECT_EQ(GetCommEventMask(other, static_cast<int>(kMask)), 0u) << other;
    EXPECT_LT(EscapeCommFunction(other, SETDTR), 0) << other;
    EXPECT_EQ(GetCommError(other, nullptr), IE_NOPEN) << other;
    EXPECT_LT(CloseComm(other), 0) << other;
    if (other >= 0) {
      EXPECT_EQ(SetCommState(&dcb), IE_NOPEN) << other;
    }
  }
  EXPECT_EQ(SetCommState(nullptr), IE_NOPEN);
  EXPECT_FALSE(world::dtr(2));
  EXPECT_FALSE(world::dtr(1));
}

// ---- The lines --------------------------------------------------------------------------------

TEST_F(SerialContract, EscapesDriveTheLinesAtOnce) {
  int id = open_quiet(1);
  ASSERT_EQ(id, 0);
  EXPECT_FALSE(world::rts(1));
  EXPECT_FALSE(world::dtr(1));
  struct Step {
    int function;
    bool rts, dtr;
  } steps[] = {{SETRTS, true, false}, {SETDTR, true, true},   {SETDTR, true, true},
               {CLRRTS, false, true}, {CLRDTR, false, false}, {SETXON, false, false}};
  for (const Step& s : steps) {
    EXPECT_EQ(EscapeCommFunction(id, s.function), 0) << s.function;
    EXPECT_EQ(world::rts(1), s.rts) << s.function;
    EXPECT_EQ(world::dtr(1), s.dtr) << s.function;
  }
  EXPECT_EQ(EscapeCommFunction(id, 99), -1);
}

// A line the block does not disable, or puts under flow control, is raised by the driver; under
// flow control it stays the driver's until the block gives it back.
TEST_F(SerialContract, SetCommStateRaisesLinesAndFlowControlKeepsThem) {
  int id = open_quiet(3);
  ASSERT_EQ(id, 2);
  DCB dcb;
  ASSERT_EQ(BuildCommDCB("COM3:9600,n,8,1", &dcb), 0);
  dcb.fRtsDisable = 1;
  dcb.fDtrDisable = 1;
  EXPECT_EQ(SetCommState(&dcb), 0);
  EXPECT_FALSE(world::rts(3));
  EXPECT_FALSE(world::dtr(3));
  dcb.fRtsflow = 1;
  EXPECT_EQ(SetCommState(&dcb), 0);
  EXPECT_TRUE(world::rts(3));
  EXPECT_FALSE(world::dtr(3));
  EXPECT_EQ(EscapeCommFunction(id, CLRRTS), 0);
  EXPECT_TRUE(world::rts(3)) << "under flow control the line is the driver's";
  dcb.fRtsflow = 0;
  dcb.fDtrDisable = 0;
  EXPECT_EQ(SetCommState(&dcb), 0);
  EXPECT_TRUE(world::dtr(3));
  EXPECT_EQ(EscapeCommFunction(id, CLRRTS), 0);
  EXPECT_FALSE(world::rts(3));
}

TEST_F(SerialContract, CloseAndReopenKeepTheLines) {
  int id = open_quiet(2);
  ASSERT_EQ(id, 1);
  DCB dcb;
  BuildCommDCB("COM2:9600,n,8,1", &dcb);
  dcb.fRtsflow = 1;
  SetCommState(&dcb);
  EscapeCommFunction(id, SETDTR);
  EXPECT_EQ(CloseComm(id), 0);
  EXPECT_TRUE(world::rts(2));
  EXPECT_TRUE(world::dtr(2));
  ASSERT_EQ(OpenComm("COM2", 1024, 1024), id);
  EXPECT_TRUE(world::rts(2));
  EXPECT_TRUE(world::dtr(2));
  EXPECT_EQ(EscapeCommFunction(id, CLRRTS), 0);
  EXPECT_FALSE(world::rts(2)) << "flow control ended with the close";
}

// ---- The modem status copy and the events -----------------------------------------------------

// The copy beyond the event word is the MSR as the driver read it at the last change of CTS,
// its change bit included, until the next change; a change adds EV_CTS, and EV_CTSS while CTS
// is up, to the events the mask then in force takes.
TEST_F(SerialContract, CopyAndEventsFollowTheChangesOfCts) {
  int id = open_quiet(2);
  ASSERT_EQ(id, 1);
  struct Step {
    const char* what;
    int action;  // 0 none, 1 CTS on, 2 CTS off, 3 a pulse
    uint8_t status;
    UINT events;
  } steps[] = {{"quiet", 0, 0x00, 0},
               {"cts on", 1, 0x11, EV_CTS | EV_CTSS},
               {"steady", 0, 0x11, 0},
               {"cts off", 2, 0x01, EV_CTS},
               {"on again", 1, 0x11, EV_CTS | EV_CTSS},
               {"pulse down", 3, 0x11, EV_CTS | EV_CTSS},
               {"quiet again", 0, 0x11, 0}};
  for (const Step& s : steps) {
    if (s.action == 1)
      world::set_cts(2, true);
    if (s.action == 2)
      world::set_cts(2, false);
    if (s.action == 3) {
      world::set_cts(2, false);
      world::set_cts(2, true);
    }
    Sample got = sample(id);
    EXPECT_EQ(got.status, s.status) << s.what;
    EXPECT_EQ(got.events, s.events) << s.what;
  }
}

// A change before the first sample after the open meets an empty mask: the copy shows it, the
// events do not.
TEST_F(SerialContract, AChangeBeforeTheMaskIsSetGivesNoEvents) {
  int id = open_quiet(4);
  ASSERT_EQ(id, 3);
  world::set_cts(4, true);
  UINT* word = SetCommEventMask(id, kMask);
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(word)[kStatusOffset], 0x11);
  UINT events = 0;
  std::memcpy(&events, word, sizeof events);
  EXPECT_EQ(events, 0u);
  EXPECT_EQ(GetCommEventMask(id, static_cast<int>(kMask)), 0u);
  world::set_cts(4, false);
  EXPECT_EQ(SetCommEventMask(id, EV_CTSS), word);
  std::memcpy(&events, word, sizeof events);
  EXPECT_EQ(events, EV_CTS) << "the word shows what the mask in force took";
  EXPECT_EQ(GetCommEventMask(id, static_cast<int>(kMask)), EV_CTS);
}

TEST_F(SerialContract, APulseBetweenSamplesIsSeenWhereTheDeviceKeepsCount) {
  int id = open_quiet(1);
  ASSERT_EQ(id, 0);
  sample(id);
  if (!world::pulse_cts(1))
    GTEST_SKIP() << "this world's device keeps no count of changes";
  Sample got = sample(id);
  EXPECT_EQ(got.status, 0x01);
  EXPECT_EQ(got.events, EV_CTS);
}

// EV_ERR stays in the word until GetCommError gives the error bits and clears them.
TEST_F(SerialContract, LineErrorIsAnEventUntilGetCommError) {
  int id = open_quiet(2);
  ASSERT_EQ(id, 1);
  sample(id);
  world::line_error(2);
  UINT* word = SetCommEventMask(id, kMask);
  ASSERT_NE(word, nullptr);
  UINT events = 0;
  std::memcpy(&events, word, sizeof events);
  EXPECT_EQ(events, EV_ERR);
  EXPECT_EQ(GetCommEventMask(id, EV_CTS), 0u);
  EXPECT_EQ(GetCommError(id, nullptr), CE_FRAME);
  std::memcpy(&events, word, sizeof events);
  EXPECT_EQ(events, 0u);
  EXPECT_EQ(GetCommError(id, nullptr), 0);
  EXPECT_EQ(sample(id).events, 0u);
}

// ---- Port I/O ---------------------------------------------------------------------------------

TEST_F(SerialContract, PortIoReadsAndWritesTheMcrWholeAndTheMsrOnce) {
  struct Write {
    uint8_t value;
    bool dtr, rts;
  } writes[] = {{0x00, false, false},
                {0x0B, true, true},
                {0x09, true, false},
                {0x02, false, true},
                {0x03, true, true}};
  for (const Write& w : writes) {
    dos::outportb(0x2FC, w.value);
    EXPECT_EQ(world::dtr(2), w.dtr) << int(w.value);
    EXPECT_EQ(world::rts(2), w.rts) << int(w.value);
    EXPECT_EQ(dos::inportb(0x2FC), w.value);
  }
  world::set_cts(2, true);
  EXPECT_EQ(dos::inportb(0x2FE), 0x11);
  EXPECT_EQ(dos::inportb(0x2FE), 0x10);
  world::set_cts(2, false);
  EXPECT_EQ(dos::inportb(0x2FE), 0x01);
  EXPECT_EQ(dos::inportb(0x2FE), 0x00);
}

TEST_F(SerialContract, AddressesWithoutARegisterReadAsEmpty) {
  world::remove_device(1);
  const uint16_t addresses[] = {0x2F8, 0x2FD, 0x2FF, 0x378, 0x0000, 0xFFFF, 0x3FC, 0x3FE};
  for (uint16_t address : addresses) {
    dos::outportb(address, 0x03);
    EXPECT_EQ(dos::inportb(address), 0xFF) << std::hex << address;
  }
  EXPECT_FALSE(world::rts(2));
}

}  // namespace
