// The monitor's start on a real file system: a folder of settings that cannot be had, the copies
// that killed rewrites of VANTREL.INI left, and a working directory that is not there.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/host_test_util.h"
#include "tests/host/x_server.h"

namespace {

namespace fs = std::filesystem;
using host_test::eventually;
using host_test::Process;
using host_test::read_file;

constexpr const char* kBanner = "*** System booted or Vantrel.exe restarted at ";

std::string canonical(const host_test::TempDir& dir) {
  return fs::canonical(dir.path()).string();
}

struct FolderCase {
  const char* what;
  /// The environment beside the missing ports; `root` is a fresh folder with a file "plain".
  std::vector<std::string> (*env)(const std::string& root);
  const char* said;  ///< the line on standard error, with ROOT for the folder
};

std::string with_root(std::string text, const std::string& root) {
  for (size_t at = text.find("ROOT"); at != std::string::npos; at = text.find("ROOT"))
    text.replace(at, 4, root);
  return text;
}

// No start folder stands in for the settings: the monitor would run with the built-in values
// (COM4, the UPS watch off) while seeming to watch the UPS. So it does not start, and says
// which folder it was asked for, where that came from and why it cannot be used. A plain file
// on the way makes the folder impossible for root too.
TEST(VantrelStart, ASettingsFolderThatCannotBeHadIsNamedAndNothingRuns) {
  const FolderCase cases[] = {
      {"VantrelWindirUnderAFile",
       [](const std::string& root) {
         return std::vector<std::string>{"HOME=" + root, "VANTREL_WINDIR=" + root + "/plain/vantrel"};
       },
       "cannot use the settings folder ROOT/plain/vantrel (from VANTREL_WINDIR): Not a directory; "
       "the monitor does not start without its settings"},
      {"ConfigFolderThatCannotBeMade",
       [](const std::string& root) {
         host_test::write_file(root + "/.config", "");  // a file where the folder should be
         return std::vector<std::string>{"HOME=" + root, "XDG_CONFIG_HOME="};
       },
       "cannot use the settings folder ROOT/.config/vantrel (from HOME): Not a directory; the "
       "monitor does not start without its settings"},
      {"HomeThatIsNotThere",
       [](const std::string& root) {
         return std::vector<std::string>{"HOME=" + root + "/gone", "XDG_CONFIG_HOME="};
       },
       "cannot use the settings folder ROOT/gone/.config/vantrel (from HOME): the home folder "
       "ROOT/gone is not there; the monitor does not start without its settings"},
      {"NoHomeAtAll",
       [](const std::string&) { return std::vector<std::string>{"HOME=", "XDG_CONFIG_HOME="}; },
       "no folder for the settings: neither VANTREL_WINDIR nor HOME is set; the monitor does not "
       "start without its settings"},
  };
  for (const FolderCase& c : cases) {
    host_test::TempDir dir;
    std::string root = canonical(dir);
    host_test::write_file(root + "/plain", "");
    std::vector<std::string> env = host_test::missing_ports();
    for (const std::string& e : c.env(root)) env.push_back(e);
    env.push_back("DISPLAY=");
    host_test::Run r = host_test::run({VANTREL_EXE, "--headless"}, env, root, 30);
    EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
    EXPECT_EQ(r.err, with_root(c.said, root) + "\n") << c.what;
    EXPECT_FALSE(fs::exists(root + "/VANTREL.LOG")) << c.what;
    EXPECT_FALSE(fs::exists(root + "/VANTREL.INI")) << c.what;
    EXPECT_FALSE(fs::exists(root + "/gone")) << c.what << ": a home is not made";
  }
}

// A rewrite killed between making its copy and renaming it leaves the copy; the next start
// removes those of this user, and nothing else: not a link of that name (nor what it points
// to), not a name that only looks alike, not the like copy of a file that is no profile file.
TEST(VantrelStart, CopiesLeftByKilledRewritesAreRemovedAtTheStart) {
  host_test::TempDir dir;
  std::string root = canonical(dir);
  std::string windows = root + "/settings";
  fs::create_directories(windows);
  const std::string ini = "[vantrel]\r\nComport=1\r\n";
  host_test::write_file(windows + "/VANTREL.INI", ini);
  const std::vector<std::string> stale = {"VANTREL.INI.new-Ab3dE6gH~", "vantrel.ini.new-00000000~"};
  const std::vector<std::string> kept = {"VANTREL.INI.new-Ab3dE6g~", "VANTREL.INI.new-Ab3dE6gH",
                                         "VANTREL.INI.new-Ab3d_6gH~", "VANTREL.INI.old",
                                         "notes.txt.new-Ab3dE6gH~"};
  for (const std::string& name : stale) host_test::write_file(windows + "/" + name, "[vantrel]\r\n");
  for (const std::string& name : kept) host_test::write_file(windows + "/" + name, "x");
  host_test::write_file(root + "/target", "keep");
  fs::create_symlink(root + "/target", windows + "/VANTREL.INI.new-LinkLink~");

  std::vector<std::string> env = host_test::missing_ports();
  env.push_back("HOME=" + root);
  env.push_back("VANTREL_WINDIR=" + windows);
  env.push_back("DISPLAY=");
  host_test::Run r = host_test::run({VANTREL_EXE, "--headless"}, env, root, 30);
  EXPECT_EQ(r.status, 1) << "COM1 is missing here: " << r.err;
  for (const std::string& name : stale) {
    EXPECT_FALSE(fs::exists(windows + "/" + name)) << name;
    EXPECT_NE(r.err.find("removed " + windows + "/" + name + ", the copy of a rewrite"),
              std::string::npos)
        << r.err;
  }
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(windows + "/" + name)) << name;
  EXPECT_TRUE(fs::is_symlink(windows + "/VANTREL.INI.new-LinkLink~"));
  EXPECT_EQ(read_file(root + "/target"), "keep");
  EXPECT_EQ(read_file(windows + "/VANTREL.INI").rfind("[vantrel]\r\n", 0), 0u);
}

// Directory= naming a folder that is not there leaves the monitor where it started, as on the
// PC; standard error says which folder was asked for, why not, and where the log goes instead.
TEST(VantrelStart, AMissingWorkingDirectoryIsSaidWithTheFolderUsedInstead) {
  host_test::TempDir dir;
  std::string root = canonical(dir);
  std::string windows = root + "/settings";
  std::string start = root + "/start";
  fs::create_directories(windows);
  fs::create_directories(start);
  host_test::write_file(windows + "/VANTREL.INI", "[vantrel]\r\nComport=1\r\nWindowsIO=1\r\n"
                                                  "Directory=" + root + "/missing\r\n");
  std::vector<std::string> env = host_test::missing_ports();
  env.push_back("HOME=" + root);
  env.push_back("VANTREL_WINDIR=" + windows);
  env.push_back("VANTREL_HOST_HOOK=" + root + "/hook");
  env.push_back("DISPLAY=");
  fs::create_directories(root + "/hook");
  Process p({MONITOR_ON_FAKE_PORT, "--headless"}, env, start);
  EXPECT_TRUE(eventually(
      [&] { return read_file(start + "/VANTREL.LOG").find(kBanner) != std::string::npos; }, 15))
      << p.err();
  p.signal(SIGTERM);
  EXPECT_EQ(p.wait(20), 0) << p.err();
  EXPECT_NE(p.err().find("cannot change to the folder " + root +
                         "/missing: No such file or directory; the current folder stays " + start +
                         "\n"),
            std::string::npos)
      << p.err();
  EXPECT_FALSE(fs::exists(root + "/missing"));
}

}  // namespace
