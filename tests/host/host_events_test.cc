// The descriptors the host's message loop waits for.
#include "platform/host/host_events.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    // The watch ends before the descriptor closes: the next pipe may get the same number, and a
    // watch left behind would call a handler whose captured locals are gone.
    host::unwatch_fd(fds[0]);
    ::close(fds[0]);
    ::close(fds[1]);
  }
};

TEST(HostEvents, ReadyDescriptorRunsItsHandlerAndEndsTheWait) {
  Pipe p;
  int calls = 0;
  host::watch_fd(p.fds[0], host::FdWait::readable, [&] { ++calls; });
  host::wait_for_fds(0, -1);
  EXPECT_EQ(calls, 0) << "nothing to read yet";
  ASSERT_EQ(::write(p.fds[1], "x", 1), 1);
  auto start = std::chrono::steady_clock::now();
  // The byte is already in the pipe, so a wait allowed 30 must come back early; the bound of 10
  // seconds below tells that from waiting it out.
  host::wait_for_fds(30, -1);
  EXPECT_EQ(calls, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(HostEvents, HandlerMayEndItsOwnAndAnotherWatch) {
  // Taken before the pipes are watched, so the check at the end compares against whatever was
  // watched already, not against zero.
  size_t watched_before = host::fds_watched();
  Pipe a, b;
  int calls = 0;
  host::watch_fd(a.fds[0], host::FdWait::readable, [&] {
    ++calls;
    host::unwatch_fd(a.fds[0]);
    host::unwatch_fd(b.fds[0]);
  });
  host::watch_fd(b.fds[0], host::FdWait::readable, [&] { ++calls; });
  ASSERT_EQ(::write(a.fds[1], "x", 1), 1);
  ASSERT_EQ(::write(b.fds[1], "x", 1), 1);
  host::wait_for_fds(1, -1);
  EXPECT_EQ(calls, 1) << "a handler whose watch ended before its turn does not run";
  EXPECT_EQ(host::fds_watched(), watched_before);
}

TEST(HostEvents, SecondWatchReplacesTheFirst) {
  Pipe p;
  int first = 0, second = 0;
  host::watch_fd(p.fds[0], host::FdWait::readable, [&] { ++first; });
  host::watch_fd(p.fds[0], host::FdWait::readable, [&] { ++second; });
  ASSERT_EQ(::write(p.fds[1], "x", 1), 1);
  host::wait_for_fds(1, -1);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST(HostEvents, EveryReadyDescriptorIsServedInOneWait) {
  // More than the loop keeps at hand, so that the last are not left behind the first.
  constexpr int kPipes = 40;
  // Held by pointer because a copied Pipe would close the same two descriptors again when the
  // vector grows.
  std::vector<std::unique_ptr<Pipe>> pipes;
  std::vector<int> calls(kPipes, 0);
  for (int i = 0; i < kPipes; ++i) {
    pipes.push_back(std::make_unique<Pipe>());
    // The index is captured by value, as each handler must keep its own number after the loop
    // moves on.
    host::watch_fd(pipes.back()->fds[0], host::FdWait::readable, [&calls, i] { ++calls[i]; });
    ASSERT_EQ(::write(pipes.back()->fds[1], "x", 1), 1);
  }
  host::wait_for_fds(1, -1);
  EXPECT_EQ(calls, std::vector<int>(kPipes, 1));
}

TEST(HostEvents, HandlerMayAddAndReplaceWatchesWhileItRuns) {
  Pipe a, b;
  std::vector<std::unique_ptr<Pipe>> added;
  std::string ran;
  host::watch_fd(a.fds[0], host::FdWait::readable, [&] {
    // Enough new watches to move the others in memory while this one still runs.
    for (int i = 0; i < 64; ++i) {
      added.push_back(std::make_unique<Pipe>());
      host::watch_fd(added.back()->fds[0], host::FdWait::readable, [] {});
    }
    host::watch_fd(b.fds[0], host::FdWait::readable, [&] { ran += "new b;"; });
    // Uses a capture after the 64 additions, so the running handler must have survived them.
    ran += "a;";
  });
  host::watch_fd(b.fds[0], host::FdWait::readable, [&] { ran += "old b;"; });
  // Written in the opposite order to the watches: the expected "a;" first comes from the order of
  // watching, not of writing.
  ASSERT_EQ(::write(b.fds[1], "x", 1), 1);
  ASSERT_EQ(::write(a.fds[1], "x", 1), 1);
  host::wait_for_fds(1, -1);
  EXPECT_EQ(ran, "a;new b;") << "the handler a watch has when its turn comes is the one that runs";
}

}  // namespace
