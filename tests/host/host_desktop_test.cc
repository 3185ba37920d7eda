// Other programs' windows: the calls the Parts make on them reach the desktop driver (a fake
// one records them), titles in Windows-1252, and the X11 driver on an X server of the test's
// own, with and without a window manager, with Debian's clients and a client of ours.
#include "platform/host/host_desktop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "core/program.h"
#include "core/top_windows.h"
#include "platform/host/host_cp1252.h"
#include "platform/win.h"
#include "tests/host/host_test_util.h"
#include "tests/host/x_server.h"
#include "tests/support/top_windows.h"

namespace {

using host_test::eventually;
using host_test::Process;
using host_test::XServer;

// ---- The seam, with a fake desktop ------------------------------------------------------------

struct FakeWindow {
  std::string title;
  HTASK task = 0;
  HMENU menu = 0;
};

/// Two windows of other programs and one menu; records what was asked of them.
class FakeDesktop : public host::Desktop {
 public:
  std::map<HWND, FakeWindow> windows{{0x8001, {"MS-DOS Prompt", 0x8101, 0}},
                                     {0x8003, {"Receive Manager", 0x8102, 0x8005}}};
  std::vector<std::string>* calls;
  explicit FakeDesktop(std::vector<std::string>* record) : calls(record) {}

  std::vector<HWND> top_windows() override { return {0x8003, 0x8001}; }
  bool is_window(HWND h) override { return windows.count(h) > 0; }
  std::string text(HWND h) override { return is_window(h) ? windows[h].title : ""; }
  HWND related(HWND h, UINT cmd) override { return h == 0x8001 && cmd == GW_OWNER ? 0x8003 : 0; }
  HTASK task(HWND h) override { return is_window(h) ? windows[h].task : 0; }
  HMENU menu(HWND h) override { return is_window(h) ? windows[h].menu : 0; }
  HMENU sub_menu(HMENU m, int pos) override { return m == 0x8005 && pos == 0 ? 0x8007 : 0; }
  std::string menu_string(HMENU m, UINT item, UINT flags) override {
    return m == 0x8007 && item == 0 && (flags & MF_BYPOSITION) ? "Receive" : "";
  }
  bool request_close(HWND h) override {
    calls->push_back("close " + std::to_string(h));
    return is_window(h);
  }
  void end_task(HTASK t) override { calls->push_back("terminate " + std::to_string(t)); }
};

class DesktopSeam : public ::testing::Test {
 protected:
  void SetUp() override { host::set_desktop(std::make_unique<FakeDesktop>(&calls)); }
  void TearDown() override { host::set_desktop(nullptr); }
  std::vector<std::string> calls;
};

TEST_F(DesktopSeam, EveryCallOnAnotherProgramsWindowReachesTheDesktop) {
  EXPECT_EQ(support::top_windows(), (std::vector<HWND>{0x8003, 0x8001}));

  char text[256];
  EXPECT_EQ(GetWindowText(0x8003, text, 255), 15);
  EXPECT_STREQ(text, "Receive Manager");
  EXPECT_EQ(GetWindowText(0x8003, text, 8), 7);  // cut to the buffer, with its zero
  EXPECT_STREQ(text, "Receive");
  EXPECT_TRUE(IsWindow(0x8001));
  EXPECT_FALSE(IsWindow(0x8009));
  EXPECT_EQ(GetWindow(0x8001, GW_OWNER), 0x8003);
  EXPECT_EQ(GetWindowTask(0x8003), 0x8102);

  HMENU sub = GetSubMenu(GetMenu(0x8003), 0);
  EXPECT_EQ(GetMenuString(sub, 0, text, 255, MF_BYPOSITION), 7);
  EXPECT_STREQ(text, "Receive");

  EXPECT_TRUE(PostMessage(0x8001, WM_CLOSE, 0, 0));
  EXPECT_FALSE(PostMessage(0x8009, WM_CLOSE, 0, 0));
  EXPECT_FALSE(PostMessage(0x8001, WM_COMMAND, 0, 0));  // nothing else can be told to them
  SendMessage(0x8003, WM_CLOSE, 0, 0);
  TerminateApp(0x8101, NO_UAE_BOX);
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "close " + std::to_string(0x8001), "close " + std::to_string(0x8009),
                       "close " + std::to_string(0x8003), "terminate " + std::to_string(0x8101)}));
}

TEST_F(DesktopSeam, FindWindowMatchesATitleWithoutRegardToCaseAndNeedsNoClass) {
  EXPECT_EQ(FindWindow(nullptr, "MS-DOS Prompt"), 0x8001);
  EXPECT_EQ(FindWindow(nullptr, "ms-dos PROMPT"), 0x8001);
  EXPECT_EQ(FindWindow(nullptr, "MS-DOS Prompt "), 0);
  EXPECT_EQ(FindWindow("tty", "MS-DOS Prompt"), 0);  // a class only our own windows have
}

TEST_F(DesktopSeam, TheScannerReadsTheStateOfTheFaxProgramFromTheDesktop) {
  begin_program();
  enumerate_top_windows(0);
  EXPECT_EQ(state().receive_manager_up, 1);
  EXPECT_EQ(state().receive_manager_idle, 1);  // its first menu item reads "Receive"
  end_program();
}

// ---- Titles in Windows-1252 -------------------------------------------------------------------

TEST(DesktopTitles, Utf8AndLatin1BecomeWindows1252WithAQuestionMarkForTheRest) {
  struct Case {
    const char* utf8;
    const char* cp1252;
  } cases[] = {
      {"Receive Manager - Idle", "Receive Manager - Idle"},
      {"R\xC3\xA9"
       "ception",
       "R\xE9"
       "ception"},                                           // é, the same in both
      {"\xE2\x82\xAC 5 \xE2\x80\x93 ok", "\x80 5 \x96 ok"},  // € and the en dash from 0x80 up
      {"\xE5\x8F\x97\xE4\xBF\xA1", "??"},                    // outside the set
      {"\xF0\x9F\x93\xA0 fax", "? fax"},                     // four bytes, one character
      {"bad \xC3 end", "bad ? end"},                         // a cut sequence
      {"\xC0\xAF", "??"},                                    // an overlong form
      {"\xED\xA0\x80", "???"},                               // a surrogate
      {"\xC2\x81", "?"},                                     // a C1 control
      {"cut\0after", "cut"},
  };
  for (const auto& c : cases) EXPECT_EQ(host::cp1252_from_utf8(c.utf8), c.cp1252) << c.utf8;
  EXPECT_EQ(host::cp1252_from_latin1("R\xE9"
                                     "ception \x85"),
            "R\xE9"
            "ception ?");
}

// ---- The X11 desktop ---------------------------------------------------------------------------

/// The desktop driver on an X server of the test's own, with openbox or with none.
class X11Desktop : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!server.ok())
      GTEST_SKIP() << "no Xvfb" << (GetParam() ? " or openbox" : "");
    desktop = host::make_x11_desktop(server.display().c_str(), {});
    ASSERT_TRUE(desktop);
  }
  void TearDown() override {
    desktop.reset();
    clients.clear();
  }

  /// Starts a client and waits until a window titled `title` is on the desktop.
  Process& start(std::vector<std::string> argv, const std::string& title) {
    clients.emplace_back(std::make_unique<Process>(argv, server.env(), ""));
    EXPECT_TRUE(eventually([&] { return find(title) != 0; }))
        << title << " never showed; there are " << ::testing::PrintToString(titles());
    return *clients.back();
  }
  Process& ours(std::vector<std::string> args, const std::string& title) {
    args.insert(args.begin(), X_TEST_CLIENT);
    return start(args, title);
  }
  HWND find(const std::string& title) {
    for (HWND h : desktop->top_windows())
      if (desktop->text(h) == title)
        return h;
    return 0;
  }
  std::vector<std::string> titles() {
    std::vector<std::string> list;
    for (HWND h : desktop->top_windows()) list.push_back(desktop->text(h));
    return list;
  }

  XServer server{GetParam()};
  std::unique_ptr<host::Desktop> desktop;
  std::vector<std::unique_ptr<Process>> clients;
};

TEST_P(X11Desktop, DebiansClientsAreListedTopmostFirstWithTheirTitles) {
  for (const char* program : {"/usr/bin/xmessage", "/usr/bin/xclock", "/usr/bin/xdotool"})
    if (!host_test::installed(program))
      GTEST_SKIP() << program << " is not installed";
  start({"/usr/bin/xmessage", "-title", "Fax Manager", "viewer"}, "Fax Manager");
  start({"/usr/bin/xclock", "-title", "Receive Manager - Idle"}, "Receive Manager - Idle");
  EXPECT_EQ(titles().size(), 2u) << ::testing::PrintToString(titles());
  // The window raised last comes first, as the window manager (or the server) stacks them.
  for (const char* title : {"Fax Manager", "Receive Manager - Idle", "Fax Manager"}) {
    host_test::run(
        {"/usr/bin/xdotool", "search", "--name", std::string("^") + title + "$", "windowraise"},
        server.env(), "", 10);
    EXPECT_TRUE(eventually([&] { return !titles().empty() && titles()[0] == title; }))
        << title << " raised, but the order is " << ::testing::PrintToString(titles());
  }
  HWND h = find("Fax Manager");
  EXPECT_GE(h, host::kFirstDesktopHandle);
  EXPECT_TRUE(desktop->is_window(h));
  EXPECT_EQ(desktop->related(h, GW_CHILD), 0);  // X11 tells nothing of its inner widgets
  EXPECT_EQ(desktop->menu(h), 0);
  EXPECT_NE(desktop->task(h), 0);
  EXPECT_NE(desktop->task(h), desktop->task(find("Receive Manager - Idle")));
}

TEST_P(X11Desktop, TitlesAreReadAtEachCallAndUtf8OnesBecomeWindows1252) {
  Process& changing = ours({"Receive Manager", "Receive Manager - Answering"}, "Receive Manager");
  HWND h = find("Receive Manager");
  changing.signal(SIGUSR1);
  EXPECT_TRUE(eventually([&] { return desktop->text(h) == "Receive Manager - Answering"; }));
  EXPECT_EQ(find("Receive Manager - Answering"), h);  // the same window keeps its handle

  ours({"--utf8",
        "R\xC3\xA9"
        "ception \xE2\x80\x93 \xE5\x8F\x97"},
       "R\xE9"
       "ception \x96 ?");
  // An older toolkit's WM_NAME in COMPOUND_TEXT, without _NET_WM_NAME.
  ours({"--compound", "Fax Manager \xC3\xBC \xE2\x82\xAC"}, "Fax Manager \xFC \x80");
}

TEST_P(X11Desktop, ATransientWindowIsOwnedByTheWindowItIsTransientFor) {
  ours({"--transient", "Receive Status", "Norton Desktop"}, "Receive Status");
  HWND status = find("Receive Status");
  HWND owner = desktop->related(status, GW_OWNER);
  EXPECT_NE(owner, 0);
  EXPECT_EQ(desktop->text(owner), "Norton Desktop");
  EXPECT_EQ(desktop->related(owner, GW_OWNER), 0);
  EXPECT_EQ(desktop->task(owner), desktop->task(status));  // one client, one task
}

TEST_P(X11Desktop, EachWindowAnswersForItselfInWhateverOrderItIsAskedAndNotOnceItHasGone) {
  Process& going = ours({"Going"}, "Going");
  ours({"--transient", "Receive Status", "Fax Manager"}, "Receive Status");
  ours({"Staying"}, "Staying");
  const std::vector<HWND> list = desktop->top_windows();
  const std::vector<std::string> expected = titles();
  ASSERT_EQ(list.size(), 4u) << ::testing::PrintToString(expected);
  const HWND fax_manager = find("Fax Manager");
  auto check = [&](size_t i, const char* order) {
    HWND h = list[i];
    char buffer[kWindowTextSize] = {};
    EXPECT_TRUE(desktop->is_window(h)) << expected[i] << ", " << order;
    EXPECT_EQ(desktop->text(h), expected[i]) << order;
    EXPECT_EQ(desktop->copy_title(h, buffer, sizeof buffer), static_cast<int>(expected[i].size()));
    EXPECT_EQ(std::string(buffer), expected[i]) << order;
    EXPECT_EQ(desktop->related(h, GW_OWNER), expected[i] == "Receive Status" ? fax_manager : 0)
        << expected[i] << ", " << order;
  };
  for (int pass = 0; pass < 2; ++pass) {  // the owner found, then the owner kept
    for (size_t i = 0; i < list.size(); ++i) check(i, "in the list's order");
    for (size_t i = list.size(); i-- > 0;) check(i, "backwards");
    for (size_t i : {2u, 0u, 3u, 1u, 1u, 3u}) check(i, "out of order");
  }

  const HWND gone = find("Going");
  going.end();
  server.round_trip();
  // Without a new list the window that went is no longer there, and the others still are.
  EXPECT_TRUE(eventually([&] { return !desktop->is_window(gone); }));
  EXPECT_EQ(desktop->text(gone), "");
  EXPECT_EQ(desktop->related(gone, GW_OWNER), 0);
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] != gone)
      check(i, "after one went");

  // A window taken off the list (unmapped) is still there, with its own title, not the one of
  // the window that comes where it stood in the list.
  if (!host_test::installed("/usr/bin/xdotool"))
    GTEST_SKIP() << "xdotool is not installed";
  const HWND staying = find("Staying");
  ASSERT_EQ(desktop->top_windows().front(), staying) << ::testing::PrintToString(titles());
  host_test::run({"/usr/bin/xdotool", "search", "--name", "^Staying$", "windowunmap"},
                 server.env(), "", 10);
  ASSERT_TRUE(eventually([&] { return find("Staying") == 0; }));
  EXPECT_TRUE(desktop->is_window(staying));
  EXPECT_EQ(desktop->text(staying), "Staying");
  EXPECT_EQ(desktop->related(staying, GW_OWNER), 0);
}

TEST_P(X11Desktop, AClosedWindowGoesAStubbornOneStaysUntilItsClientIsEnded) {
  if (!host_test::installed("/usr/bin/xmessage"))
    GTEST_SKIP() << "x11-utils missing";
  Process& polite = start({"/usr/bin/xmessage", "-title", "Fax Manager", "viewer"}, "Fax Manager");
  Process& stubborn = ours({"--ignore-close", "Stubborn"}, "Stubborn");
  Process& deaf = ours({"--no-protocols", "Deaf"}, "Deaf");
  HWND gone = find("Fax Manager");
  for (const char* title : {"Fax Manager", "Stubborn", "Deaf"})
    EXPECT_TRUE(desktop->request_close(find(title))) << title;
  EXPECT_TRUE(polite.ended(5));
  EXPECT_TRUE(eventually([&] { return !desktop->is_window(gone); }));
  EXPECT_FALSE(stubborn.ended(1));
  EXPECT_FALSE(deaf.ended(0));
  EXPECT_FALSE(desktop->request_close(gone));

  desktop->terminate(desktop->task(find("Stubborn")));
  EXPECT_TRUE(stubborn.ended(5));
  EXPECT_TRUE(eventually([&] { return find("Stubborn") == 0; }));
  EXPECT_EQ(titles(), std::vector<std::string>{"Deaf"});
}

TEST_P(X11Desktop, ANewWindowNeverGetsTheHandleOfOneThatWasThere) {
  Process& first = ours({"First"}, "First");
  HWND old = find("First");
  first.end();
  ASSERT_TRUE(eventually([&] { return find("First") == 0; }));
  ours({"First"}, "First");
  EXPECT_NE(find("First"), old);
  EXPECT_FALSE(desktop->is_window(old));
  EXPECT_EQ(desktop->text(old), "");
}

TEST_P(X11Desktop, OurOwnWindowsAreNeverSeen) {
  // One window on a connection named as ours, one of this process on another connection.
  host_test::OwnXWindow toolkit(server.display(), "Vantrel", false);
  host_test::OwnXWindow other(server.display(), "Vantrel - SHUTTING SYSTEM DOWN", true);
  desktop = host::make_x11_desktop(server.display().c_str(), {toolkit.connection()});
  ours({"Someone else"}, "Someone else");
  EXPECT_EQ(titles(), std::vector<std::string>{"Someone else"});
}

TEST_P(X11Desktop, AServerThatGoesAwayLeavesAnEmptyDesktop) {
  ours({"Receive Manager"}, "Receive Manager");
  HWND h = find("Receive Manager");
  clients.clear();
  server.stop();
  EXPECT_TRUE(desktop->top_windows().empty());
  EXPECT_FALSE(desktop->is_window(h));
  EXPECT_EQ(desktop->text(h), "");
}

TEST_P(X11Desktop, TheMonitorsScanAsksTheServerNothingUntilATitleChangesAndThenSeesIt) {
  Process& changing = ours({"Receive Manager", "Receive Manager - Answering"}, "Receive Manager");
  ours({"--transient", "Receive Status", "Fax Manager"}, "Receive Status");
  ours({"Unrelated"}, "Unrelated");
  host::Desktop* d = desktop.get();
  host::set_desktop(std::move(desktop));
  begin_program();
  auto scan = [] {
    state().receive_manager_up = state().receive_manager_idle = state().fax_busy = 0;
    enumerate_top_windows(kDetectingMode);
  };
  auto scan_cost = [&] {
    unsigned long before = d->requests_sent();
    scan();
    return d->requests_sent() - before;
  };
  // The first scans read the windows (and what the window manager still adds to them).
  EXPECT_TRUE(eventually([&] { return scan_cost() == 0; }));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(scan_cost(), 0u) << "scan " << i;
  EXPECT_EQ(state().receive_manager_up, 1);
  EXPECT_EQ(state().fax_busy, 0);

  changing.signal(SIGUSR1);
  ASSERT_TRUE(eventually([&] {
    return changing.out().find("titled Receive Manager - Answering") != std::string::npos;
  }));
  server.round_trip();  // the change's event is on its way
  EXPECT_GT(scan_cost(), 0u);  // the one title read again
  EXPECT_EQ(state().fax_busy, 1);
  EXPECT_EQ(scan_cost(), 0u);
  EXPECT_EQ(state().fax_busy, 1);
  end_program();
  host::set_desktop(nullptr);
}

INSTANTIATE_TEST_SUITE_P(WindowManager, X11Desktop, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Openbox") : std::string("None");
                         });

}  // namespace
