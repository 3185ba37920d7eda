// What `cmake --install` puts in place for the end of a shutdown, installed into a temporary
// folder (DESTDIR) under a prefix given at install time: the system-shutdown hook where systemd
// looks, naming the installed torvi, the window's and TLS's modules in the programs' private folder, and the
// example VANTREL.INI naming a shutdown program that the install really put in place and that
// runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/host/host_test_util.h"

namespace {

using host_test::read_file;

/// The hook's folder under DESTDIR for an install under `prefix`.
std::string hook_folder(const std::string& dest, const std::string& prefix) {
  std::string dir = VANTREL_HOOK_DIR;
  if (dir.empty())
    dir = prefix == "/usr/local" || prefix == "/usr" ? VANTREL_SYSTEM_HOOK_DIR
                                                     : "lib/systemd/system-shutdown";
  return dest + (dir[0] == '/' ? dir : prefix + "/" + dir);
}

host_test::Run install_into(const std::string& dest, const std::string& prefix) {
  // Installs from one build folder share its manifest and generated files: one at a time.
  return host_test::run({"/usr/bin/flock", std::string(VANTREL_BUILD_DIR) + "/install.lock",
                         VANTREL_CMAKE, "--install", VANTREL_BUILD_DIR, "--prefix", prefix},
                        {"DESTDIR=" + dest}, "", 120);
}

TEST(Install, TheHookAndTheExampleShutdownProgramAreInPlaceAndNameInstalledPrograms) {
  host_test::TempDir dest;
  const std::string prefix = "/opt/vantrel-install-test";
  host_test::Run install = install_into(dest.path(), prefix);
  ASSERT_EQ(install.status, 0) << install.out << install.err;

  std::string hook = hook_folder(dest.path(), prefix) + "/vantrel-torvi";
  ASSERT_EQ(::access(hook.c_str(), X_OK), 0) << install.out;
  std::string text = read_file(hook);
  EXPECT_EQ(text.rfind("#!/bin/sh\n", 0), 0u) << text;
  EXPECT_NE(text.find("\nexec \"" + prefix + "/bin/torvi\" --shutdown-hook \"$1\"\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(::access((dest.path() + prefix + "/bin/torvi").c_str(), X_OK), 0);
  // The window's and TLS's modules, where the installed vantrel looks for them from bin/:
  // libraries, not programs.
  for (const char* name : {"vantrel-x11.so", "vantrel-tls.so"}) {
    struct stat module {};
    ASSERT_EQ(::stat((dest.path() + prefix + "/lib/vantrel/" + name).c_str(), &module), 0)
        << name << install.out;
    EXPECT_EQ(module.st_mode & 07777, 0644u) << name;
  }
  if (std::string(VANTREL_HOOK_DIR).empty()) {
    // A prefix of its own keeps the hook to itself: the system's folder is not touched.
    EXPECT_FALSE(host_test::exists(dest.path() + VANTREL_SYSTEM_HOOK_DIR)) << install.out;
  }

  std::string ini = read_file(dest.path() + prefix + "/share/doc/vantrel/examples/VANTREL.INI");
  std::string program = prefix + "/sbin/vantrel-ups-shutdown";
  EXPECT_NE(ini.find("\nUPSProgram=" + program + "\n"), std::string::npos) << ini;
  std::string installed = dest.path() + program;
  ASSERT_EQ(::access(installed.c_str(), X_OK), 0) << install.out;
  // It needs nothing of the service's: no /run/vantrel, no settings, no terminal.
  host_test::Run run = host_test::run({installed}, {}, dest.path(), 30);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("vantrel-ups-shutdown: "), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");
}

TEST(Install, UnderTheSystemsPrefixTheHookGoesWhereSystemdShutdownLooks) {
  host_test::TempDir dest;  // DESTDIR: nothing of this machine's own is touched
  host_test::Run install = install_into(dest.path(), "/usr/local");
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  std::string hook = hook_folder(dest.path(), "/usr/local") + "/vantrel-torvi";
  EXPECT_EQ(::access(hook.c_str(), X_OK), 0) << install.out;
  EXPECT_NE(read_file(hook).find("exec \"/usr/local/bin/torvi\""), std::string::npos);
}

}  // namespace
