// The UPS network protocol without sockets: every command and error reply on a fixed snapshot,
// the login rules, the words of a request, and the variables read off the monitor state.
#include "upsd/upsd_protocol.h"

#include <gtest/gtest.h>

#include <string>

#include "upsd/monitor_snapshot.h"

namespace {

using upsd::Protocol;
using upsd::Session;

// The last field of a variable picks its type reply: true gives NUMBER for
// vantrel.shutdown.seconds, false gives STRING:64 for ups.status. The reason text holds quotes and
// a backslash on purpose, so that LIST VAR has something to escape.
upsd::Snapshot fixed_snapshot() {
  upsd::Snapshot s;
  s.variables = {{"ups.status", "OL", "UPS status", false},
                 {"vantrel.light.reason", "say \"hi\" \\ there", "Why", false},
                 {"vantrel.shutdown.seconds", "300", "Limit", true}};
  return s;
}

// The tls flag is left alone here, which is why the fixture's STARTTLS is answered with
// FEATURE-NOT-CONFIGURED. Tests that need TLS or another password change their own copy and build
// a second Protocol from it.
upsd::Identity identity() {
  upsd::Identity id;
  id.ups_name = "office";
  id.description = "Front desk";
  id.users = {{"mon", "s3cret"}};
  return id;
}

// A pair of strings: a request line and its full reply, newline included. The wrong-password test
// borrows the same type for a user name and a password.
struct Case {
  const char* request;
  const char* reply;
};

// Each test gets a new Protocol and a new Session, so names, passwords and logins do not carry
// over from one test to the next. Protocol is given the snapshot function rather than a snapshot.
// The session is registered by pointer, and TearDown takes it out again before the members are
// destroyed.
class ProtocolTest : public ::testing::Test {
 protected:
  Protocol protocol{identity(), fixed_snapshot};
  Session session;
  void SetUp() override { protocol.add(&session); }
  void TearDown() override { protocol.remove(&session); }
  // The line is passed without its newline, while the expected replies all carry theirs.
  std::string ask(const std::string& line) { return protocol.answer(session, line); }
};

TEST_F(ProtocolTest, EveryReadCommandAndItsErrors) {
  // All rows go through one session, so they must leave no state behind: nothing here gives a name
  // or password, and LOGOUT appears only with an extra word, which is refused. The first word is
  // matched in any case, as the lower-case get row shows.
  const Case cases[] = {
      {"VER", "Vantrel V1.1 UPS server\n"},
      {"NETVER", "1.2\n"},
      {"PROTVER", "1.2\n"},
      {"HELP",
       "Commands: HELP VER NETVER GET LIST SET INSTCMD LOGIN LOGOUT USERNAME PASSWORD "
       "STARTTLS\n"},
      {"STARTTLS", "ERR FEATURE-NOT-CONFIGURED\n"},
      {"LIST UPS", "BEGIN LIST UPS\nUPS office \"Front desk\"\nEND LIST UPS\n"},
      {"LIST VAR office",
       "BEGIN LIST VAR office\nVAR office ups.status \"OL\"\n"
       "VAR office vantrel.light.reason \"say \\\"hi\\\" \\\\ there\"\n"
       "VAR office vantrel.shutdown.seconds \"300\"\nEND LIST VAR office\n"},
      {"LIST VAR nosuch", "ERR UNKNOWN-UPS\n"},
      {"LIST VAR", "ERR INVALID-ARGUMENT\n"},
      {"LIST RW office", "BEGIN LIST RW office\nEND LIST RW office\n"},
      {"LIST CMD office", "BEGIN LIST CMD office\nEND LIST CMD office\n"},
      {"LIST ENUM office ups.status",
       "BEGIN LIST ENUM office ups.status\nEND LIST ENUM office ups.status\n"},
      {"LIST RANGE office ups.status",
       "BEGIN LIST RANGE office ups.status\nEND LIST RANGE office ups.status\n"},
      {"LIST ENUM office battery.charge", "ERR VAR-NOT-SUPPORTED\n"},
      {"LIST CLIENT office", "BEGIN LIST CLIENT office\nEND LIST CLIENT office\n"},
      {"LIST CLIENT nosuch", "ERR UNKNOWN-UPS\n"},
      {"LIST FOO office", "ERR INVALID-ARGUMENT\n"},
      {"LIST", "ERR INVALID-ARGUMENT\n"},
      {"GET VAR office ups.status", "VAR office ups.status \"OL\"\n"},
      {"get var office ups.status", "VAR office ups.status \"OL\"\n"},
      {"GET VAR office battery.charge", "ERR VAR-NOT-SUPPORTED\n"},
      {"GET VAR nosuch ups.status", "ERR UNKNOWN-UPS\n"},
      {"GET VAR office", "ERR INVALID-ARGUMENT\n"},
      {"GET VAR office ups.status extra", "ERR INVALID-ARGUMENT\n"},
      {"GET TYPE office ups.status", "TYPE office ups.status STRING:64\n"},
      {"GET TYPE office vantrel.shutdown.seconds", "TYPE office vantrel.shutdown.seconds NUMBER\n"},
      {"GET DESC office ups.status", "DESC office ups.status \"UPS status\"\n"},
      {"GET CMDDESC office load.off", "ERR CMD-NOT-SUPPORTED\n"},
      {"GET UPSDESC office", "UPSDESC office \"Front desk\"\n"},
      {"GET UPSDESC nosuch", "ERR UNKNOWN-UPS\n"},
      {"GET NUMLOGINS office", "NUMLOGINS office 0\n"},
      {"GET NUMLOGINS", "ERR INVALID-ARGUMENT\n"},
      {"GET TRACKING", "ERR INVALID-ARGUMENT\n"},
      {"GET", "ERR INVALID-ARGUMENT\n"},
      {"REQ office ups.status", "ERR UNKNOWN-COMMAND\n"},
      // A blank line is answered as an unknown command, so that a client counting replies
      // stays in step.
      {"", "ERR UNKNOWN-COMMAND\n"},
      {"   \t ", "ERR UNKNOWN-COMMAND\n"},
      // Names of the UPS and its variables in any case, answered as the client spelled them.
      {"GET VAR OFFICE UPS.Status", "VAR OFFICE UPS.Status \"OL\"\n"},
      {"GET TYPE Office VANTREL.SHUTDOWN.SECONDS",
       "TYPE Office VANTREL.SHUTDOWN.SECONDS NUMBER\n"},
      {"LIST VAR OFFICE",
       "BEGIN LIST VAR OFFICE\nVAR OFFICE ups.status \"OL\"\n"
       "VAR OFFICE vantrel.light.reason \"say \\\"hi\\\" \\\\ there\"\n"
       "VAR OFFICE vantrel.shutdown.seconds \"300\"\nEND LIST VAR OFFICE\n"},
      {"GET UPSDESC oFFice", "UPSDESC oFFice \"Front desk\"\n"},
      {"VER extra", "ERR INVALID-ARGUMENT\n"},
      {"LOGOUT now", "ERR INVALID-ARGUMENT\n"},
      {"\x01\xff\x7f GET", "ERR UNKNOWN-COMMAND\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ask(c.request), c.reply) << "request: " << c.request;
  // The explicit length of 8 (3 letters, the NUL, 4 letters) keeps the NUL in the line. Built from
  // the bare literal, the string would stop at VER and get the version reply instead.
  EXPECT_EQ(ask(std::string("VER\0junk", 8)), "ERR UNKNOWN-COMMAND\n");
  // The refused LOGOUT and the other error replies must not have changed the session.
  EXPECT_FALSE(session.logged_in);
  EXPECT_FALSE(session.ending);
}

/// What a client could change or command: refused, after the same checks in the same order as a
/// server that would allow it (the name, then the password, then the words, then the UPS).
TEST_F(ProtocolTest, CommandsThatNeedAUserAreCheckedInOrder) {
  // The list mixes well-formed requests with bare commands and an unknown UPS. They all get the
  // same reply, which proves that the missing user is noticed before the words or the UPS are
  // looked at.
  const char* needing_a_user[] = {"SET", "SET VAR office ups.status OB", "INSTCMD",
                                  "INSTCMD nosuch load.off", "FSD", "FSD office", "PRIMARY x",
                                  "MASTER office", "LOGIN", "LOGIN office", "login nosuch"};
  for (const char* request : needing_a_user)
    EXPECT_EQ(ask(request), "ERR USERNAME-REQUIRED\n") << request;
  EXPECT_EQ(ask("USERNAME mon"), "OK\n");
  // With a name but no password the same list moves on by exactly one check.
  for (const char* request : needing_a_user)
    EXPECT_EQ(ask(request), "ERR PASSWORD-REQUIRED\n") << request;
  // A wrong password is accepted with OK, because the pair is only judged at LOGIN. The table
  // below therefore runs with bad credentials and still reaches the checks on words, UPS and
  // variable.
  EXPECT_EQ(ask("PASSWORD wrong"), "OK\n");
  const Case after[] = {
      {"SET VAR office ups.status \"OB\"", "ERR ACCESS-DENIED\n"},
      {"SET VAR office battery.charge 5", "ERR VAR-NOT-SUPPORTED\n"},
      {"SET VAR nosuch ups.status OB", "ERR UNKNOWN-UPS\n"},
      {"SET VAR office ups.status", "ERR INVALID-ARGUMENT\n"},
      {"SET RANGE office ups.status OB", "ERR INVALID-ARGUMENT\n"},
      {"INSTCMD office load.off", "ERR CMD-NOT-SUPPORTED\n"},
      {"INSTCMD office load.off.delay 120", "ERR CMD-NOT-SUPPORTED\n"},
      {"INSTCMD nosuch load.off", "ERR UNKNOWN-UPS\n"},
      {"INSTCMD", "ERR INVALID-ARGUMENT\n"},
      {"INSTCMD office", "ERR INVALID-ARGUMENT\n"},
      {"FSD office", "ERR ACCESS-DENIED\n"},
      {"FSD OFFICE", "ERR ACCESS-DENIED\n"},
      {"FSD nosuch", "ERR UNKNOWN-UPS\n"},
      {"MASTER office", "ERR ACCESS-DENIED\n"},
      {"PRIMARY office", "ERR ACCESS-DENIED\n"},
      {"FSD", "ERR INVALID-ARGUMENT\n"},
      {"FSD office now", "ERR INVALID-ARGUMENT\n"},
      {"LOGIN", "ERR INVALID-ARGUMENT\n"},
      {"LOGIN office twice", "ERR INVALID-ARGUMENT\n"},
      {"LOGIN nosuch", "ERR UNKNOWN-UPS\n"},
  };
  for (const Case& c : after) EXPECT_EQ(ask(c.request), c.reply) << "request: " << c.request;
  // The ACCESS-DENIED replies to SET, FSD, MASTER and PRIMARY above must not count as failed
  // logins; only the LOGIN below raises this flag.
  EXPECT_FALSE(session.login_denied);
  EXPECT_EQ(ask("LOGIN office"), "ERR ACCESS-DENIED\n");
  EXPECT_TRUE(session.login_denied);  // for the server to count and slow down
  EXPECT_FALSE(session.logged_in);
}

TEST_F(ProtocolTest, StartTlsOnceWhereTheServerHasACertificate) {
  EXPECT_EQ(ask("STARTTLS"), "ERR FEATURE-NOT-CONFIGURED\n");
  // A separate Protocol is needed because the fixture's was built from an identity without TLS.
  // Its session is never registered with add, and STARTTLS is answered all the same.
  upsd::Identity id = identity();
  id.tls = true;
  Protocol p(id, fixed_snapshot);
  Session s;
  EXPECT_EQ(p.answer(s, "STARTTLS"), "OK STARTTLS\n");
  EXPECT_TRUE(s.starting_tls);
  // The second request is refused while starting_tls is still set and before tls_active is, so
  // either flag alone is enough for the refusal.
  EXPECT_EQ(p.answer(s, "STARTTLS"), "ERR ALREADY-SSL-MODE\n");
  // The test stands in for the finished handshake by moving the session from starting to active
  // itself.
  s.starting_tls = false;
  s.tls_active = true;
  EXPECT_EQ(p.answer(s, "starttls"), "ERR ALREADY-SSL-MODE\n");
}

TEST_F(ProtocolTest, LoginNeedsNameAndPasswordOfAUserAndHappensOnce) {
  // Name and password may come in either order; LOGIN then names the one that is missing.
  EXPECT_EQ(ask("PASSWORD s3cret"), "OK\n");
  EXPECT_EQ(ask("LOGIN office"), "ERR USERNAME-REQUIRED\n");
  // A second password is refused rather than replacing the first. The later successful LOGIN shows
  // that the first one was kept.
  EXPECT_EQ(ask("PASSWORD other"), "ERR ALREADY-SET-PASSWORD\n");
  EXPECT_EQ(ask("USERNAME"), "ERR INVALID-ARGUMENT\n");
  EXPECT_EQ(ask("USERNAME mon"), "OK\n");
  EXPECT_EQ(ask("USERNAME mon"), "ERR ALREADY-SET-USERNAME\n");
  // A LOGIN that fails on its words or its UPS uses nothing up: the count stays 0 and the same
  // session can still log in.
  EXPECT_EQ(ask("LOGIN nosuch"), "ERR UNKNOWN-UPS\n");
  EXPECT_EQ(ask("LOGIN"), "ERR INVALID-ARGUMENT\n");
  EXPECT_EQ(protocol.logins(), 0);
  EXPECT_EQ(ask("LOGIN OFFICE"), "OK\n");
  EXPECT_TRUE(session.logged_in);
  EXPECT_EQ(ask("LOGIN office"), "ERR ALREADY-LOGGED-IN\n");

  // Registered but never logged in, so it must show up neither in the count nor in the client
  // list.
  Session other;
  other.address = "::1";
  protocol.add(&other);
  // Set only after the login, so the client list has to read the address when it is asked for.
  session.address = "127.0.0.1";
  EXPECT_EQ(ask("GET NUMLOGINS office"), "NUMLOGINS office 1\n");
  EXPECT_EQ(ask("LIST CLIENT office"),
            "BEGIN LIST CLIENT office\nCLIENT office 127.0.0.1\nEND LIST CLIENT office\n");
  // Logged in or not, a client may command nothing.
  EXPECT_EQ(ask("FSD office"), "ERR ACCESS-DENIED\n");
  EXPECT_EQ(ask("SET VAR office ups.status OB"), "ERR ACCESS-DENIED\n");
  // The session is a local of this test, so its pointer has to leave the protocol before the scope
  // ends.
  protocol.remove(&other);

  // LOGOUT marks the session as ending; the session stays registered until TearDown removes it.
  EXPECT_EQ(ask("LOGOUT"), "OK Goodbye\n");
  EXPECT_TRUE(session.ending);
}

TEST_F(ProtocolTest, AWrongPasswordOrUnknownUserIsDenied) {
  // In each pair, request is the user name and reply the password. The last pair shows that user
  // names are case-sensitive, unlike UPS names.
  const Case pairs[] = {{"mon", "wrong"}, {"nobody", "s3cret"}, {"MON", "s3cret"}};
  for (const Case& p : pairs) {
    // A new session for each pair, because a name or password already given cannot be changed.
    Session s;
    protocol.add(&s);
    EXPECT_EQ(protocol.answer(s, std::string("USERNAME ") + p.request), "OK\n");
    EXPECT_EQ(protocol.answer(s, std::string("PASSWORD ") + p.reply), "OK\n");
    EXPECT_EQ(protocol.answer(s, "LOGIN office"), "ERR ACCESS-DENIED\n") << p.request;
    EXPECT_EQ(protocol.logins(), 0);
    protocol.remove(&s);
  }
  // An empty pair of quotes is one word of length zero, so the reply is about the value, not about
  // a missing argument.
  EXPECT_EQ(ask("USERNAME \"\""), "ERR INVALID-USERNAME\n");
  EXPECT_EQ(ask("PASSWORD \"\""), "ERR INVALID-PASSWORD\n");
}

TEST_F(ProtocolTest, AQuotedPasswordWithBlanksAndEscapesIsOneWord) {
  upsd::Identity id = identity();
  id.users = {{"mon", "two words \"and\" \\"}};
  Protocol p(id, fixed_snapshot);
  Session s;
  p.add(&s);
  p.answer(s, "USERNAME mon");
  // Without the C++ escaping the client sends "two words \"and\" \\", which unescapes to the
  // password set above: blanks kept, inner quotes kept, one backslash at the end.
  p.answer(s, "PASSWORD \"two words \\\"and\\\" \\\\\"");
  EXPECT_EQ(p.answer(s, "LOGIN office"), "OK\n");
  EXPECT_EQ(p.logins(), 1);
  // Removing a session that is logged in also takes it off the login count, here from 1 to 0,
  // without a LOGOUT.
  p.remove(&s);
  EXPECT_EQ(p.logins(), 0);
}

TEST(ProtocolWords, SplitAndQuote) {
  using V = std::vector<std::string>;
  // Runs of blanks and tabs count as one separator, and those at either end produce no empty
  // words.
  EXPECT_EQ(upsd::split_words("  GET  VAR\tups x "), (V{"GET", "VAR", "ups", "x"}));
  EXPECT_EQ(upsd::split_words("SET VAR u v \"a b\""), (V{"SET", "VAR", "u", "v", "a b"}));
  // A backslash outside quotes makes the next blank part of the word; inside quotes it does the
  // same for a quote.
  EXPECT_EQ(upsd::split_words("a\\ b \"c\\\"d\""), (V{"a b", "c\"d"}));
  // Unfinished input is taken as it stands: an open quote runs to the end of the line, and a lone
  // backslash at the end stays in the word.
  EXPECT_EQ(upsd::split_words("\"unclosed quote"), (V{"unclosed quote"}));
  EXPECT_EQ(upsd::split_words("end\\"), (V{"end\\"}));
  EXPECT_EQ(upsd::split_words("\"\""), (V{""}));
  EXPECT_EQ(upsd::quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
  // What is quoted splits back into the same word.
  EXPECT_EQ(upsd::split_words(upsd::quoted("x \" \\ y")), (V{"x \" \\ y"}));
}

// ---- The variables from the monitor state ----------------------------------------------------

std::string value_of(const upsd::Snapshot& s, const char* name) {
  // find gives null for an unknown name. The marker text turns a missing variable into a readable
  // mismatch instead of a crash.
  const upsd::Variable* v = s.find(name);
  return v ? v->value : "(none)";
}

TEST(MonitorSnapshot, StatusFollowsTheOutageAndTheShutdown) {
  // The step from 2 to 3 fail samples is where OL becomes OB. The restore count does not change
  // the answer (4 and 2 both give OB), and a shutdown stage of 1, 4 or 5 during the outage adds
  // FSD.
  struct Row {
    int16_t fail_samples, restore_samples, shutdown_stage;
    const char* status;
  } rows[] = {
      {0, 0, 0, "OL"},  // watching
      {2, 0, 0, "OL"},  // two fail samples: no failure message yet
      {3, 4, 0, "OB"},  // the power-failure message
      {9, 2, 0, "OB"},  // confirming the restoration: still on battery until the message
      {0, 0, 0, "OL"},  // the restoration message reset the counts
      {22, 4, 1, "OB FSD"}, {22, 4, 4, "OB FSD"},
      {22, 4, 5, "OB FSD"},  // the exit came back: the supply has been told to switch off
  };
  for (const Row& r : rows) {
    MonitorState s;
    s.fail_samples = r.fail_samples;
    s.restore_samples = r.restore_samples;
    s.shutdown_stage = r.shutdown_stage;
    EXPECT_EQ(upsd::ups_status(s), r.status) << r.fail_samples << " " << r.shutdown_stage;
    // The same status must also come out of the full snapshot, not just the helper.
    EXPECT_EQ(value_of(upsd::monitor_snapshot(s, "/dev/x"), "ups.status"), r.status);
  }
}

TEST(MonitorSnapshot, WhatTheMonitorKnows) {
  MonitorState s;
  s.port_number = 2;
  s.shutdown_seconds = 600;
  // Five samples are past the three that confirm an outage, so the 45 seconds below are reported
  // as they are.
  s.fail_samples = 5;
  s.battery_seconds = 45;
  s.ups_function = 1;
  upsd::Snapshot snap = upsd::monitor_snapshot(s, "/dev/ttyUSB0");
  EXPECT_EQ(value_of(snap, "device.type"), "ups");
  EXPECT_EQ(value_of(snap, "ups.model"), "BackUPS 400");
  EXPECT_EQ(value_of(snap, "device.model"), "BackUPS 400");
  EXPECT_EQ(value_of(snap, "ups.mfr"), "APC");
  EXPECT_EQ(value_of(snap, "driver.name"), "vantrel");
  EXPECT_EQ(value_of(snap, "vantrel.battery.seconds"), "45");
  EXPECT_EQ(value_of(snap, "vantrel.shutdown.seconds"), "600");
  EXPECT_EQ(value_of(snap, "vantrel.power.watch"), "on");
  EXPECT_EQ(value_of(snap, "vantrel.serial.port"), "COM2");
  EXPECT_EQ(value_of(snap, "vantrel.serial.device"), "/dev/ttyUSB0");
  // message_function is not set in this test, and the light reads off; the next test sets it to 1
  // before it expects a colour.
  EXPECT_EQ(value_of(snap, "vantrel.light"), "off");
  // Seconds counted before the outage was confirmed are not time on battery.
  s.fail_samples = 0;
  // battery_seconds still holds 45 here; only the cleared fail count makes the reported value 0.
  EXPECT_EQ(value_of(upsd::monitor_snapshot(s, ""), "vantrel.battery.seconds"), "0");
}

TEST(MonitorSnapshot, TheLightAndWhy) {
  // Each row changes a prepared state through a captureless lambda, which converts to the plain
  // function pointer. Several causes of blinking are joined with a comma in the reason, and a
  // shutdown stage of 3 wins over a start-up blink that is still running.
  struct Row {
    void (*set)(MonitorState&);
    const char* light;
    const char* reason;
  } rows[] = {
      {[](MonitorState&) {}, "red", "no armed receive manager"},
      {[](MonitorState& s) { s.light_red = 0; }, "green", "receive manager armed"},
      {[](MonitorState& s) { s.fax_busy = 1; }, "blinking", "fax call"},
      {[](MonitorState& s) {
         s.messages_waiting = 1;
         s.upload_count = 2;
       },
       "blinking", "messages waiting, uploaded files"},
      {[](MonitorState& s) { s.inbox_size = 1; }, "blinking", "inbox file"},
      {[](MonitorState& s) { s.inbox_min = -1; }, "blinking", "inbox file"},
      {[](MonitorState& s) { s.startup_blink = 3; }, "blinking", "start-up"},
      {[](MonitorState& s) {
         s.startup_blink = 3;
         s.shutdown_stage = 3;
       },
       "red", "monitor stopped"},
  };
  for (const Row& r : rows) {
    MonitorState s;
    // This base state must be set before the row's own change: it gives a steady red light, and
    // the second row has to be able to clear light_red again.
    s.message_function = 1;
    s.light_red = 1;
    r.set(s);
    upsd::Snapshot snap = upsd::monitor_snapshot(s, "");
    EXPECT_EQ(value_of(snap, "vantrel.light"), r.light) << r.reason;
    EXPECT_EQ(value_of(snap, "vantrel.light.reason"), r.reason);
  }
}

}  // namespace
