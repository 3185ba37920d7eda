// TORVI on the Linux host: the MCR values on the mapped device's lines, its texts, and WIN.COM
// found in the current directory, along PATH, or not at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "dospower/torvi.h"
#include "platform/host/host_serial.h"
#include "tests/host/host_serial_fake.h"
#include "tests/host/host_test_util.h"

namespace {

using host_test::FakeSerialSystem;

struct LineCase {
  const char* name;
  std::vector<std::string> args;
  const char* device;  // the device the port word selects (COM3 when none matches)
  const char* banner;
};

class TorviLinesTest : public ::testing::TestWithParam<LineCase> {
 protected:
  void SetUp() override { host::use_serial_system(&sys_); }
  void TearDown() override { host::use_serial_system(nullptr); }
  FakeSerialSystem sys_;
};

// Without OFF: RTS up (the light red), DTR down, the banner on standard output, status 0.
TEST_P(TorviLinesTest, WithoutOffRaisesRtsOnly) {
  const LineCase& c = GetParam();
  sys_.environment["VANTREL_COM2"] = "/dev/ttyUSB7";
  sys_.devices["/dev/ttyUSB7"];
  std::vector<std::string> words = {"torvi"};
  words.insert(words.end(), c.args.begin(), c.args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  for (auto& [path, device] : sys_.devices) device.lines = TIOCM_DTR;

  ::testing::internal::CaptureStdout();
  int status = torvi_main(static_cast<int>(words.size()), argv.data());
  std::string out = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, std::string("torvi.c version 1.0 Com Port Address: ") + c.banner + "\n");
  for (auto& [path, device] : sys_.devices) {
    int expected = path == c.device ? TIOCM_RTS : TIOCM_DTR;
    EXPECT_EQ(device.lines, expected) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Words, TorviLinesTest,
                         ::testing::Values(LineCase{"NoArguments", {}, "/dev/ttyS2", "03e8"},
                                           LineCase{"Com1On", {"COM1", "ON"}, "/dev/ttyS0", "03f8"},
                                           LineCase{"MappedCom2", {"com2"}, "/dev/ttyUSB7", "02f8"},
                                           LineCase{"SingleOff", {"OFF"}, "/dev/ttyS2", "03e8"},
                                           LineCase{
                                               "Com4Of", {"COM4", "OF"}, "/dev/ttyS3", "02e8"}),
                         [](const auto& info) { return std::string(info.param.name); });

/// Whether WIN.COM would be found from this process: in its working directory or along PATH.
bool win_com_reachable() {
  if (access("WIN.COM", X_OK) == 0)
    return true;
  const char* path = getenv("PATH");
  std::string list = path ? path : "";
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos)
      end = list.size();
    std::string dir = list.substr(start, end - start);
    if (access(((dir.empty() ? "." : dir) + "/WIN.COM").c_str(), X_OK) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

#ifdef TORVI_EXE
// The whole off mode takes its fourteen seconds; the four runs go side by side. Every COMn
// points at a missing path, so no device of this machine is touched.
TEST(TorviHost, OffModeRestartsWindowsFromTheCurrentDirectoryOrPath) {
  host_test::TempDir here, elsewhere, on_path;
  host_test::write_recorder(here / "WIN.COM", here / "ran");
  host_test::write_recorder(on_path / "WIN.COM", on_path / "ran");
  std::vector<std::string> env = host_test::missing_ports();
  std::vector<std::string> path_env = env;
  path_env.push_back("PATH=" + on_path.path() + ":/usr/bin:/bin");
  std::vector<std::string> bare_env = env;
  bare_env.push_back("PATH=/nonexistent-vantrel");

  std::vector<std::string> argv = {TORVI_EXE, "COM2", "OFF"};
  auto in_directory =
      std::async(std::launch::async, [&] { return host_test::run(argv, env, here.path(), 40); });
  auto along_path = std::async(
      std::launch::async, [&] { return host_test::run(argv, path_env, elsewhere.path(), 40); });
  auto missing = std::async(std::launch::async,
                            [&] { return host_test::run(argv, bare_env, elsewhere.path(), 40); });

  // Meanwhile the same in this process over the recording line layer, where WIN.COM is found
  // nowhere: the MCR values, and the texts exactly.
  ASSERT_FALSE(win_com_reachable()) << "a WIN.COM in the working directory or along PATH";
  FakeSerialSystem sys;
  sys.environment["VANTREL_COM2"] = "/dev/ttyUSB3";
  sys.devices["/dev/ttyUSB3"];
  host::use_serial_system(&sys);
  std::string word0 = "torvi", word1 = "COM2", word2 = "OFF";
  char* words[] = {word0.data(), word1.data(), word2.data(), nullptr};
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  int status = torvi_main(3, words);
  std::string out = ::testing::internal::GetCapturedStdout();
  std::string err = ::testing::internal::GetCapturedStderr();
  host::use_serial_system(nullptr);

  host_test::Run runs[] = {in_directory.get(), along_path.get(), missing.get()};

  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "torvi.c version 1.0 Com Port Address: 02f8\n");
  std::string expected_err = "Power has failed - shutting system off in 10 seconds\n";
  for (int k = 10; k >= 1; --k) expected_err += "\r" + std::to_string(k) + "  ";
  expected_err += "\nPower was restored - restarting Windows\n";
  expected_err += "Power failed and failed to restart Windows\n";
  EXPECT_EQ(err, expected_err);
  std::vector<std::string> line_calls;
  for (const std::string& call : sys.calls) {
    if (call.rfind("ioctl TIOCMBI", 0) == 0)
      line_calls.push_back(call);
  }
  EXPECT_EQ(line_calls,
            (std::vector<std::string>{"ioctl TIOCMBIS DTR|RTS", "ioctl TIOCMBIC DTR|RTS"}));
  EXPECT_EQ(sys.devices["/dev/ttyUSB3"].lines, 0);

  // The device's own complaint (it is missing) may come between the texts; their order holds.
  std::vector<std::string> texts = {"Power has failed - shutting system off in 10 seconds\n"};
  for (int k = 10; k >= 1; --k) texts.push_back("\r" + std::to_string(k) + "  ");
  texts.push_back("\nPower was restored - restarting Windows\n");
  for (const host_test::Run& run : runs) {
    EXPECT_EQ(run.out, "torvi.c version 1.0 Com Port Address: 02f8\n");
    size_t at = 0;
    for (const std::string& text : texts) {
      size_t found = run.err.find(text, at);
      ASSERT_NE(found, std::string::npos) << text << " in " << run.err;
      at = found + text.size();
    }
  }
  EXPECT_EQ(runs[0].status, 0);
  EXPECT_TRUE(host_test::exists(here / "ran"));
  EXPECT_EQ(runs[1].status, 0);
  EXPECT_TRUE(host_test::exists(on_path / "ran"));
  EXPECT_EQ(runs[2].status, 0);
  std::string failed = "Power failed and failed to restart Windows\n";
  ASSERT_GE(runs[2].err.size(), failed.size());
  EXPECT_EQ(runs[2].err.substr(runs[2].err.size() - failed.size()), failed);
  EXPECT_EQ(runs[0].err.find(failed), std::string::npos);
}
#endif

}  // namespace
