// The shared state before the monitor has started.
#include <gtest/gtest.h>

#include "core/program.h"

// begin_program has to come first, as the values checked are those it leaves in the shared state.
TEST(MonitorState, ProgramStartValues) {
  begin_program();
  const MonitorState& s = state();
  EXPECT_EQ(s.port_number, 3);
  // The standard I/O base of COM3, in step with the port number above.
  EXPECT_EQ(s.port_base, 0x3E8);
  EXPECT_EQ(s.comm_id, -1);
  EXPECT_EQ(s.shutdown_seconds, 300);
  EXPECT_EQ(s.first_sample, 1);
  EXPECT_EQ(s.upload_reported, 1);
  EXPECT_EQ(s.char_width, 8);
  EXPECT_EQ(s.line_height, 15);
  EXPECT_EQ(s.frame_height, 58);
  EXPECT_EQ(s.light_red, 0);
  EXPECT_EQ(s.startup_blink, 0);
  EXPECT_EQ(s.cycle_period, 0);
  EXPECT_EQ(s.work_directory[0], '\0');
  EXPECT_EQ(s.log_file.state, LogFile::State::None);
  EXPECT_EQ(s.main_window, nullptr);
  EXPECT_EQ(program().line.port_open, false);
}

// The field holds 131 characters and the closing zero, so 300 characters lose their last 169.
TEST(MonitorState, CopyTextCutsTo131Characters) {
  char field[kTextSize];
  std::string long_text(300, 'x');
  copy_text(field, long_text.c_str());
  EXPECT_EQ(std::string(field), std::string(131, 'x'));
}
