// The log file: its three states, the replay at start and the routing of messages, on the
// simulated PC's disk.
#include "tests/support/log_test_disk.h"

namespace {

using log_test::kLogPath;
using log_test::view_lines;
using LogFileTest = log_test::LogDisk;

TEST_F(LogFileTest, NoFileAtStartIsCreatedEmpty) {
  ASSERT_FALSE(file_exists());
  EXPECT_EQ(open_log(), 0);
  EXPECT_EQ(state().log_file.state, LogFile::State::Open);
  EXPECT_TRUE(file_exists());
  EXPECT_EQ(file_bytes(), "");
  EXPECT_TRUE(view_lines().empty());
  // With nothing to replay, no unfinished line waits for the first message either.
  EXPECT_STREQ(program().view.pending_line, "");
}

TEST_F(LogFileTest, OpenFailureLeavesTheStartErrorAndNoStream) {
  // A directory of that name cannot be opened as a file.
  ASSERT_TRUE(pc_->make_dir(kLogPath));
  EXPECT_EQ(open_log(), -1);
  EXPECT_STREQ(program().error_text, "Couldn't open Log file: VANTREL.LOG");
  EXPECT_EQ(state().log_file.state, LogFile::State::None);
  // State None differs from Closed: a flush makes no attempt to open the file, so after a failed
  // start messages reach the view alone.
  log_line("only in the view\n");
  EXPECT_EQ(flush_log(), 0);
  EXPECT_EQ(state().log_file.state, LogFile::State::None);
  EXPECT_EQ(view_lines(), std::vector<std::string>{"only in the view"});
}

// The replay moves only finished lines into the view and keeps the unfinished tail in
// pending_line. The line feed that opens the banner ends that tail, both in the view and in the
// file, so the banner starts on a line of its own.
TEST_F(LogFileTest, LastLineWithoutLineEndIsCompletedByTheBanner) {
  ASSERT_TRUE(pc_->write_file(kLogPath, "earlier\r\nunfinished"));
  ASSERT_EQ(open_log(), 0);
  EXPECT_EQ(view_lines(), std::vector<std::string>{"earlier"});
  EXPECT_STREQ(program().view.pending_line, "unfinished");
  log_line("\n*** System booted or Vantrel.exe restarted at Mon Jan 03 09:05:07 1994\n");
  flush_log();
  EXPECT_EQ(file_bytes(),
            "earlier\r\nunfinished\r\n*** System booted or Vantrel.exe restarted at Mon Jan 03 "
            "09:05:07 1994\r\n");
  EXPECT_EQ(view_lines().at(1), "unfinished");
}

// The line has 150 characters. The view takes the first 100 and drops the other 50 instead of
// wrapping them, so "next" is the second entry. The replay leaves the file's own bytes as they
// were.
TEST_F(LogFileTest, LongFileLineKeepsItsFirst100InTheView) {
  const std::string long_line = std::string(131, 'a') + std::string(19, 'b');
  ASSERT_TRUE(pc_->write_file(kLogPath, long_line + "\r\nnext\r\n"));
  ASSERT_EQ(open_log(), 0);
  EXPECT_EQ(view_lines(), (std::vector<std::string>{std::string(100, 'a'), "next"}));
  EXPECT_EQ(file_bytes(), long_line + "\r\nnext\r\n");
}

TEST_F(LogFileTest, CtrlZEndsTheReplayAndWritesGoToThePhysicalEnd) {
  // The hex escape ends at the t of "three", which is no hex digit, so the byte after "two" is
  // 0x1A, the text-mode end mark.
  const std::string old_bytes = "one\r\ntwo\x1Athree\r\n";
  ASSERT_TRUE(pc_->write_file(kLogPath, old_bytes));
  ASSERT_EQ(open_log(), 0);
  EXPECT_EQ(view_lines(), std::vector<std::string>{"one"});
  EXPECT_STREQ(program().view.pending_line, "two");
  log_line("new\n");
  flush_log();
  // "three" never shows in the view, yet it stays in the file and the new text follows it.
  EXPECT_EQ(file_bytes(), old_bytes + "new\r\n");
}

// A flush adds no line end of its own. The first message stays pending across it, and the next one
// completes the line. The joined text has 71 characters, so the view's limit of 100 does not cut
// it.
TEST_F(LogFileTest, MessageWithoutLineEndRunsOnIntoTheNext) {
  ASSERT_EQ(open_log(), 0);
  log_line("Couldn't allocate timer function when changing cycle time");
  flush_log();
  log_line("LED is now RED\n");
  flush_log();
  const std::string joined =
      "Couldn't allocate timer function when changing cycle timeLED is now RED";
  EXPECT_EQ(file_bytes(), joined + "\r\n");
  EXPECT_EQ(view_lines(), std::vector<std::string>{joined});
}

TEST_F(LogFileTest, WindowTitleIsLoggedLiterallyAndWhole) {
  ASSERT_EQ(open_log(), 0);
  // The title is an argument, so its own %s and %d must come out as plain characters and not be
  // expanded a second time.
  log_message("Closing Window: %s\n", "Report 100%s %d done");
  // A title far longer than any message buffer reaches the file whole.
  std::string title(3000, 'w');
  // The marker replaces three characters, so the length stays 3000 and a lost or repeated middle
  // part would show in the comparison.
  title.replace(1500, 3, "MID");
  log_message("Terminating Application: %s\n", title.c_str());
  flush_log();
  EXPECT_EQ(file_bytes(),
            "Closing Window: Report 100%s %d done\r\nTerminating Application: " + title + "\r\n");
  EXPECT_EQ(view_lines().at(0), "Closing Window: Report 100%s %d done");
  // The prefix takes 25 of the 100 characters, which leaves 75 of the title.
  EXPECT_EQ(view_lines().at(1), ("Terminating Application: " + title).substr(0, 100));
}

TEST_F(LogFileTest, LongSettingsValuesReachTheFileWhole) {
  // Program and arguments of 131 characters each: the message is longer than a 132-byte buffer.
  const std::string program_name = "C:\\" + std::string(127, 'P');
  // The final percent sign would start a conversion if the finished message were itself used as a
  // format.
  const std::string args = std::string(130, 'A') + "%";
  ASSERT_EQ(open_log(), 0);
  // The format has no line end; the time text passed last brings it, so the next message starts a
  // new line.
  log_message("Preparing for system shutdown by executing %s %s at %s", program_name.c_str(),
              args.c_str(), "Mon Jan 03 09:05:07 1994\n");
  log_message("Failed to execute %s\n", program_name.c_str());
  flush_log();
  EXPECT_EQ(file_bytes(), "Preparing for system shutdown by executing " + program_name + " " +
                              args + " at Mon Jan 03 09:05:07 1994\r\nFailed to execute " +
                              program_name + "\r\n");
}

TEST_F(LogFileTest, FlushPutsEverythingOnTheDiskAndKeepsTheFileOpen) {
  ASSERT_EQ(open_log(), 0);
  log_line("LED is now GREEN\n");
  flush_log();
  EXPECT_EQ(state().log_file.state, LogFile::State::Open);
  EXPECT_NE(state().log_file.stream, nullptr);
  EXPECT_EQ(file_bytes(), "LED is now GREEN\r\n");
  log_line("LED is now RED\n");
  flush_log();
  EXPECT_EQ(file_bytes(), "LED is now GREEN\r\nLED is now RED\r\n");
}

TEST_F(LogFileTest, FailedReopenIsTriedAgainAtEachFlush) {
  ASSERT_EQ(open_log(), 0);
  log_line("before\n");
  flush_log();
  // A read-only file cannot be opened for appending: while it stays so the view alone gets the
  // messages, and each message and every flush try the file again; no error is raised.
  ASSERT_TRUE(pc_->set_attrib(kLogPath, "readonly"));
  // The file is still Open here. The flush closes it and cannot open it again, which leaves it
  // Closed.
  flush_log();
  EXPECT_EQ(state().log_file.state, LogFile::State::Closed);
  log_line("after\n");
  flush_log();
  EXPECT_EQ(state().log_file.state, LogFile::State::Closed);
  ASSERT_TRUE(pc_->set_attrib(kLogPath, "normal"));
  // A flush alone brings the file back, with no message needed.
  flush_log();
  EXPECT_EQ(state().log_file.state, LogFile::State::Open);
  log_line("later still\n");
  flush_log();
  // "after" is missing because a message that finds the file unavailable is not kept for a later
  // write; only the view has it.
  EXPECT_EQ(file_bytes(), "before\r\nlater still\r\n");
  EXPECT_STREQ(program().error_text, "");
  EXPECT_EQ(view_lines(), (std::vector<std::string>{"before", "after", "later still"}));
}

TEST_F(LogFileTest, ClosedFileThatCannotBeOpenedLosesOnlyThatMessage) {
  ASSERT_EQ(open_log(), 0);
  close_if_open();
  ASSERT_TRUE(pc_->set_attrib(kLogPath, "readonly"));
  log_line("not writable\n");
  EXPECT_EQ(state().log_file.state, LogFile::State::Closed);
  ASSERT_TRUE(pc_->set_attrib(kLogPath, "normal"));
  // No flush follows: a message logged while the file is Closed opens it by itself.
  log_line("writable again\n");
  EXPECT_EQ(file_bytes(), "writable again\r\n");
  EXPECT_EQ(view_lines(), (std::vector<std::string>{"not writable", "writable again"}));
}

TEST_F(LogFileTest, MessagesAfterStopReachTheFile) {
  ASSERT_EQ(open_log(), 0);
  log_line("Killing Windows & Power to UPS in 15 seconds\n");
  close_if_open();  // stop_monitor at the third stage
  // Logged while closed: written straight to the disk, even if no flush ever follows.
  log_line("LED is now RED\n");
  // The message opened the file only for its own write, so the state is Closed again afterwards.
  EXPECT_EQ(state().log_file.state, LogFile::State::Closed);
  EXPECT_EQ(file_bytes(), "Killing Windows & Power to UPS in 15 seconds\r\nLED is now RED\r\n");
  flush_log();  // the flush still reopens the file
  EXPECT_EQ(state().log_file.state, LogFile::State::Open);
  log_line("later\n");
  // Closing also puts "later" on the disk, without a flush.
  close_if_open();
  EXPECT_EQ(file_bytes(),
            "Killing Windows & Power to UPS in 15 seconds\r\nLED is now RED\r\nlater\r\n");
}

TEST_F(LogFileTest, RestartsAppendAndLoseNothing) {
  std::string expected;
  for (int run = 0; run < 20; ++run) {
    // Each pass stands for a new start of the program with an empty view, while the file on the
    // disk carries over.
    begin_program();
    ASSERT_EQ(open_log(), 0);
    const std::string banner =
        "\n*** System booted or Vantrel.exe restarted at run " + std::to_string(run) + "\n";
    log_line(banner.c_str());
    flush_log();
    log_line("LED is now GREEN\n");
    close_if_open();
    // The previous run ended with a complete line, so the banner's leading line feed gives an
    // empty line here.
    expected += "\r\n*** System booted or Vantrel.exe restarted at run " + std::to_string(run) +
                "\r\nLED is now GREEN\r\n";
    EXPECT_EQ(file_bytes(), expected);
  }
  // The last replay saw every earlier run; its view holds them in order.
  const std::vector<std::string> lines = view_lines();
  // Each run adds three lines: an empty one, the banner and the LED message. In the last run 57
  // come from the replay and 3 from its own messages. The banner of run n is at 3n + 1, so run 19
  // has it at 58.
  ASSERT_EQ(lines.size(), 20u * 3);
  EXPECT_EQ(lines[1], "*** System booted or Vantrel.exe restarted at run 0");
  EXPECT_EQ(lines[58], "*** System booted or Vantrel.exe restarted at run 19");
}

}  // namespace
