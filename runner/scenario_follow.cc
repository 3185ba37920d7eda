// The simulated PC's follower: one poll every five seconds of virtual time.
#include "runner/scenario_follow.h"

#include <map>

#include "core/program.h"
#include "log/log_file.h"
#include "power/shutdown.h"

namespace runner {
namespace {

/// The runs that follow a UPS now, by their PC.
std::map<const sim::SimPC*, FollowedServer*>& servers() {
  static std::map<const sim::SimPC*, FollowedServer*> by_pc;
  return by_pc;
}

}  // namespace

FollowedServer* followed_server(sim::SimPC& pc) {
  auto found = servers().find(&pc);
  return found == servers().end() ? nullptr : found->second;
}

SimFollower::SimFollower(sim::SimPC& pc, TraceRecorder& recorder, std::string name)
    : pc_(pc), recorder_(recorder), name_(std::move(name)) {
  servers()[&pc_] = &server_;
}

SimFollower::~SimFollower() {
  servers().erase(&pc_);
}

void SimFollower::start() {
  pc_.at(pc_.now() + kPollMillis, [this] { poll(); });
}


void SimFollower::poll() {
  const MonitorState& s = state();
  if (s.main_window != nullptr)
    saw_monitor_ = true;
  // Nothing is left to follow for: the monitor has stopped, or the PC is off.
  if (!pc_.powered() || (saw_monitor_ && s.main_window == nullptr) || s.shutdown_stage >= 4)
    return;
  double now = static_cast<double>(pc_.now()) / 1000.0;
  if (server_.answers) {
    ups_.heard(upsmon::parse_status(server_.status), now);
    upsmon::log_contact_line(contact_.heard(name_));
  } else {
    upsmon::log_contact_line(contact_.lost(name_, "the server did not answer within 5 s"));
  }
  if (ups_.on_battery() != pc_.cts()) {
    pc_.set_cts(ups_.on_battery());
    recorder_.note_cts(pc_.now(), pc_.cts());
  }
  if (!critical_done_) {
    upsmon::Critical why = ups_.critical(now);
    if (why != upsmon::Critical::None) {
      critical_done_ = true;
      begin_critical_shutdown(upsmon::critical_message(why));
    }
  }
  pc_.at(pc_.now() + kPollMillis, [this] { poll(); });
}

}  // namespace runner
