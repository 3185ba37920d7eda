// Other programs' windows on the simulated PC: enumeration order, inspection, closing and
// terminating, as the monitor's scanner and shutdown see them.
#include <string>
#include <vector>

#include "tests/support/sim_test_pc.h"

namespace sim_test {
namespace {

// Checks how the simulated PC presents other programs' windows through the Windows calls: listing,
// owners, children, menus, closing, task termination and program starts. Tests usually declare
// windows with add() before boot, then hook code into script_.start, script_.on_message or a
// pc_->at() time, and boot_and_run() plays it all for a number of simulated milliseconds. Results
// are collected in local variables or read from the trace through texts_with(), so they are
// checked after the run. The monitor's own window, titled Test, is created during boot and
// therefore comes after the windows added beforehand.
class SimDesktopTest : public SimTest {
 protected:
  // Takes one option in extra, written as key=value or the bare word "stays"; the substr offsets
  // are the lengths of the prefixes. A parent or owner is named by its id, so it has to be added
  // first.
  void add(const std::string& id, const std::string& text, const std::string& extra = {}) {
    sim::WindowSpec spec;
    spec.id = id;
    spec.text = text;
    if (extra.rfind("parent=", 0) == 0)
      spec.parent = extra.substr(7);
    if (extra.rfind("owner=", 0) == 0)
      spec.owner = extra.substr(6);
    if (extra.rfind("menu=", 0) == 0) {
      spec.has_menu = true;
      spec.menu_first_item = extra.substr(5);
    }
    if (extra.rfind("task=", 0) == 0)
      spec.task = std::stoi(extra.substr(5));
    if (extra == "stays")
      spec.stays = true;
    std::string error;
    ASSERT_TRUE(pc_->add_window(spec, &error)) << error;
  }
  static std::string text_of(HWND hwnd) {
    char text[256];
    GetWindowText(hwnd, text, 255);
    return text;
  }
  /// The titles of the top-level windows, as EnumWindows gives them.
  static std::vector<std::string> enumerated(LPARAM mode) {
    // EnumWindows takes a plain function, so the lambda cannot capture and reaches the result
    // through this static pointer. It is set anew on each call and refers to a local vector, so it
    // is good just until this function returns.
    static std::vector<std::string>* titles = nullptr;
    std::vector<std::string> found;
    titles = &found;
    WNDENUMPROC proc = MakeProcInstance(
        [](HWND hwnd, LPARAM) -> BOOL {
          titles->push_back(text_of(hwnd));
          return TRUE;
        },
        0);
    // The callback ignores mode; its use is to appear in the trace, as in "enum 157", where tests
    // can tell one listing from another.
    EnumWindows(proc, mode);
    FreeProcInstance(proc);
    return found;
  }
};

TEST_F(SimDesktopTest, EnumerationListsTopLevelWindowsInOrderWithTheMainWindow) {
  add("rm", "Receive Manager");
  add("status", "Status line", "parent=rm");
  add("viewer", "View Fax");
  std::vector<std::string> at_start, later;
  script_.start = [&](HWND) { at_start = enumerated(0); };
  pc_->at(1000, [&] {
    add("late", "Late arrival");
    later = enumerated(157);
  });
  boot_and_run(2000);
  // Status line is missing because it is a child of Receive Manager and not a top-level window.
  EXPECT_EQ(at_start, (std::vector<std::string>{"Receive Manager", "View Fax", "Test"}));
  EXPECT_EQ(later,
            (std::vector<std::string>{"Receive Manager", "View Fax", "Test", "Late arrival"}));
  EXPECT_EQ(texts_with("enum "), (std::vector<std::string>{"enum 0", "enum 157"}));
}

TEST_F(SimDesktopTest, EnumerationStopsWhenTheCallbackSaysSo) {
  add("a", "A");
  add("b", "B");
  add("c", "C");
  int calls = 0;
  static int* counter = nullptr;
  // The callback cannot capture, so it counts through a static pointer to the local.
  counter = &calls;
  script_.start = [](HWND) {
    // The first call counts to 1 and goes on; the second counts to 2 and returns FALSE. C and the
    // main window are not visited, and EnumWindows itself answers FALSE.
    EXPECT_EQ(EnumWindows([](HWND, LPARAM) -> BOOL { return ++*counter < 2; }, 0), FALSE);
  };
  boot_and_run(10);
  EXPECT_EQ(calls, 2);
}

TEST_F(SimDesktopTest, OwnerChildrenSiblingsAndMenuAreFound) {
  add("desk", "Norton Desktop");
  add("rm", "Receive Manager", "owner=desk");
  // An untitled frame between the window and its lines makes the test go down two levels of
  // children.
  add("frame", "", "parent=rm");
  for (int i = 0; i < 9; ++i)
    add("line" + std::to_string(i), "line " + std::to_string(i), "parent=frame");
  add("menu", "With menu", "menu=Receive");
  script_.start = [](HWND) {
    HWND rm = FindWindow(nullptr, "Receive Manager");
    ASSERT_NE(rm, 0);
    EXPECT_EQ(text_of(GetWindow(rm, GW_OWNER)), "Norton Desktop");
    // The chain of owners ends in 0 at a window that has none.
    EXPECT_EQ(GetWindow(GetWindow(rm, GW_OWNER), GW_OWNER), 0);
    HWND frame = GetWindow(rm, GW_CHILD);
    HWND c = GetWindow(frame, GW_CHILD);
    std::vector<std::string> lines;
    // Goes from sibling to sibling until GetWindow returns 0 after the last.
    for (; c; c = GetWindow(c, GW_HWNDNEXT)) lines.push_back(text_of(c));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[7], "line 7");
    EXPECT_EQ(GetMenu(rm), 0);
    HMENU bar = GetMenu(FindWindow(nullptr, "With menu"));
    char item[256];
    // The return value is the number of characters copied without the closing zero: 7 for
    // "Receive".
    EXPECT_EQ(GetMenuString(GetSubMenu(bar, 0), 0, item, 255, MF_BYPOSITION), 7);
    EXPECT_STREQ(item, "Receive");
    EXPECT_EQ(FindWindow(nullptr, "line 3"), 0) << "children are not top-level";
    EXPECT_EQ(FindWindow(nullptr, "Nothing like it"), 0);
  };
  boot_and_run(10);
}

TEST_F(SimDesktopTest, DesktopChangesAreSeenAndBadSpecsRefused) {
  add("rm", "Receive Manager", "menu=Cancel");
  std::string error;
  sim::WindowSpec twice;
  twice.id = "rm";
  // An id already in use is refused, and so is a parent that does not exist.
  EXPECT_FALSE(pc_->add_window(twice, &error));
  EXPECT_FALSE(error.empty());
  sim::WindowSpec orphan;
  orphan.id = "x";
  orphan.parent = "nobody";
  EXPECT_FALSE(pc_->add_window(orphan, &error));
  EXPECT_FALSE(pc_->set_window_text("nobody", "x"));
  std::vector<std::string> seen;
  auto look = [&seen] {
    HWND rm = 0;
    // The title changes during the run, so both forms are tried; if neither is found the window
    // counts as gone.
    for (const char* t : {"Receive Manager", "Receive Manager - Idle"})
      if (!rm)
        rm = FindWindow(nullptr, t);
    // Starts empty so that text is still defined if no menu item is copied.
    char item[64] = "";
    if (rm)
      GetMenuString(GetSubMenu(GetMenu(rm), 0), 0, item, sizeof item, MF_BYPOSITION);
    seen.push_back(rm ? text_of(rm) + "/" + item : "gone");
  };
  // The looks at 100, 400 and 600 ms fall before the changes, after the new title and menu, and
  // after the destruction.
  pc_->at(100, look);
  pc_->at(200, [this] { EXPECT_TRUE(pc_->set_window_text("rm", "Receive Manager - Idle")); });
  pc_->at(300, [this] { EXPECT_TRUE(pc_->set_window_menu("rm", "Receive")); });
  pc_->at(400, look);
  pc_->at(500, [this] { EXPECT_TRUE(pc_->destroy_window("rm")); });
  pc_->at(600, look);
  boot_and_run(1000);
  EXPECT_EQ(seen, (std::vector<std::string>{"Receive Manager/Cancel",
                                            "Receive Manager - Idle/Receive", "gone"}));
}

TEST_F(SimDesktopTest, CloseRequestsAreHandledBeforeTheNextTick) {
  add("word", "Word");
  add("dos", "MS-DOS Prompt", "stays");
  add("dlg", "Word dialog", "owner=word");
  std::vector<std::vector<std::string>> at_ticks;
  // A tick each 1000 ms in a run of 2500 ms gives exactly the two ticks counted below.
  script_.start = [](HWND hwnd) { SetTimer(hwnd, 50, 1000, nullptr); };
  int ticks = 0;
  script_.on_message = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg != WM_TIMER)
      return false;
    // Listed before the close requests are posted, so the first entry shows the untouched desktop
    // and the second the result.
    at_ticks.push_back(enumerated(0));
    if (++ticks == 1) {
      for (const char* title : {"Word", "MS-DOS Prompt"})
        EXPECT_NE(PostMessage(FindWindow(nullptr, title), WM_CLOSE, 0, 0), 0);
      EXPECT_TRUE(IsWindow(FindWindow(nullptr, "Word"))) << "posted, not handled yet";
    }
    (void)hwnd;
    return true;
  };
  boot_and_run(2500);
  ASSERT_EQ(at_ticks.size(), 2u);
  EXPECT_EQ(at_ticks[0],
            (std::vector<std::string>{"Word", "MS-DOS Prompt", "Word dialog", "Test"}));
  EXPECT_EQ(at_ticks[1], (std::vector<std::string>{"MS-DOS Prompt", "Test"}))
      << "the owned dialog goes with its owner";
  // The window that stays is still traced as asked to close, while the dialog that went with its
  // owner has no entry of its own.
  EXPECT_EQ(texts_with("close "),
            (std::vector<std::string>{"close \"Word\"", "close \"MS-DOS Prompt\""}));
}

TEST_F(SimDesktopTest, TerminateEndsTheTaskOfTheWindowAskedFor) {
  add("a1", "Editor", "task=5");
  add("a2", "Editor help", "task=5");
  add("b", "Clock");
  std::vector<std::string> after;
  script_.start = [&](HWND self) {
    HTASK editor = GetWindowTask(FindWindow(nullptr, "Editor help"));
    HTASK clock = GetWindowTask(FindWindow(nullptr, "Clock"));
    EXPECT_NE(editor, 0);
    EXPECT_NE(editor, clock);
    EXPECT_EQ(GetWindowTask(FindWindow(nullptr, "Editor")), editor);
    EXPECT_NE(GetWindowTask(self), editor);
    // The result is dropped on purpose. Both editor windows share a task, and this makes Editor
    // help the last one asked about, which is the title the terminate entry is expected to carry.
    GetWindowTask(FindWindow(nullptr, "Editor help"));
    TerminateApp(editor, NO_UAE_BOX);
    after = enumerated(263);
    TerminateApp(editor, NO_UAE_BOX);  // gone already: nothing
    // Neither a task already ended nor task 0 may add a second terminate entry to the trace.
    TerminateApp(0, NO_UAE_BOX);
  };
  boot_and_run(10);
  EXPECT_EQ(after, (std::vector<std::string>{"Clock", "Test"}));
  EXPECT_EQ(texts_with("terminate "), std::vector<std::string>{"terminate \"Editor help\""});
}

TEST_F(SimDesktopTest, ShellExecuteAnswersWithTheDeclaredCode) {
  pc_->declare_program("batchrun.exe", 42);
  std::vector<int> results;
  script_.start = [&results](HWND hwnd) {
    // The declared name is matched without regard to case, and on the next line also behind a
    // directory.
    results.push_back(ShellExecute(hwnd, "open", "BATCHRUN.EXE", "poweroff.wbt", "C:\\", 0));
    results.push_back(ShellExecute(hwnd, "open", "C:\\TOOLS\\batchrun.exe", nullptr, nullptr, 0));
    results.push_back(ShellExecute(hwnd, "open", "other.exe", "", "C:\\", 0));
    results.push_back(ShellExecute(hwnd, "open", nullptr, nullptr, nullptr, 0));
  };
  boot_and_run(10);
  // The declared code comes back for both spellings; an undeclared program and a null name give 2.
  EXPECT_EQ(results, (std::vector<int>{42, 42, 2, 2}));
  // The trace doubles backslashes inside quotes and shows null arguments as empty text.
  EXPECT_EQ(texts_with("shell "),
            (std::vector<std::string>{"shell \"BATCHRUN.EXE\" \"poweroff.wbt\" \"C:\\\\\" 42",
                                      "shell \"C:\\\\TOOLS\\\\batchrun.exe\" \"\" \"\" 42",
                                      "shell \"other.exe\" \"\" \"C:\\\\\" 2",
                                      "shell \"\" \"\" \"\" 2"}));
}

TEST_F(SimDesktopTest, WindowsEndedDuringAnEnumerationAreNotVisited) {
  add("a", "First", "task=1");
  add("b", "Second", "task=2");
  // Shares task 1 with First, so ending that task during the first visit removes a window the
  // enumeration has not reached yet.
  add("c", "Third", "task=1");
  static std::vector<std::string>* visited = nullptr;
  std::vector<std::string> seen;
  visited = &seen;
  script_.start = [](HWND) {
    EnumWindows(
        [](HWND hwnd, LPARAM) -> BOOL {
          // The title is taken before the task is ended, while the window still exists.
          visited->push_back(text_of(hwnd));
          if (visited->size() == 1)
            TerminateApp(GetWindowTask(hwnd), NO_UAE_BOX);
          return TRUE;
        },
        263);
  };
  boot_and_run(10);
  // The listing carries on past the ended windows to Second and the main window.
  EXPECT_EQ(seen, (std::vector<std::string>{"First", "Second", "Test"}));
  EXPECT_EQ(texts_with("terminate "), std::vector<std::string>{"terminate \"First\""});
}

TEST_F(SimDesktopTest, HostileDesktopRequestsAreRefusedOrBounded) {
  std::string error;
  int added = 0;
  pc_->at(50, [&] {
    for (int i = 0; i < 20000; ++i) {
      sim::WindowSpec spec;
      spec.id = "w" + std::to_string(i);
      // Every seventh title, starting with the first, is 5000 characters long.
      spec.text = std::string(i % 7 == 0 ? 5000 : 3, 'x');
      // Stops at the first refusal, so added holds the number of windows accepted and error the
      // reason for the refusal.
      if (!pc_->add_window(spec, &error))
        break;
      ++added;
    }
  });
  pc_->at(100, [this] {
    pc_->user_resize(-50, 1 << 30);
    pc_->user_scroll(-2000000000);
    pc_->user_scroll(2000000000);
    pc_->user_resize(0, 0);
  });
  boot_and_run(1000);
  EXPECT_GT(added, 1000);
  EXPECT_LT(added, 20000) << "window handles are 16-bit";
  EXPECT_FALSE(error.empty());
  std::vector<Message> sizes = messages_of(WM_SIZE);
  ASSERT_FALSE(sizes.empty());
  // The high word of the WM_SIZE parameter is the height, which must stay within 4096 although 1
  // << 30 was asked for.
  for (const Message& m : sizes) EXPECT_LE(HIWORD(static_cast<DWORD>(m.lp)), 4096);
  // An empty path, forward slashes, a wildcard, a digit as the drive and a control character.
  for (const char* path : {"", "C:/WINDOWS", "C:\\A*B", "1:\\X", "C:\\a\x01b"})
    EXPECT_FALSE(pc_->set_cwd(path)) << path;
  EXPECT_TRUE(pc_->set_cwd("C:\\"));
}

}  // namespace
}  // namespace sim_test
