// The settings_run fuzz target's drive, renewed for each input: after whatever a run left in
// it, it holds exactly what a simulated PC makes on a new drive.
#include "fuzz/fresh_drive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/sim/sim_pc.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

/// Every entry below `root`: its path, permissions, kind and size, one a line in name order.
std::string tree(const std::string& root) {
  std::string out;
  std::vector<std::string> lines;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    lstat(e.path().c_str(), &st);
    lines.push_back(e.path().string().substr(root.size()) + " " + std::to_string(st.st_mode) +
                    " " + std::to_string(S_ISREG(st.st_mode) ? st.st_size : 0));
  }
  std::sort(lines.begin(), lines.end());
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

TEST(FreshDrive, WhatARunLeftGoesAndWhatTheDiskMadeIsAsItMadeIt) {
  support::TempFolder folder;
  const std::string new_drive = folder / "new";
  { sim::SimPC made(new_drive, sim::Programs{}); }
  const fuzz::FreshDrive drive(folder / "c");
  const std::string fresh = tree(new_drive);
  ASSERT_EQ(tree(drive.path()), fresh);
  ASSERT_NE(fresh.find("/WINDOWS/WIN.COM"), std::string::npos);

  const std::string c = drive.path();
  const std::function<void()> runs_left[] = {
      [&] { fuzz::write_bytes(c + "/WINDOWS/VANTREL.LOG", "log"); },
      [&] {
        fs::create_directories(c + "/UP/SUB");
        fuzz::write_bytes(c + "/UP/SUB/F.TXT", "f");
      },
      [&] { fuzz::write_bytes(c + "/WINDOWS/WIN.COM", "not empty"); },
      [&] { chmod((c + "/WINDOWS/WIN.COM").c_str(), 0400); },
      [&] {
        fs::remove(c + "/WINDOWS/WIN.COM");
        fs::create_directory(c + "/WINDOWS/WIN.COM");
      },
      [&] { chmod((c + "/WINDOWS").c_str(), 0700); },
      [&] {
        fs::remove_all(c + "/WINDOWS");
        fuzz::write_bytes(c + "/WINDOWS", "a file in the folder's place");
      },
      [&] { fs::remove_all(c + "/WINDOWS"); },
  };
  for (size_t i = 0; i < std::size(runs_left); ++i) {
    runs_left[i]();
    drive.renew();
    EXPECT_EQ(tree(c), fresh) << "after run " << i;
  }
}

// The file put on a renewed drive is as the same bytes written on a drive renewed without it,
// whatever a run left under its name: the copy the monitor's rewrite left, other permissions,
// nothing, a folder, a link, a FIFO, a second name.
TEST(FreshDrive, TheFilePutOnARenewedDriveIsAsANewFile) {
  support::TempFolder folder;
  const fuzz::FreshDrive drive(folder / "c"), reference(folder / "ref");
  const std::string c = drive.path(), ini = c + "/WINDOWS/VANTREL.INI";
  const std::string outside = folder / "outside";
  const std::function<void()> runs_left[] = {
      [&] {},
      [&] { fuzz::write_bytes(ini, "[vantrel]\r\nUnreadmessages=0\r\n"); },
      [&] {
        fuzz::write_bytes(ini + ".new", "rewritten");
        fs::rename(ini + ".new", ini);
      },
      [&] { fs::remove(ini); },
      [&] { chmod(ini.c_str(), 0400); },
      [&] { chmod(ini.c_str(), 0755); },
      [&] {
        fs::remove(ini);
        fs::create_directories(ini + "/SUB");
      },
      [&] {
        fs::remove(ini);
        fuzz::write_bytes(outside, "outside");
        fs::create_symlink(outside, ini);
      },
      [&] {
        fs::remove(ini);
        mkfifo(ini.c_str(), 0644);
      },
      [&] { fs::create_hard_link(ini, c + "/WINDOWS/SECOND.INI"); },
  };
  const std::string bytes[] = {"", "[vantrel]\r\nComport=2\r\n", std::string(70000, 'x')};
  for (size_t i = 0; i < std::size(runs_left); ++i) {
    for (const std::string& b : bytes) {
      runs_left[i]();
      drive.renew_with("WINDOWS/VANTREL.INI", b);
      reference.renew();
      ASSERT_TRUE(fuzz::write_bytes(reference.path() + "/WINDOWS/VANTREL.INI", b));
      EXPECT_EQ(tree(c), tree(reference.path())) << "after run " << i;
      EXPECT_EQ(fuzz::file_bytes(ini), b) << "after run " << i;
    }
  }
  EXPECT_EQ(fuzz::file_bytes(outside), "outside");  // never written through the link
}

}  // namespace
