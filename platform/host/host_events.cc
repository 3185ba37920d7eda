// The descriptors the message loop watches, and the one poll that waits for them.
#include "platform/host/host_events.h"

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/host/host_state.h"

namespace host {
namespace {

using Watch = FdWatch;

std::vector<Watch>& watches() {
  return state().session.watches;
}

short poll_events(FdWait what) {
  return what == FdWait::readable ? POLLIN : POLLOUT;
}

int timeout_ms(double seconds) {
  if (seconds <= 0)
    return 0;
  // Rounded up, so a wait for a timer never ends just before it is due.
  return static_cast<int>(std::min(std::ceil(seconds * 1000.0), 86400000.0));
}

/// The poll set of the last wait, kept so that a wait allocates nothing; refilled from the
/// watches each time, since a handler or a fresh session may have changed them.
std::vector<pollfd>& poll_set() {
  static std::vector<pollfd> polled;
  return polled;
}

void fill_poll_set(int also_fd) {
  std::vector<pollfd>& polled = poll_set();
  polled.clear();
  for (const Watch& w : watches()) polled.push_back(pollfd{w.fd, poll_events(w.what), 0});
  if (also_fd >= 0)
    polled.push_back(pollfd{also_fd, POLLIN, 0});
}

/// Where a handler that is due runs from: its own copy, since it may end or replace watches.
void run_watch(int fd, FdWait what) {
  for (const Watch& w : watches())
    if (w.fd == fd && w.what == what) {
      std::function<void()> ready = w.ready;
      ready();
      return;
    }
}

void run_ready(size_t count) {
  // Taken out of the poll set before any handler runs, since a handler may wait again; each
  // watch is looked up again before it runs, as an earlier handler may have ended it. Every
  // ready one runs, so that one that stays ready cannot keep those after it waiting.
  struct Due {
    int fd;
    FdWait what;
  };
  constexpr size_t kOnTheStack = 16;
  Due first[kOnTheStack];
  std::vector<Due> more;
  size_t n = 0;
  const std::vector<pollfd>& polled = poll_set();
  for (size_t i = 0; i < count && i < polled.size(); ++i) {
    if (!(polled[i].revents & (polled[i].events | POLLERR | POLLHUP | POLLNVAL)))
      continue;
    Due d{watches()[i].fd, watches()[i].what};
    if (n < kOnTheStack)
      first[n++] = d;
    else
      more.push_back(d);
  }
  for (size_t i = 0; i < n; ++i) run_watch(first[i].fd, first[i].what);
  for (const Due& d : more) run_watch(d.fd, d.what);
}

}  // namespace

void watch_fd(int fd, FdWait what, std::function<void()> ready) {
  for (Watch& w : watches())
    if (w.fd == fd && w.what == what) {
      w.ready = std::move(ready);
      return;
    }
  watches().push_back(Watch{fd, what, std::move(ready)});
}

void unwatch_fd(int fd) {
  auto& w = watches();
  w.erase(std::remove_if(w.begin(), w.end(), [fd](const Watch& x) { return x.fd == fd; }), w.end());
}

size_t fds_watched() {
  return watches().size();
}

void wait_for_fds(double seconds, int also_fd) {
  fill_poll_set(also_fd);
  std::vector<pollfd>& polled = poll_set();
  size_t watched = watches().size();
  // An interruption (a signal) only makes the loop look again sooner.
  if (::poll(polled.data(), polled.size(), timeout_ms(seconds)) > 0)
    run_ready(watched);
}

}  // namespace host
