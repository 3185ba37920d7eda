// A UPS that the simulated PC follows over the network, as a secondary: the scenario sets what
// its server says (`ups OB`, `ups gone`), and the follower reads it every poll of virtual time
// as the Linux host's follower does, giving it to the power watch as the port's CTS and
// beginning the shutdown at once when the UPS is critical.
#pragma once

#include <string>

#include "platform/sim/sim_pc.h"
#include "runner/trace_recorder.h"
#include "upsmon/followed_ups.h"

namespace runner {

/// The server's side of the followed UPS in one run.
struct FollowedServer {
  std::string status = "OL";  ///< its ups.status
  bool answers = true;        ///< false: it does not answer (gone from the network)
};

/// The followed UPS's server in `pc`'s run, or null when the run follows none.
FollowedServer* followed_server(sim::SimPC& pc);

/// Follows for one run, from start() until the monitor has stopped or the PC is off.
class SimFollower {
 public:
  /// `name`: UPS@HOST as the scenario gives it.
  SimFollower(sim::SimPC& pc, TraceRecorder& recorder, std::string name);
  ~SimFollower();
  SimFollower(const SimFollower&) = delete;
  SimFollower& operator=(const SimFollower&) = delete;

  static constexpr sim::Millis kPollMillis = 5000;   ///< PollSeconds=5
  static constexpr int kDeadSeconds = 15;            ///< DeadSeconds=15

  void start();

 private:
  void poll();

  sim::SimPC& pc_;
  TraceRecorder& recorder_;
  std::string name_;
  FollowedServer server_;
  upsmon::FollowedUps ups_{kDeadSeconds};
  upsmon::Contact contact_;
  bool critical_done_ = false;
  bool saw_monitor_ = false;
};

}  // namespace runner
