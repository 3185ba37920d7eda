// Descriptors the host's message loop waits for beside its windows and timers.
#pragma once

#include <cstddef>
#include <functional>

namespace host {

enum class FdWait { readable, writable };

/// A descriptor the loop watches, and what runs when it is ready.
struct FdWatch {
  int fd;
  FdWait what;
  std::function<void()> ready;
};

/// Runs `ready` from the message loop (never inside a window procedure) each time `fd` is ready
/// for `what`. A second watch of the same descriptor and direction replaces the first.
void watch_fd(int fd, FdWait what, std::function<void()> ready);
/// Ends both watches of `fd`. Safe to call from inside a handler.
void unwatch_fd(int fd);
/// How many watches there are (a descriptor watched both ways counts twice).
size_t fds_watched();

/// Waits at most `seconds` for a watched descriptor or for `also_fd` (the toolkit's own
/// connection, -1 for none) to become readable, or for a signal, then runs the handlers of the
/// watched descriptors that are ready. For the screens' wait.
void wait_for_fds(double seconds, int also_fd);

}  // namespace host
