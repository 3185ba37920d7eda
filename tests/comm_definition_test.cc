// The port names and "COMn:baud,parity,data,stop" definitions that both serial drivers read.
#include "platform/common/comm_definition.h"

#include <gtest/gtest.h>

namespace {

// A rejected name gives 0 and no remainder. The digit must be 1 to 4, so COM0 and COM5 fail just
// as LPT1 and a null text do.
TEST(CommDefinition, PortNumbersOneToFourInAnyCase) {
  struct NameCase {
    const char* text;
    int n;
    const char* rest;
  };
  const NameCase cases[] = {{"COM1", 1, ""}, {"com4:", 4, ":"}, {"CoM2 OFF", 2, " OFF"},
                            {"COM0", 0, ""}, {"COM5", 0, ""},   {"COM", 0, ""},
                            {"LPT1", 0, ""}, {"", 0, ""},       {nullptr, 0, ""}};
  for (const NameCase& c : cases) {
    // Reset for each case, so a call that leaves the pointer alone on a rejected name still
    // compares equal to the empty remainder expected there.
    const char* rest = "";
    EXPECT_EQ(comm_definition::com_number(c.text, &rest), c.n) << (c.text ? c.text : "null");
    EXPECT_STREQ(rest, c.rest) << (c.text ? c.text : "null");
  }
  // The remainder is optional: a caller that only wants the number may pass null.
  EXPECT_EQ(comm_definition::com_number("COM3", nullptr), 3);
}

// Expected values are in the form the DCB stores: the port counts from 0 (COM2 is 1), parity n, o,
// e, m, s is 0 to 4, and stop bits 1 and 2 are 0 and 2, because code 1 stands for one and a half.
struct DefinitionCase {
  const char* text;
  BYTE id;
  UINT baud;
  BYTE parity;
  BYTE data;
  BYTE stop;
};

TEST(CommDefinition, EveryFieldReachesTheBlock) {
  const DefinitionCase cases[] = {
      {"COM2:9600,n,8,1", 1, 9600, 0, 8, 0},  {"com1:2400,O,7,2", 0, 2400, 1, 7, 2},
      {"COM3: 1200,e,4,1", 2, 1200, 2, 4, 0}, {"COM4:65535,m,5,2", 3, 65535, 3, 5, 2},
      {"COM2:110,S,6,1", 1, 110, 4, 6, 0},
  };
  for (const DefinitionCase& c : cases) {
    DCB dcb{};
    ASSERT_TRUE(comm_definition::build_dcb(c.text, &dcb)) << c.text;
    EXPECT_EQ(dcb.Id, c.id) << c.text;
    EXPECT_EQ(dcb.BaudRate, c.baud) << c.text;
    EXPECT_EQ(dcb.Parity, c.parity) << c.text;
    EXPECT_EQ(dcb.ByteSize, c.data) << c.text;
    EXPECT_EQ(dcb.StopBits, c.stop) << c.text;
  }
}

// Rejection is all or nothing. A parser that stored fields as it read them would have put 9600 in
// the block before it met the bad parity in "COM2:9600,x,8,1".
TEST(CommDefinition, AMalformedDefinitionLeavesTheBlockAlone) {
  const char* bad[] = {"COM2",
                       "COM2:",
                       "COM2 9600,n,8,1",
                       "COM2:0,n,8,1",
                       "COM2:65536,n,8,1",
                       "COM2:9600,,8,1",
                       "COM2:9600,x,8,1",
                       "COM2:9600,n,3,1",
                       "COM2:9600,n,9,1",
                       "COM2:9600,n,8,0",
                       "COM2:9600,n,8,3",
                       "COM2:9600,n,8,1,",
                       "COM2:9600,n,8",
                       "COM2:-9600,n,8,1",
                       "COM5:9600,n,8,1",
                       nullptr};
  for (const char* text : bad) {
    DCB dcb{};
    // Marker values that none of the texts would produce, so a changed field shows at once.
    dcb.BaudRate = 1234;
    dcb.Id = 7;
    EXPECT_FALSE(comm_definition::build_dcb(text, &dcb)) << (text ? text : "null");
    EXPECT_EQ(dcb.BaudRate, 1234u) << (text ? text : "null");
    EXPECT_EQ(dcb.Id, 7) << (text ? text : "null");
  }
  EXPECT_FALSE(comm_definition::build_dcb("COM2:9600,n,8,1", nullptr));
}

TEST(CommDefinition, EscapeCodesMoveOneLineOrNone) {
  using Line = comm_definition::EscapeAction::Line;
  struct EscapeCase {
    int function;
    bool known;
    Line line;
    bool raise;
  };
  // SETXON and SETXOFF are valid codes that move no line, so `known` is what tells them from a
  // number such as 99.
  const EscapeCase cases[] = {
      {SETRTS, true, Line::Rts, true},   {CLRRTS, true, Line::Rts, false},
      {SETDTR, true, Line::Dtr, true},   {CLRDTR, true, Line::Dtr, false},
      {SETXON, true, Line::None, false}, {SETXOFF, true, Line::None, false},
      {0, false, Line::None, false},     {99, false, Line::None, false},
      {-1, false, Line::None, false},
  };
  for (const EscapeCase& c : cases) {
    auto action = comm_definition::escape_action(c.function);
    EXPECT_EQ(action.known, c.known) << c.function;
    EXPECT_EQ(action.line, c.line) << c.function;
    EXPECT_EQ(action.raise, c.raise) << c.function;
  }
}

}  // namespace
