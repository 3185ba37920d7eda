// The follower's plain parts: its settings, the conversation with a server (what it asks, in
// which order, and what each reply means), when a followed UPS is critical, and the delay
// before a connection is tried again.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "upsmon/follow_session.h"
#include "upsmon/follow_settings.h"
#include "upsmon/followed_ups.h"

namespace {

using upsmon::Critical;
using upsmon::FollowedUps;
using upsmon::FollowSettings;
using upsmon::Reply;
using upsmon::Role;
using upsmon::Session;

// A row whose ups is null must be refused with a reason that mentions Monitor=. The good rows show
// that a missing port becomes 3493 and that an IPv6 host loses its brackets: "ups@[::1]:4000"
// gives the host ::1 and the port 4000.
TEST(FollowMonitor, UpsHostAndPort) {
  struct Row {
    const char* text;
    const char* ups;   ///< null: refused
    const char* host;
    int port;
  } rows[] = {
      {"fake@127.0.0.1", "fake", "127.0.0.1", 3493},
      {"fake@127.0.0.1:3494", "fake", "127.0.0.1", 3494},
      {"apc@server.example", "apc", "server.example", 3493},
      {"ups@[::1]:4000", "ups", "::1", 4000},
      {"ups@[::1]", "ups", "::1", 3493},
      {"ups@::1", nullptr, "", 0},           // ambiguous without brackets
      {"fake", nullptr, "", 0},
      {"@host", nullptr, "", 0},
      {"fake@", nullptr, "", 0},
      {"fake@host:0", nullptr, "", 0},
      {"fake@host:65536", nullptr, "", 0},
      {"fake@host:12x", nullptr, "", 0},
      {"two words@host", nullptr, "", 0},
      {"fa\"ke@host", nullptr, "", 0},
      {"ups@[::1", nullptr, "", 0},
      {"ups@[::1]x", nullptr, "", 0},
  };
  for (const Row& r : rows) {
    FollowSettings s;
    std::string why;
    bool ok = upsmon::parse_monitor(r.text, &s, &why);
    EXPECT_EQ(ok, r.ups != nullptr) << r.text << ": " << why;
    // r.ups is tested as well as ok: a bad row accepted by mistake would otherwise compare a
    // std::string with a null pointer.
    if (ok && r.ups) {
      EXPECT_EQ(s.login.ups, r.ups) << r.text;
      EXPECT_EQ(s.host, r.host) << r.text;
      EXPECT_EQ(s.port, r.port) << r.text;
    } else {
      EXPECT_NE(why.find("Monitor="), std::string::npos) << why;
    }
  }
}

TEST(FollowSettingsTest, DefaultsAndEveryBadSettingNamed) {
  // The map is taken by value, so adding Monitor leaves the caller's table alone, and emplace does
  // nothing when the key is already there. Each run thus has a valid Monitor, and a refusal comes
  // from the settings under test. A key that is not in the map reads as an empty string, which is
  // how a setting is left to its default.
  auto read = [](std::map<std::string, std::string> given, FollowSettings* s, std::string* why) {
    given.emplace("Monitor", "fake@127.0.0.1");
    return upsmon::read_settings(
        [&given](const char* key) {
          auto found = given.find(key);
          return found == given.end() ? std::string() : found->second;
        },
        s, why);
  };
  FollowSettings s;
  std::string why;
  ASSERT_TRUE(read({}, &s, &why)) << why;
  EXPECT_EQ(s.login.role, Role::Secondary);
  EXPECT_EQ(s.poll_seconds, 5);
  EXPECT_EQ(s.dead_seconds, 15);
  EXPECT_EQ(s.logout_wait, 15);
  EXPECT_EQ(s.power_down_flag, "/etc/killpower");
  EXPECT_FALSE(s.login.tls);

  FollowSettings p;
  ASSERT_TRUE(read({{"User", "admin"}, {"Password", "pw"}, {"Role", "Primary"},
                    {"PollSeconds", "2"}, {"DeadSeconds", "6"}, {"LogoutWait", "0"},
                    {"PowerDownFlag", "/run/killpower"}, {"ForceTLS", "1"}},
                   &p, &why))
      << why;
  EXPECT_EQ(p.login.role, Role::Primary);
  EXPECT_EQ(p.poll_seconds, 2);
  EXPECT_EQ(p.logout_wait, 0);
  EXPECT_EQ(p.power_down_flag, "/run/killpower");
  EXPECT_TRUE(p.force_tls);
  // ForceTLS=1 turns on two fields, force_tls and login.tls; the second is off in the defaults
  // above.
  EXPECT_TRUE(p.login.tls);

  // The reason for a refusal must contain the text in named, so that the user learns which setting
  // to mend. Some rows are bad only in combination: DeadSeconds=5 fails against PollSeconds=10,
  // and Role=primary is a known role that fails for want of a User.
  struct Row {
    std::map<std::string, std::string> given;
    const char* named;
  } bad[] = {
      {{{"Role", "boss"}}, "Role=boss"},
      {{{"Role", "primary"}}, "Role=primary needs User="},
      {{{"User", "admin"}}, "User= needs Password="},
      {{{"Password", "pw"}}, "Password= is given without User="},
      {{{"User", "two words"}, {"Password", "pw"}}, "User= must be one word"},
      {{{"PollSeconds", "0"}}, "PollSeconds=0"},
      {{{"PollSeconds", "5s"}}, "PollSeconds=5s"},
      {{{"DeadSeconds", "-1"}}, "DeadSeconds=-1"},
      {{{"PollSeconds", "10"}, {"DeadSeconds", "5"}}, "DeadSeconds=5 is shorter"},
      {{{"LogoutWait", "99999"}}, "LogoutWait=99999"},
      {{{"PowerDownFlag", "killpower"}}, "PowerDownFlag=killpower"},
      {{{"ForceTLS", "yes"}}, "ForceTLS=yes"},
  };
  for (const Row& r : bad) {
    FollowSettings b;
    std::string said;
    EXPECT_FALSE(read(r.given, &b, &said)) << r.named;
    EXPECT_NE(said.find(r.named), std::string::npos) << said;
  }
}

/// Sends every request due and answers each from `replies`; returns the requests in order.
std::vector<std::string> converse(Session& session, const std::vector<std::string>& replies,
                                  std::vector<Reply>* meant) {
  // One entry goes into sent and one into meant on each round, so with an empty meant at the
  // start, meant[i] is the meaning of the reply to sent[i]. The tests index by this.
  std::vector<std::string> sent;
  for (const std::string& reply : replies) {
    std::string line = session.next_request();
    // When nothing is due the remaining replies go unused, and a session that asks too little
    // shows up as a shorter list.
    if (line.empty())
      break;
    sent.push_back(line);
    meant->push_back(session.take_reply(reply));
  }
  return sent;
}

// After restart the session asks for the login and a first status by itself, without a call of
// ask_status. The password holds a blank and a quote, so it must go out in quotes with the inner
// quote escaped by a backslash. For a secondary, the OK to LOGIN (the third reply) completes the
// login.
TEST(FollowSession, TheSecondaryLogsInThenReadsTheStatus) {
  Session s({"fake", "follower", "pa ss\"word", Role::Secondary, false});
  s.restart();
  std::vector<Reply> meant;
  auto sent = converse(s, {"OK", "OK", "OK", "VAR fake ups.status \"OB LB\""}, &meant);
  EXPECT_EQ(sent, (std::vector<std::string>{"USERNAME follower\n",
                                            "PASSWORD \"pa ss\\\"word\"\n", "LOGIN fake\n",
                                            "GET VAR fake ups.status\n"}));
  // An assertion and not an expectation: after a short exchange, meant[3] below would lie past the
  // end of the vector.
  ASSERT_EQ(meant.size(), 4u);
  EXPECT_EQ(meant[2].kind, Reply::LoggedIn);
  EXPECT_EQ(meant[3].kind, Reply::Status);
  EXPECT_TRUE(meant[3].status.on_battery);
  EXPECT_TRUE(meant[3].status.low_battery);
  EXPECT_FALSE(meant[3].status.forced);
  EXPECT_TRUE(s.logged_in());
  EXPECT_FALSE(s.busy());

  // Asked twice before it is sent, the status is asked once.
  s.ask_status();
  s.ask_status();
  EXPECT_EQ(s.next_request(), "GET VAR fake ups.status\n");
  EXPECT_EQ(s.next_request(), "");  // one request at a time
  EXPECT_EQ(s.take_reply("VAR fake ups.status \"OL\"").kind, Reply::Status);
  // The reply has freed the session for another request, so an empty answer here proves that the
  // second ask_status was merged with the first and not merely held back.
  EXPECT_EQ(s.next_request(), "");
  // FSD is the primary's.
  s.ask_forced_shutdown();
  EXPECT_EQ(s.next_request(), "");
  s.ask_logout();
  EXPECT_EQ(s.next_request(), "LOGOUT\n");
  EXPECT_EQ(s.take_reply("OK Goodbye").kind, Reply::LoggedOut);
}

TEST(FollowSession, ThePrimaryClaimsTheUpsSetsFsdOnceAndCountsTheClients) {
  Session s({"fake", "admin", "pw", Role::Primary, false});
  s.restart();
  std::vector<Reply> meant;
  // An older server knows PRIMARY as MASTER.
  auto sent = converse(s, {"OK", "OK", "OK", "ERR UNKNOWN-COMMAND", "OK MASTER-GRANTED",
                           "VAR fake ups.status \"OL\""},
                       &meant);
  // ERR UNKNOWN-COMMAND answers PRIMARY, the fourth request, and makes the session try MASTER
  // instead of giving up. The status is asked only after that claim is granted, so the login of a
  // primary completes at meant[4], where that of a secondary completes at meant[2].
  EXPECT_EQ(sent, (std::vector<std::string>{"USERNAME admin\n", "PASSWORD \"pw\"\n", "LOGIN fake\n",
                                            "PRIMARY fake\n", "MASTER fake\n",
                                            "GET VAR fake ups.status\n"}));
  EXPECT_EQ(meant[2].kind, Reply::Nothing);  // not in until the UPS is claimed
  EXPECT_EQ(meant[4].kind, Reply::LoggedIn);
  s.ask_forced_shutdown();
  s.ask_forced_shutdown();
  EXPECT_EQ(s.next_request(), "FSD fake\n");
  EXPECT_EQ(s.take_reply("OK FSD-SET").kind, Reply::ForcedSet);
  // The two calls above gave one FSD line. This third call comes after the server has confirmed it
  // and must give none: the session remembers that FSD is set for as long as the connection lasts.
  s.ask_forced_shutdown();
  EXPECT_EQ(s.next_request(), "");
  s.ask_logins();
  EXPECT_EQ(s.next_request(), "GET NUMLOGINS fake\n");
  Reply n = s.take_reply("NUMLOGINS fake 3");
  EXPECT_EQ(n.kind, Reply::Logins);
  EXPECT_EQ(n.logins, 3);
  // A new connection claims the UPS and may set FSD again.
  s.restart();
  // The login is forgotten at restart itself, before any new request goes out, and the
  // conversation begins again at the user name.
  EXPECT_FALSE(s.logged_in());
  EXPECT_EQ(s.next_request(), "USERNAME admin\n");
}

// The count in answered picks the request that gets the tested reply: 0 is USERNAME, 1 PASSWORD, 2
// LOGIN and 3 the status query. The same reply can thus be tried at two stages, as ERR UNKNOWN-UPS
// is at 2 and 3.
TEST(FollowSession, EveryReplyThatEndsOrTroublesTheConversationSaysWhy) {
  struct Row {
    int answered;  ///< replies "OK" before the one tested
    const char* reply;
    Reply::Kind kind;
    const char* why;
  } rows[] = {
      {2, "ERR ACCESS-DENIED", Reply::Refused, "wrong user or password"},
      {1, "ERR INVALID-PASSWORD", Reply::Refused, "ERR INVALID-PASSWORD"},
      {2, "ERR UNKNOWN-UPS", Reply::Refused, "no UPS named fake"},
      {3, "ERR UNKNOWN-UPS", Reply::Refused, "no UPS named fake"},
      {3, "ERR DATA-STALE", Reply::Stale, "no fresh data"},
      {3, "ERR VAR-NOT-SUPPORTED", Reply::Refused, "ERR VAR-NOT-SUPPORTED"},
      {3, "VAR other ups.status \"OL\"", Reply::Nonsense, "makes no sense"},
      {3, "VAR fake ups.status", Reply::Nonsense, "makes no sense"},
      {0, "garbage \x01\xff here", Reply::Nonsense, "\"garbage ?? here\""},
      {2, "", Reply::Nonsense, "makes no sense"},
  };
  for (const Row& r : rows) {
    Session s({"fake", "follower", "pw", Role::Secondary, false});
    s.restart();
    for (int i = 0; i < r.answered; ++i) {
      // A reply belongs to the request handed out last, so one must be fetched before each
      // take_reply.
      ASSERT_FALSE(s.next_request().empty());
      s.take_reply("OK");
    }
    ASSERT_FALSE(s.next_request().empty());
    Reply got = s.take_reply(r.reply);
    EXPECT_EQ(got.kind, r.kind) << r.reply;
    // Only a part of the reason is compared. In the garbage row the bytes 01 and ff must each come
    // out as a question mark, so that a server's raw bytes do not reach the user's screen or log.
    EXPECT_NE(got.why.find(r.why), std::string::npos) << r.reply << ": " << got.why;
  }
  // An endless line is cut in what the user is shown.
  EXPECT_LE(upsmon::shown(std::string(100000, 'x')).size(), 63u);
}

TEST(FollowSession, StartTlsComesFirstAndHoldsTheLoginUntilTheHandshake) {
  Session s({"fake", "follower", "pw", Role::Secondary, true});
  s.restart();
  EXPECT_EQ(s.next_request(), "STARTTLS\n");
  EXPECT_EQ(s.take_reply("OK STARTTLS").kind, Reply::TlsReady);
  // The server has agreed, but the handshake is still to come. A user name sent now would go out
  // unencrypted, so the session stays silent until tls_done.
  EXPECT_EQ(s.next_request(), "");
  s.tls_done();
  EXPECT_EQ(s.next_request(), "USERNAME follower\n");

  // A server without TLS gets a kind of its own, NoTls, so that the caller can tell it from a
  // login that was turned down.
  Session plain({"fake", "follower", "pw", Role::Secondary, true});
  plain.restart();
  plain.next_request();
  Reply none = plain.take_reply("ERR FEATURE-NOT-CONFIGURED");
  EXPECT_EQ(none.kind, Reply::NoTls);
  EXPECT_NE(none.why.find("no TLS"), std::string::npos);
}

// LB counts only together with OB, while FSD counts on mains too and wins over a low battery.
// Silence matters only if the last status heard was on battery: OL stays uncritical after 100
// seconds, OB becomes critical at exactly 15.
TEST(FollowedUpsTest, CriticalWhenForcedLowOnBatteryOrUnheardOnBattery) {
  struct Row {
    const char* status;
    double unheard;  ///< seconds since it was heard
    Critical critical;
  } rows[] = {
      {"OL", 0, Critical::None},         {"OL", 100, Critical::None},
      {"OB", 0, Critical::None},         {"OB", 14.9, Critical::None},
      {"OB", 15, Critical::LostOnBattery}, {"OB LB", 0, Critical::LowBattery},
      {"OL LB", 0, Critical::None},      {"OL FSD", 0, Critical::Forced},
      {"OB LB FSD", 0, Critical::Forced}, {"OL CHRG", 0, Critical::None},
  };
  for (const Row& r : rows) {
    FollowedUps ups(15);
    EXPECT_EQ(ups.critical(0), Critical::None);  // never heard: nothing known
    // Times are passed in, so no row has to wait: heard at 100, the UPS is asked about at 114.9
    // (not yet lost) and at 115 (lost).
    ups.heard(upsmon::parse_status(r.status), 100);
    EXPECT_EQ(ups.critical(100 + r.unheard), r.critical) << r.status << " " << r.unheard;
  }
}

// A change is kept until take_change reads it, and reading clears it. The first status ever heard
// is not a change, as there is nothing to compare it with.
TEST(FollowedUpsTest, AChangeBetweenTwoReadsIsReadOnce) {
  FollowedUps ups(15);
  ups.heard(upsmon::parse_status("OL"), 1);
  EXPECT_FALSE(ups.take_change());
  ups.heard(upsmon::parse_status("OB"), 2);
  ups.heard(upsmon::parse_status("OL"), 3);  // came and went before the line was read
  EXPECT_FALSE(ups.on_battery());
  EXPECT_TRUE(ups.take_change());
  EXPECT_FALSE(ups.take_change());
  ups.heard(upsmon::parse_status("OB LB"), 4);
  // The step from mains to battery came with the report before; this one leaves the UPS on battery
  // and must not wipe out the unread change.
  ups.heard(upsmon::parse_status("OB"), 5);
  EXPECT_TRUE(ups.on_battery());
  EXPECT_TRUE(ups.take_change());
}

TEST(FollowRetry, TheDelayGrowsToFourPolls) {
  // The delay starts at 1 second and doubles with each failure, up to four times the poll
  // interval. With a poll of 5 the sixth failure would give 32 and is held at 20.
  std::vector<double> delays;
  for (int failures = 1; failures <= 7; ++failures) delays.push_back(upsmon::retry_delay(failures, 5));
  EXPECT_EQ(delays, (std::vector<double>{1, 2, 4, 8, 16, 20, 20}));
  // A long outage must stay at the limit, although doubling 999 times would overflow an integer.
  // With a poll of 1 the limit is 4, which the third failure just reaches.
  EXPECT_EQ(upsmon::retry_delay(1000, 5), 20);
  EXPECT_EQ(upsmon::retry_delay(3, 1), 4);
}

}  // namespace
