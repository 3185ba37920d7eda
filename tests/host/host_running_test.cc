// One monitor per settings folder: the lock beside VANTREL.INI, the address a running monitor
// answers at, and what a start makes of a listener that another user planted there.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/host/host_running.h"
#include "tests/host/host_test_util.h"
#include "tests/host/planted_listener.h"

namespace {

namespace fs = std::filesystem;
using host::LockResult;
using host_test::Planted;
using host_test::PlantedListener;
using host_test::Process;
using host_test::TempDir;

/// Sets an environment variable for one scope (unset when `value` is null).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name))
      old_ = old, had_ = true;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

template <class Ready>
bool eventually(Ready ready) {
  for (int i = 0; i < 200 && !ready(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  return ready();
}

TEST(SettingsLock, OneHolderAtATimeAndTheLockEndsWithItsProcess) {
  TempDir dir;
  std::string lock = host::settings_lock_path(dir.path());
  EXPECT_EQ(lock, dir.path() + "/VANTREL.LCK");
  Process holder = Process::fork_running([&] {
    std::string why;
    if (host::hold_settings_lock(lock, &why) != LockResult::Held)
      return 1;
    ::pause();
    return 0;
  });
  ASSERT_TRUE(eventually([&] { return host::lock_holder(lock).has_value(); }));

  std::string why;
  EXPECT_EQ(host::hold_settings_lock(lock, &why), LockResult::Taken) << why;
  struct stat st {};
  ASSERT_EQ(::stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // nobody else can open it to hold it

  holder.end();  // killed: no stale lock is left behind
  EXPECT_EQ(host::hold_settings_lock(lock, &why), LockResult::Held) << why;
  EXPECT_EQ(host::lock_holder(lock), static_cast<long>(::getpid()));
}

// A lock that another user could hold for good is not one to wait on, nor a link to follow.
TEST(SettingsLock, AFileThatIsNotTheUsersOwnIsNotUsed) {
  struct Case {
    const char* what;
    void (*plant)(const std::string& lock, const std::string& dir);
    bool needs_root;
  };
  const Case cases[] = {
      {"a folder that does not exist", [](const std::string&, const std::string& dir) {
         fs::remove_all(dir);
       }, false},
      {"a symbolic link", [](const std::string& lock, const std::string& dir) {
         fs::create_symlink(dir + "/elsewhere", lock);
       }, false},
      {"a folder in its place", [](const std::string& lock, const std::string&) {
         fs::create_directory(lock);
       }, false},
      {"a file of another user", [](const std::string& lock, const std::string&) {
         host_test::write_file(lock, "");
         ::chmod(lock.c_str(), 0666);
         (void)!::chown(lock.c_str(), host_test::kNobody, host_test::kNobody);
       }, true},
  };
  for (const Case& c : cases) {
    if (c.needs_root && ::getuid() != 0)
      continue;
    TempDir root;
    std::string dir = root / "windows";
    fs::create_directories(dir);
    std::string lock = host::settings_lock_path(dir);
    c.plant(lock, dir);
    std::string why;
    EXPECT_EQ(host::hold_settings_lock(lock, &why), LockResult::Unusable) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
    EXPECT_FALSE(host_test::exists(dir + "/elsewhere")) << c.what;
  }
}

TEST(RunningAddress, AFolderOfTheUsersOwnInTheRuntimeFolderElseTheAbstractName) {
  TempDir runtime;  // made with mode 0700 by this user
  std::string open_folder = runtime / "open";
  fs::create_directory(open_folder);
  ::chmod(open_folder.c_str(), 0755);
  std::string long_folder = runtime / std::string(100, 'r');
  fs::create_directory(long_folder);
  ::chmod(long_folder.c_str(), 0700);
  struct Case {
    const char* what;
    const char* runtime;
    bool private_socket;
  };
  const Case cases[] = {
      {"unset", nullptr, false},
      {"empty", "", false},
      {"relative", "run/user", false},
      {"missing", "/nonexistent/run/user/0", false},
      {"open to others", open_folder.c_str(), false},
      {"too long for a socket's path", long_folder.c_str(), false},
      {"the user's own private folder", runtime.path().c_str(), true},
  };
  TempDir settings;
  for (const Case& c : cases) {
    ScopedEnv env("XDG_RUNTIME_DIR", c.runtime);
    std::string address = host::running_address(settings.path());
    if (c.private_socket) {
      EXPECT_EQ(address.rfind(runtime.path() + "/vantrel-", 0), 0u) << c.what << ": " << address;
    } else {
      EXPECT_EQ(address.rfind("@vantrel-" + std::to_string(::getuid()) + "-", 0), 0u)
          << c.what << ": " << address;
    }
  }
  // Two spellings of one folder are one monitor; another folder is another.
  ScopedEnv env("XDG_RUNTIME_DIR", nullptr);
  EXPECT_EQ(host::running_address(settings.path()), host::running_address(settings / "."));
  EXPECT_NE(host::running_address(settings.path()), host::running_address(runtime.path()));
}

// The running monitor's side and the asking side, as two starts of one user meet them.
TEST(RunningAddress, TheHolderAnswersAndTakesThePlaceOfAStaleSocket) {
  TempDir runtime;
  ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().c_str());
  TempDir settings;
  std::string address = host::running_address(settings.path());
  int stale = host::listen_as_running(address);
  ASSERT_GE(stale, 0);
  ::close(stale);  // as a killed monitor leaves it: the file stays
  ASSERT_TRUE(host_test::exists(address));
  EXPECT_FALSE(host::ask_running_to_show(address));

  int fd = host::listen_as_running(address);
  ASSERT_GE(fd, 0);
  bool taken = false;
  std::thread answer([&] {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) == 1)
      taken = host::take_show_request(fd);
  });
  EXPECT_TRUE(host::ask_running_to_show(address));
  answer.join();
  EXPECT_TRUE(taken);
  ::close(fd);
}

// Another user took the abstract name first: asking it must neither count as an answer nor
// keep the start waiting.
TEST(RunningAddress, AListenerOfAnotherUserIsNeitherBelievedNorWaitedFor) {
  if (::getuid() != 0)
    GTEST_SKIP() << "planting a listener of another user needs root";
  ScopedEnv env("XDG_RUNTIME_DIR", nullptr);
  for (Planted how : {Planted::Answers, Planted::NeverTakes}) {
    TempDir settings;
    std::string address = host::running_address(settings.path());
    ASSERT_EQ(address[0], '@');
    PlantedListener planted(address.substr(1), how);
    ASSERT_TRUE(planted.up());
    auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(host::ask_running_to_show(address));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
    // The monitor that holds the lock cannot answer there, and says so at its start.
    EXPECT_LT(host::listen_as_running(address), 0);
  }
}

}  // namespace
