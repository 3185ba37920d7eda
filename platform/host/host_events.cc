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

bool still_watched(int fd, FdWait what) {
  for (const Watch& w : watches())
    if (w.fd == fd && w.what == what)
      return true;
  return false;
}

void run_ready(const std::vector<pollfd>& polled) {
  // A handler may end or add watches: each is looked up again before it runs.
  std::vector<Watch> due;
  for (size_t i = 0; i < watches().size() && i < polled.size(); ++i)
    if (polled[i].revents & (polled[i].events | POLLERR | POLLHUP | POLLNVAL))
      due.push_back(watches()[i]);
  for (Watch& w : due)
    if (still_watched(w.fd, w.what))
      w.ready();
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

bool fds_watched() {
  return !watches().empty();
}

void wait_for_fds(double seconds, int also_fd) {
  std::vector<pollfd> polled;
  for (const Watch& w : watches()) polled.push_back(pollfd{w.fd, poll_events(w.what), 0});
  if (also_fd >= 0)
    polled.push_back(pollfd{also_fd, POLLIN, 0});
  // An interruption (a signal) only makes the loop look again sooner.
  if (::poll(polled.data(), polled.size(), timeout_ms(seconds)) > 0)
    run_ready(polled);
}

}  // namespace host
