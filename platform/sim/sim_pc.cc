// The simulated PC's control side: set-up, the virtual clock, the action queue and the run.
#include "platform/sim/sim_pc.h"

#include <algorithm>
#include <stdexcept>

#include "platform/sim/sim_pc_impl.h"

namespace sim {
namespace {

// Every PC alive, the last made on top: the platform functions act on that one.
std::vector<SimPC*>& alive_pcs() {
  // Oldest first, so back() is the active PC. Being a function-local static, the list is built at
  // its first use.
  static std::vector<SimPC*> pcs;
  return pcs;
}

// Days from 1970-01-01 to a civil date, negative before it. Years are counted from March within
// 400-year eras of 146097 days. For 1994-01-03, y becomes 1993, era 4, yoe 393, doy 308 and doe
// 143848, which gives 8768.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // January and February belong to the year before, so the leap day comes last and needs no case
  // of its own.
  y -= m <= 2;
  // Division truncates toward zero; taking off 399 first rounds negative years down, which keeps
  // yoe within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

// Null when no PC is alive. The clock and trace functions below accept that, while current() and
// the device getters built on it throw.
SimPC::Impl* active() {
  auto& pcs = alive_pcs();
  return pcs.empty() ? nullptr : &pcs.back()->impl();
}

SimPC& current() {
  auto& pcs = alive_pcs();
  if (pcs.empty())
    throw std::logic_error("no simulated PC is alive");
  return *pcs.back();
}

// ---- The context the devices share ----------------------------------------------------------

Millis now_ms() {
  SimPC::Impl* pc = active();
  return pc ? pc->now : 0;
}

void trace(const std::string& text, bool detail) {
  if (SimPC::Impl* pc = active())
    pc->emit(text, detail);
}

bool tracing() {
  SimPC::Impl* pc = active();
  return pc && pc->tracing();
}

bool tracing_detail() {
  SimPC::Impl* pc = active();
  return pc && pc->tracing_detail();
}

bool dos_program_running() {
  SimPC::Impl* pc = active();
  return pc && pc->dos_running;
}

SimDisk& disk() {
  return *current().impl().disk;
}
SimSerial& serial() {
  return *current().impl().serial;
}

// Never returns to its caller: PowerLost unwinds the running program, or is caught in guarded()
// when none runs. The event goes out before the throw, so it precedes whatever the unwinding
// reports.
void power_off() {
  SimPC::Impl* pc = active();
  if (pc) {
    pc->emit("power off");
    pc->powered = false;
  }
  throw PowerLost{};
}

// ---- Clock and queue ------------------------------------------------------------------------

void SimPC::Impl::emit(const std::string& text, bool detail) {
  if (tracing())
    sink->event(now, text, detail);
}

// The key pairs the time with a running number, so actions due at the same time run in the order
// they were scheduled. A time already past is raised to now: at 500, an action asked for 200 is
// queued at 500.
void SimPC::Impl::schedule(Millis time, std::function<void()> action) {
  actions.emplace(std::make_pair(std::max(time, now), next_seq++), std::move(action));
}

bool SimPC::Impl::action_due() const {
  return !actions.empty() && actions.begin()->first.first <= now;
}

// The queue must not be empty. The action is moved out and erased before it is called, because it
// may schedule others or leave by an exception, and must not run twice.
void SimPC::Impl::run_first_action() {
  auto first = actions.begin();
  now = std::max(now, first->first.first);
  std::function<void()> action = std::move(first->second);
  actions.erase(first);
  action();
}

// Leaves the programs by way of RunEnded, which SimPC::run catches. The trace stays muted until
// run clears the flag.
void SimPC::Impl::end_run() {
  now = limit;
  muted = true;  // what the programs do while they are unwound is not part of the run
  throw RunEnded{};
}

// Runs an action outside any program: the supply switching off while nothing runs ends
// nothing but the power.
void SimPC::Impl::guarded(const std::function<void()>& action) {
  // Inside a program PowerLost has to pass through, since that is what unwinds the program;
  // catching it here would let the program run on without power.
  if (program_depth > 0) {
    action();
    return;
  }
  try {
    action();
  } catch (const PowerLost&) {
    end_windows();
  }
}

// ---- SimPC ----------------------------------------------------------------------------------

SimPC::SimPC(const std::string& disk_folder, const Programs& programs)
    : impl_(std::make_unique<Impl>(programs)) {
  // The PC is listed before its devices are made, so that a trace or clock call during their
  // construction finds this one.
  alive_pcs().push_back(this);
  windowing::activate(&impl_->core);
  set_clock(1994, 1, 3, 9, 5, 0);
  impl_->disk = std::make_unique<SimDisk>(disk_folder);
  impl_->disk->trace_writes_of(programs.log_name);
  impl_->serial = std::make_unique<SimSerial>();
  Impl* pc = impl_.get();
  // The supply coming back on boots the PC once the present action is done.
  impl_->serial->set_power_return_hook([pc] { pc->schedule(pc->now, [pc] { pc->boot(true); }); });
  // The disk has made C:\WINDOWS with WIN.COM in it.
  impl_->apply_start_cwd();
}

SimPC::~SimPC() {
  // The devices may still report while they go; they must find this PC.
  impl_->sink = nullptr;
  // Both devices go while this PC is still listed; with the sink cleared, what they report is
  // dropped.
  impl_->serial.reset();
  impl_->disk.reset();
  auto& pcs = alive_pcs();
  // Removed by value, since PCs need not end in the reverse order of their making. The newest one
  // left then gets its windowing core activated.
  pcs.erase(std::remove(pcs.begin(), pcs.end(), this), pcs.end());
  windowing::activate(pcs.empty() ? nullptr : &pcs.back()->impl().core);
  if (pcs.empty())
    res::install(nullptr);
}

void SimPC::set_trace(TraceSink* sink) {
  impl_->sink = sink;
}

void SimPC::set_clock(int year, int month, int day, int hour, int minute, int second) {
  // The day is held to 31 whatever the month, and a surplus runs on: 31 February 1994 counts as 3
  // March.
  month = std::clamp(month, 1, 12);
  day = std::clamp(day, 1, 31);
  int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  impl_->clock_epoch = days * 86400 + int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
}

// A refused path leaves the earlier start directory in place. The drive letter is optional, and a
// colon is accepted only right after it.
bool SimPC::set_cwd(const std::string& dos_path) {
  if (dos_path.empty() || dos_path.size() > 127)
    return false;
  size_t start = 0;
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    char drive = dos_path[0];
    if (!((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z')))
      return false;
    start = 2;
  }
  for (size_t i = start; i < dos_path.size(); ++i) {
    // Unsigned, so that characters from 0x80 up are not taken for control characters.
    unsigned char c = dos_path[i];
    if (c < 0x20 || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
        c == '>' || c == '|')
      return false;
  }
  impl_->start_cwd = dos_path;
  impl_->apply_start_cwd();
  return true;
}

void SimPC::set_metrics(const Metrics& m) {
  Metrics& own = impl_->screen.own_metrics();
  // The whole copy comes first, then each measure is brought into range. Font and screen sizes
  // stay at least 1, as the client area is divided into cells of the font's size; caption, menu
  // and frame may be 0.
  own = m;
  own.font_width = std::clamp(m.font_width, 1, 1000);
  own.font_height = std::clamp(m.font_height, 1, 1000);
  own.caption = std::clamp(m.caption, 0, 1000);
  own.menu = std::clamp(m.menu, 0, 1000);
  own.frame = std::clamp(m.frame, 0, 100);
  own.screen_width = std::clamp(m.screen_width, 1, 4096);
  own.screen_height = std::clamp(m.screen_height, 1, 4096);
}

// SimProgram::fails raises its counter before looking here, so 1 means the first call. Several
// numbers may be set; one whose call has already passed has no effect.
void SimPC::fail_set_timer(int n) {
  impl_->failing_set_timer_calls.insert(n);
}

void SimPC::fail_kill_timer(int n) {
  impl_->failing_kill_timer_calls.insert(n);
}

void SimPC::fail_placement(PlacementCall call) {
  (call == PlacementCall::Get ? impl_->fail_get_placement : impl_->fail_set_placement) = true;
}

void SimPC::declare_program(const std::string& name, int code) {
  // Names are kept in upper case, ASCII letters only; declaring a name again replaces its code.
  std::string key = name;
  for (char& c : key)
    if (c >= 'a' && c <= 'z')
      c -= 32;
  impl_->declared_programs[key] = code;
}

void SimPC::set_exit_windows_ok(bool ok) {
  impl_->exit_windows_ok = ok;
}

void SimPC::set_port(int com_number, PortAvailability availability) {
  impl_->serial->set_port(com_number, availability);
}

// ---- The disk -------------------------------------------------------------------------------

bool SimPC::write_file(const std::string& p, const std::string& b) {
  return impl_->disk->write_file(p, b);
}
bool SimPC::append_file(const std::string& p, const std::string& b) {
  return impl_->disk->append_file(p, b);
}
bool SimPC::may_change_outside(const std::string& p) {
  return impl_->disk->may_change_outside(p);
}

bool SimPC::make_dir(const std::string& p) {
  return impl_->disk->make_dir(p);
}
bool SimPC::set_attrib(const std::string& p, const std::string& a) {
  return impl_->disk->set_attrib(p, a);
}
bool SimPC::delete_file(const std::string& p) {
  return impl_->disk->delete_file(p);
}
bool SimPC::set_size(const std::string& p, int64_t size) {
  return impl_->disk->set_size(p, size);
}

bool SimPC::make_unopenable(const std::string& p) {
  return impl_->disk->make_unopenable(p);
}

bool SimPC::replace_by_folder(const std::string& p) {
  return impl_->disk->replace_by_folder(p);
}

void SimPC::set_disk_room(int64_t bytes) {
  impl_->disk->set_room(bytes < 0 ? std::nullopt : std::optional<int64_t>(bytes));
}
std::string SimPC::host_path(const std::string& p) const {
  return impl_->disk->host_path(p);
}

// ---- The UPS and the lines ------------------------------------------------------------------

void SimPC::set_cts(bool on) {
  // A line change can run from an action while a program waits, or with no program at all;
  // guarded() handles a power loss in either case.
  impl_->guarded([&] { impl_->serial->set_cts(on); });
}

void SimPC::set_mains(bool on) {
  impl_->guarded([&] { impl_->serial->set_mains(on); });
}

bool SimPC::rts() const {
  return impl_->serial->rts();
}
bool SimPC::dtr() const {
  return impl_->serial->dtr();
}
bool SimPC::cts() const {
  return impl_->serial->cts();
}
bool SimPC::powered() const {
  return impl_->powered;
}

// ---- Running --------------------------------------------------------------------------------

void SimPC::at(Millis time, std::function<void()> action) {
  impl_->schedule(time, std::move(action));
}

void SimPC::start_windows() {
  // Only queues the boot; nothing starts until run() takes the action.
  Impl* pc = impl_.get();
  pc->schedule(pc->now, [pc] { pc->boot(true); });
}

void SimPC::start_torvi(const std::string& args) {
  Impl* pc = impl_.get();
  // The arguments are captured by copy, because the action runs after this call has returned.
  pc->schedule(pc->now, [pc, args] {
    const char* name = pc->programs.torvi_name != nullptr ? pc->programs.torvi_name : "";
    NextProgram torvi{NextProgram::Dos, name, args, false};
    pc->run_session(torvi);
  });
}

Millis SimPC::run(Millis end) {
  Impl& pc = *impl_;
  pc.limit = end >= 0 ? end : kDayMillis;
  try {
    // Actions due exactly at the limit still run; later ones stay queued for another run. With
    // run(1000), an action at 1000 runs and one at 1001 waits.
    while (!pc.actions.empty() && pc.actions.begin()->first.first <= pc.limit) {
      auto first = pc.actions.begin();
      // A program waiting inside an earlier action may have moved the clock past this one's time;
      // it never goes back.
      pc.now = std::max(pc.now, first->first.first);
      std::function<void()> action = std::move(first->second);
      pc.actions.erase(first);
      pc.core.program_waited();
      pc.guarded(action);
    }
    // With an end given, the clock reaches it even if the queue ran dry earlier; otherwise it
    // stays where the last action left it.
    if (end >= 0)
      pc.now = std::max(pc.now, end);
  } catch (const RunEnded&) {
  }
  pc.muted = false;
  return pc.now;
}

Millis SimPC::now() const {
  return impl_->now;
}

// Empty until the main window is made. Trailing blanks are cut, but a blank row stays as an empty
// string, so row positions hold.
std::vector<std::string> SimPC::screen() const {
  std::vector<std::string> rows;
  if (!impl_->core.main_window_made())
    return rows;
  const std::vector<std::string> cells = impl_->screen.rows();
  rows.reserve(cells.size());
  for (const std::string& row : cells) {
    size_t end = row.find_last_not_of(' ');
    rows.push_back(end == std::string::npos ? std::string() : row.substr(0, end + 1));
  }
  return rows;
}

}  // namespace sim
