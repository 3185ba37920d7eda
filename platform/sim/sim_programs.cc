// Programs on the simulated PC: booting Windows, leaving it for DOS, the DOS program services,
// ShellExecute and the end of a Windows session.
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "platform/common/command_words.h"
#include "platform/dos.h"
#include "platform/sim/sim_pc_impl.h"
#include "platform/win.h"

namespace sim {
namespace {

// Runs the simulated PC's programs one after another: run_session keeps calling run_windows or
// run_dos, and each returns the program to run next. A program ends by returning or by an
// exception that exit, ExitWindowsExec, user_endsession or execlp_overlay throws, and the run
// method below it on the stack turns that into the next step. The flags program_depth, dos_running
// and windows_up tell the services which of the two run methods is active, so they have to match
// the stack.
constexpr const char* kWindowsDirectory = "C:\\WINDOWS";

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z')
      c -= 32;
  return text;
}

// Cuts after the last backslash, colon or slash and upper-cases the rest, so "c:\bin\win.com"
// gives "WIN.COM"; a path that ends in a separator gives an empty name.
std::string file_part(const std::string& path) {
  size_t cut = path.find_last_of("\\:/");
  return upper(cut == std::string::npos ? path : path.substr(cut + 1));
}

std::string text_or_empty(const char* text) {
  return text ? text : "";
}

// Civil date from days since 1970-01-01.
void civil_from_days(int64_t z, int* year, int* month, int* day) {
  // Moves day 0 to 0000-03-01, so a counted year ends with February and its leap day comes last.
  // For 1970-01-01, z becomes 719468: era 4, doe 135080, yoe 369, doy 306 and mp 10, hence day 1,
  // month 1 and year 369 + 1600 + 1.
  z += 719468;
  // The negative branch makes the division round down, which keeps doe within 0 to 146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (*month <= 2));
}

bool leap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

}  // namespace

// ---- Booting and the programs' sequence -----------------------------------------------------

void SimPC::Impl::boot(bool power_on) {
  // A boot from inside a running program would nest a second session in the first.
  if (program_depth > 0)
    return;  // running already
  if (power_on) {
    if (!powered)
      serial->reset();  // the UARTs come up cleared after a power cut
    powered = true;
    const std::string& cwd = start_cwd;
    // Clearing bit 0x20 upper-cases the letter: 'c' becomes 'C', which is drive 2.
    if (cwd.size() >= 2 && cwd[1] == ':')
      dos::setdisk((cwd[0] & ~0x20) - 'A');
    dos::chdir(cwd.c_str());
  }
  run_session(NextProgram{NextProgram::Windows, "", "", false});
}

void SimPC::Impl::apply_start_cwd() {
  const std::string& cwd = start_cwd;
  if (cwd.size() >= 2 && cwd[1] == ':')
    dos::setdisk((cwd[0] & ~0x20) - 'A');
  dos::chdir(cwd.c_str());
}

void SimPC::Impl::run_session(NextProgram next) {
  try {
    while (next.kind != NextProgram::None) {
      if (next.kind == NextProgram::Windows)
        next = run_windows();
      else
        next = run_dos(next);
    }
  } catch (const PowerLost&) {
    // By now the unwinding has run the Running destructors, so the program's task is already
    // ended. The session stops here, and it takes another boot to start a new one.
    end_windows();
  }
}

NextProgram SimPC::Impl::run_windows() {
  if (!programs.vantrel)
    return {};
  windows_up = true;
  program_task = next_task++;
  res::install(programs.vantrel_resources);
  // Stands outside the try, so the handlers below finish before its destructor ends the program's
  // task. It also cleans up when PowerLost passes through to run_session.
  struct Running {
    Impl* pc;
    explicit Running(Impl* p) : pc(p) { ++pc->program_depth; }
    ~Running() {
      --pc->program_depth;
      pc->end_windows_program();
    }
  } running(this);
  try {
    command_line[0] = '\0';
    int status = programs.vantrel(program_instance, 0, command_line, SW_SHOWNORMAL);
    emit("exit " + std::to_string(status));
  } catch (const ProgramExit& e) {
    emit("exit " + std::to_string(e.status));
  } catch (const LeaveWindows& e) {
    end_windows();
    // The final true makes run_dos hand back Windows once the DOS program is over.
    return NextProgram{NextProgram::Dos, e.path, e.args, true};
  } catch (const SessionEnded&) {
    end_windows();
  } catch (const TaskEnded&) {
  }
  // After a plain exit or TaskEnded windows_up stays set, since only the program has ended.
  return {};
}

NextProgram SimPC::Impl::run_dos(const NextProgram& program) {
  struct Running {
    Impl* pc;
    explicit Running(Impl* p) : pc(p) {
      ++pc->program_depth;
      pc->dos_running = true;
    }
    ~Running() {
      --pc->program_depth;
      pc->dos_running = false;
    }
  } running(this);
  NextProgram after;
  if (program.from_windows)
    after.kind = NextProgram::Windows;  // Windows comes back after it
  bool is_torvi =
      programs.torvi_name != nullptr && file_part(program.path) == upper(programs.torvi_name);
  bool on_disk = file_exists(program.path);
  // Started from Windows, the program must be on the disk; started otherwise, it runs even without
  // its file.
  if (is_torvi && programs.torvi && (on_disk || !program.from_windows)) {
    std::vector<std::string> words = command_words::split(program.args.c_str());
    words.insert(words.begin(), program.path);
    // The pointers refer to the strings in words, which must therefore not change from here on.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    try {
      int status = programs.torvi(static_cast<int>(words.size()), argv.data());
      emit("exit " + std::to_string(status));
    } catch (const ProgramExit& e) {
      emit("exit " + std::to_string(e.status));
    } catch (const ExecProgram& e) {
      // An overlay replaces its caller for good, so the value in after is dropped: Windows then
      // returns only by way of WIN.COM.
      if (e.windows)
        return NextProgram{NextProgram::Windows, "", "", false};
      return NextProgram{NextProgram::Dos, e.path, "", false};
    }
  } else if (on_disk) {
    // A program the PC cannot run as such: it runs and ends at once.
    emit("exit 0");
  } else {
    emit("stdout " + quoted("Bad command or file name\r\n"));
  }
  return after;
}

void SimPC::Impl::end_windows_program() {
  core.end_program(program_task);
  program_task = 0;
}

void SimPC::Impl::end_windows() {
  core.end_all();
  windows_up = false;
}

// Asks for read-only, hidden and system files as well, but not for directories. An empty path
// counts as missing.
bool SimPC::Impl::file_exists(const std::string& dos_path) {
  if (dos_path.empty())
    return false;
  dos::ffblk block;
  if (dos::findfirst(dos_path.c_str(), &block,
                     dos::FA_RDONLY | dos::FA_HIDDEN | dos::FA_SYSTEM | dos::FA_ARCH) != 0)
    return false;
  while (dos::findnext(&block) == 0) {
  }
  return true;
}

// ---- Leaving Windows ------------------------------------------------------------------------

void SimPC::user_endsession() {
  Impl& pc = *impl_;
  Window* main = pc.core.main_window();
  // Past this check run_windows is on the stack, so its handler will catch the SessionEnded thrown
  // below.
  if (!main || pc.program_depth == 0 || pc.dos_running)
    return;
  HWND hwnd = main->handle;
  bool agreed = pc.core.send(hwnd, WM_QUERYENDSESSION, 0, 0) != 0;
  pc.emit(agreed ? "endsession ok" : "endsession refused");
  // The window may have been destroyed while it handled the query, hence the handle is looked up
  // again.
  if (pc.core.window(hwnd))
    pc.core.send(hwnd, WM_ENDSESSION, agreed ? TRUE : FALSE, 0);
  if (agreed)
    throw SessionEnded{};
}

}  // namespace sim

using sim::SimPC;

// Starts nothing: it looks the result up in declared_programs and traces the call. An undeclared
// program gives 2.
HINSTANCE ShellExecute(HWND, const char*, const char* file, const char* params,
                       const char* directory, int) {
  SimPC::Impl* pc = sim::active();
  if (!pc)
    return 2;
  std::string name = sim::text_or_empty(file);
  int code = 2;
  // The full path is tried before the bare file name, so an entry with a path wins. Both are
  // upper-cased, and keys must be too in order to match.
  auto found = pc->declared_programs.find(sim::upper(name));
  if (found == pc->declared_programs.end())
    found = pc->declared_programs.find(sim::file_part(name));
  if (found != pc->declared_programs.end())
    code = found->second;
  code = code < 0 ? 0 : (code > 0xFFFF ? 0xFFFF : code);
  if (pc->tracing())
    pc->emit("shell " + sim::quoted(name) + " " + sim::quoted(sim::text_or_empty(params)) + " " +
             sim::quoted(sim::text_or_empty(directory)) + " " + std::to_string(code));
  return static_cast<HINSTANCE>(code);
}

// On success this does not return: LeaveWindows unwinds the Windows program into run_windows,
// which starts the DOS program. Whether that program exists is found out only in run_dos.
BOOL ExitWindowsExec(const char* program, const char* params) {
  SimPC::Impl* pc = sim::active();
  // During unwinding it refuses, because a second exception escaping a destructor would terminate
  // the process.
  if (!pc || !pc->windows_up || pc->dos_running || std::uncaught_exceptions() > 0)
    return FALSE;
  std::string path = sim::text_or_empty(program);
  std::string args = sim::text_or_empty(params);
  HWND main = pc->core.main_handle();
  bool agreed = true;
  if (main)
    agreed = pc->core.send(main, WM_QUERYENDSESSION, 0, 0) != 0;
  // With no main window nobody can object, and exit_windows_ok alone decides.
  bool ok = agreed && pc->exit_windows_ok;
  if (pc->tracing())
    pc->emit("exitwindows " + sim::quoted(path) + " " + sim::quoted(args) +
             (ok ? " ok" : " refused"));
  if (pc->core.window(main))
    pc->core.send(main, WM_ENDSESSION, ok ? TRUE : FALSE, 0);
  if (!ok)
    return FALSE;
  throw sim::LeaveWindows{{}, path, args};
}

// ---- DOS program services -------------------------------------------------------------------

namespace dos {

void write_stdout(const char* text) {
  if (sim::tracing())
    sim::trace("stdout " + sim::quoted(sim::text_or_empty(text)));
}

void write_stderr(const char* text) {
  if (sim::tracing())
    sim::trace("stderr " + sim::quoted(sim::text_or_empty(text)));
}

void sleep(unsigned seconds) {
  SimPC::Impl* pc = sim::active();
  if (!pc || std::uncaught_exceptions() > 0)
    return;
  sim::Millis target = pc->now + static_cast<sim::Millis>(seconds) * 1000;
  // Runs what falls due during the sleep, the target moment included: from 5000, two seconds cover
  // an action at 7000. The first entry is read afresh each time because an action may change the
  // queue.
  while (!pc->actions.empty() && pc->actions.begin()->first.first <= target) {
    if (pc->actions.begin()->first.first > pc->limit)
      pc->end_run();
    pc->run_first_action();
  }
  if (target > pc->limit)
    pc->end_run();
  pc->now = target;
}

// Tries the name as given, then, if it has no drive or directory, in the Windows directory. It
// returns, with -1, only on failure.
int execlp_overlay(const char* program) {
  SimPC::Impl* pc = sim::active();
  if (!pc || !program || !pc->dos_running)
    return -1;
  std::string name = program;
  std::vector<std::string> candidates{name};
  if (name.find_first_of("\\:") == std::string::npos)
    candidates.push_back(std::string(sim::kWindowsDirectory) + "\\" + name);
  for (const std::string& path : candidates) {
    if (!pc->file_exists(path))
      continue;
    pc->emit("exec " + sim::quoted(name) + " ok");
    throw sim::ExecProgram{{}, path, sim::file_part(path) == "WIN.COM"};
  }
  pc->emit("exec " + sim::quoted(name) + " missing");
  return -1;
}

void exit(int status) {
  throw sim::ProgramExit{{}, status};
}

time_t time() {
  SimPC::Impl* pc = sim::active();
  if (!pc)
    return 0;
  return pc->clock_epoch + pc->now / 1000;
}

tm localtime(time_t t) {
  // No time zone: the PC's clock is its local time.
  tm out;
  // Rounds down before 1970 too: t = -1 gives day -1 and 86399 seconds, which is 23:59:59.
  int64_t days = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
  int64_t rest = t - days * 86400;
  out.tm_hour = static_cast<int>(rest / 3600);
  out.tm_min = static_cast<int>(rest / 60 % 60);
  out.tm_sec = static_cast<int>(rest % 60);
  int year, month, day;
  sim::civil_from_days(days, &year, &month, &day);
  out.tm_year = year - 1900;
  out.tm_mon = month - 1;
  out.tm_mday = day;
  // Adding 11 keeps the sum positive for negative days: day 0 gives 4, and day -1 gives 10 % 7 =
  // 3, a Wednesday.
  out.tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  static const int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  out.tm_yday = before[month - 1] + day - 1 + (month > 2 && sim::leap(year) ? 1 : 0);
  return out;
}

}  // namespace dos
