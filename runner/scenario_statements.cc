// The statement table of the scenario language: each statement's word, where it may stand, the
// reading of its words and what it does to the simulated PC.
#include "runner/scenario_statements.h"

#include "runner/scenario_parser.h"
#include "runner/scenario_follow.h"
#include "runner/trace_recorder.h"
#include "upsmon/follow_settings.h"

namespace runner {
namespace {

using Reader = bool (*)(Parser&, const Words&, Statement*);

// Folds only a to z, by subtracting 32 ('c' 99 becomes 'C' 67), so the result does not depend on
// the locale; other bytes must match exactly.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  // Equal lengths are settled first, since the loop indexes both views by the length of `a`.
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'a' && a[i] <= 'z' ? a[i] - 32 : a[i];
    char y = b[i] >= 'a' && b[i] <= 'z' ? b[i] - 32 : b[i];
    if (x != y)
      return false;
  }
  return true;
}

// The Gregorian rule: 2000 is a leap year through the 400 test, while 2100 would not be.
bool is_leap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must already be 1 to 12, as it indexes the table without a check. February 1996 gives
// 29, February 1997 gives 28.
int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

/// Reads "N<sep>N<sep>N" with the given digit counts into `out`; false when it is not that.
bool read_fields(std::string_view text, char sep, const int (&widths)[3], int* out) {
  // `pos` walks the text once. For "1996-02-29" with widths 4, 2, 2 it takes 0 to 4, steps over
  // the dash, takes 5 to 7, steps again and ends at 10, the size of the text.
  size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    // The increment inside the test steps over the separator; the size test before it keeps the
    // index inside the text.
    if (i > 0 && (pos >= text.size() || text[pos++] != sep))
      return false;
    // Widths are exact, so "1996-2-29" fails: its second field would be "2-". This test also stops
    // a short last field, which substr would silently cut.
    if (pos + widths[i] > text.size())
      return false;
    auto value = parse_count(text.substr(pos, widths[i]), 9999);
    if (!value)
      return false;
    // Fields are stored as they are read, so after a false return `out` may be partly filled.
    out[i] = static_cast<int>(*value);
    pos += widths[i];
  }
  // Anything left after the third field makes the whole text wrong.
  return pos == text.size();
}

/// Reads "WxH" with both parts in [min, max].
bool read_extent(std::string_view text, int64_t min, int64_t max, int* width, int* height) {
  size_t x = text.find('x');
  if (x == std::string_view::npos)
    return false;
  // The upper bound is left to parse_count, the lower one is tested below. Both outputs are
  // written only once both parts have passed, so a bad extent leaves them as they were.
  auto w = parse_count(text.substr(0, x), max);
  auto h = parse_count(text.substr(x + 1), max);
  if (!w || !h || *w < min || *h < min)
    return false;
  *width = static_cast<int>(*w);
  *height = static_cast<int>(*h);
  return true;
}

// ---- Reading the words ------------------------------------------------------------------------

bool read_clock(Parser& p, const Words& w, Statement* s) {
  // The count comes first because indexing Words does no bounds check; the readers below keep the
  // same order.
  if (!p.expect_count(w.count(), 2, "clock YYYY-MM-DD hh:mm:ss"))
    return false;
  // The six numbers lie in one array: year, month, day from 0 and hour, minute, second from 3. The
  // statement's apply passes them on in that order.
  int* c = s->clock;
  if (!read_fields(w[1].value, '-', {4, 2, 2}, c) ||
      !read_fields(w[2].value, ':', {2, 2, 2}, c + 3))
    return p.fail("expected: clock YYYY-MM-DD hh:mm:ss");
  // The order of the tests matters: the month is known to be 1 to 12 before days_in_month uses it
  // as an index. Hours, minutes and seconds need no lower bound, as they were read as counts.
  if (c[0] < 1980 || c[0] > 2099 || c[1] < 1 || c[1] > 12 || c[2] < 1 ||
      c[2] > days_in_month(c[0], c[1]) || c[3] > 23 || c[4] > 59 || c[5] > 59)
    return p.fail("no such date and time (years 1980 to 2099)");
  return true;
}

bool read_cwd(Parser& p, const Words& w, Statement* s) {
  return p.expect_count(w.count(), 1, "cwd PATH") && p.read_name(w[1], "path", &s->name);
}

// Only the key comes from the tokens. The value is cut from the raw line, so quotes and inner
// blanks reach the settings line just as they were written.
bool read_ini(Parser& p, const Words& w, Statement* s) {
  const size_t args = w.count();
  if (args < 1)
    return p.fail("expected: ini KEY VALUE...");
  // KEY=VALUE is taken as well as KEY VALUE: both say the same line.
  const Token& key = w[1];
  size_t eq = key.value.find('=');
  // Without an equals sign `eq` is npos and substr takes the whole word as the key.
  s->name = key.value.substr(0, eq);
  // A key is a plain word: quotes inside it (ini "Com"port=2) would make it another key.
  bool plain = w.raw.substr(key.column, key.value.size()) == key.value;
  // A leading equals sign gives an empty key and is refused here; brackets and semicolons are
  // refused too. The message shows the raw text two characters longer than the value, which makes
  // room for a pair of quotes.
  if (key.quoted || !plain || s->name.empty() || s->name.find_first_of("[];") != std::string::npos)
    return p.fail("bad key " + (plain
                                    ? key.value
                                    : std::string(w.raw.substr(key.column, key.value.size() + 2))));
  // Where the value starts in the raw line. In "ini Port=2" the key is at column 4 and the sign at
  // 4 within it, so the value starts at 9; in "ini Port 2" it is the second word's column, also 9.
  // With a key alone it starts where the comment does, which gives an empty value.
  size_t value_at = eq != std::string::npos ? key.column + eq + 1
                    : args >= 2             ? w[2].column
                                            : w.comment_at;
  // The cut ends at the comment, so the blanks in front of the comment are dropped as well.
  std::string_view value = w.raw.substr(value_at, w.comment_at - value_at);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  // The explicit length 2 is needed: the set begins with a NUL, and a view built from the bare
  // literal would be empty.
  if (value.find_first_of(std::string_view("\0\n", 2)) != std::string_view::npos)
    return p.fail("the value holds a byte a settings line cannot");
  s->text = value;
  return true;
}

bool read_port(Parser& p, const Words& w, Statement* s) {
  if (w.count() != 2)
    return p.fail("expected: port COMn absent|busy");
  const std::string& port = w[1].value;
  // The length test runs first, so that the prefix and `port[3]` exist. "com2" passes and gives
  // number 2.
  if (port.size() != 4 || !equals_ignoring_case(port.substr(0, 3), "COM") || port[3] < '1' ||
      port[3] > '4')
    return p.fail("bad port " + port + " (COM1 to COM4)");
  s->number = port[3] - '0';
  const std::string& state = w[2].value;
  if (state != "absent" && state != "busy")
    return p.fail("expected: port COMn absent|busy");
  // `on` means busy here; apply turns it back into Busy or Absent.
  s->on = state == "busy";
  return true;
}

/// timerfail N, killtimerfail N: the call that fails, counted from 1.
bool read_failing_call(Parser& p, const Words& w, Statement* s) {
  if (!p.expect_count(w.count(), 1, (std::string(w.name) + " N").c_str()))
    return false;
  auto n = parse_count(w[1].value, 1000000);
  if (!n || *n < 1)
    return p.fail("bad call number " + w[1].value);
  s->number = *n;
  return true;
}

bool read_placement(Parser& p, const Words& w, Statement* s) {
  // A quoted word is refused even when it spells get or set. Apply relies on this check: it takes
  // any text other than "get" as set.
  if (w.count() != 1 || w[1].quoted || (w[1].value != "get" && w[1].value != "set"))
    return p.fail("expected: placementfail get|set");
  s->text = w[1].value;
  return true;
}

bool read_program(Parser& p, const Words& w, Statement* s) {
  // The number used when `code=` is left out; a code given below replaces it.
  s->number = 33;
  const size_t args = w.count();
  if (args < 1 || args > 2)
    return p.fail("expected: program NAME [code=N]");
  if (!p.read_name(w[1], "program name", &s->name))
    return false;
  if (args == 2) {
    const std::string& code = w[2].value;
    // rfind with position 0 matches only at the start, so it is a prefix test; the count is then
    // read from the fifth character on.
    auto n = code.rfind("code=", 0) == 0 ? parse_count(code.substr(5), 65535) : std::nullopt;
    if (!n)
      return p.fail("bad code " + code + " (code=N, 0 to 65535)");
    s->number = *n;
  }
  return true;
}

bool read_exitwindows(Parser& p, const Words& w, Statement* s) {
  if (w.count() != 1 || (w[1].value != "ok" && w[1].value != "refused"))
    return p.fail("expected: exitwindows ok|refused");
  s->on = w[1].value == "ok";
  return true;
}

bool read_metrics(Parser& p, const Words& w, Statement* s) {
  // A reference, so the sizes are written into the metrics the parser holds. The statement then
  // gets a copy of the whole set, including the sizes that this line does not name.
  sim::Metrics& m = p.metrics();
  // The words may come in any order, and a metric named twice keeps its last value. Those before a
  // bad word have already been stored.
  for (size_t i = 1; i <= w.count(); ++i) {
    const std::string& word = w[i].value;
    size_t eq = word.find('=');
    std::string key = word.substr(0, eq);
    std::string value = eq == std::string::npos ? std::string() : word.substr(eq + 1);
    bool ok = eq != std::string::npos;
    if (ok && key == "font") {
      ok = read_extent(value, 1, 1000, &m.font_width, &m.font_height);
    } else if (ok && key == "screen") {
      ok = read_extent(value, 1, 10000, &m.screen_width, &m.screen_height);
    } else if (ok && (key == "caption" || key == "menu" || key == "frame")) {
      auto n = parse_count(value, 1000);
      ok = n.has_value();
      // Picks the field to write; it is assigned only when the count was good, so a bad value
      // leaves the old one.
      int& field = key == "caption" ? m.caption : key == "menu" ? m.menu : m.frame;
      if (ok)
        field = static_cast<int>(*n);
    } else {
      ok = false;
    }
    if (!ok)
      return p.fail("bad metric " + word + " (font=WxH caption=N menu=N screen=WxH frame=N)");
  }
  s->metrics = m;
  return true;
}

/// One option of a window: stays, survives, task=none|N, owner=ID, parent=ID, menu="item".
bool read_window_option(Parser& p, const std::string& word, sim::WindowSpec* w) {
  // Splits at the first equals sign: owner=main gives key "owner" and value "main". Later equals
  // signs stay in the value, which a menu item may need.
  size_t eq = word.find('=');
  std::string key = eq == std::string::npos ? word : word.substr(0, eq);
  std::string value = eq == std::string::npos ? std::string() : word.substr(eq + 1);
  if (word == "stays") {
    w->stays = true;
  } else if (word == "survives") {
    w->survives = true;
  } else if (word == "task=none") {
    // Must be matched before the general task= case, where "none" would be read as a number and
    // refused. Each of the two forms undoes the other, so the last one on the line counts.
    w->no_task = true;
    w->task = 0;
  } else if (key == "owner" || key == "parent") {
    // An owner or parent must have been declared on an earlier line, since the ids are gathered as
    // the lines are read.
    if (p.windows().count(value) == 0)
      return p.fail("unknown window id " + value);
    (key == "owner" ? w->owner : w->parent) = value;
  } else if (key == "menu" && eq != std::string::npos) {
    // Kept apart from the item's text, so that menu="" still means a window with a menu.
    w->has_menu = true;
    w->menu_first_item = value;
  } else if (key == "task" && eq != std::string::npos) {
    auto task = parse_count(value, 65535);
    if (!task)
      return p.fail("bad task " + value + " (0 to 65535, or none)");
    w->task = static_cast<int>(*task);
    w->no_task = false;
  } else {
    return p.fail("unknown window option " + word);
  }
  return true;
}

bool read_window(Parser& p, const Words& w, Statement* s) {
  if (w.count() < 2)
    return p.fail(
        "expected: window ID \"text\" [owner=ID] [parent=ID] [menu=\"item\"] [task=N|none] "
        "[stays] [survives]");
  const Token& id = w[1];
  // An id with an equals sign is most likely an option standing in the id's place, so it is
  // refused.
  if (id.quoted || id.value.find('=') != std::string::npos)
    return p.fail("bad window id " + id.value);
  // Destroying a window leaves its id in windows() and adds it to destroyed(). An id is therefore
  // taken only while it is in the first set and not in the second, and a destroyed one can be
  // declared again.
  if (p.windows().count(id.value) && !p.destroyed().count(id.value))
    return p.fail("window id " + id.value + " is taken");
  p.destroyed().erase(id.value);
  sim::WindowSpec& spec = s->window;
  spec.id = id.value;
  if (!p.read_text(w[2], &spec.text))
    return false;
  for (size_t i = 3; i <= w.count(); ++i) {
    if (!read_window_option(p, w[i].value, &spec))
      return false;
  }
  // Added only after the options are read, so an id seen for the first time cannot name itself as
  // owner or parent.
  p.windows().insert(spec.id);
  s->name = spec.id;
  return true;
}

/// file PATH "text", append PATH "text"
bool read_file_text(Parser& p, const Words& w, Statement* s) {
  return p.expect_count(w.count(), 2, "file|append PATH \"text\"") &&
         p.read_name(w[1], "path", &s->name) && p.read_text(w[2], &s->text);
}

/// dir PATH, delete PATH
bool read_path(Parser& p, const Words& w, Statement* s) {
  return p.expect_count(w.count(), 1, "dir|delete PATH") && p.read_name(w[1], "path", &s->name);
}

bool read_attrib(Parser& p, const Words& w, Statement* s) {
  if (!p.expect_count(w.count(), 2, "attrib PATH hidden|system|readonly|normal") ||
      !p.read_name(w[1], "path", &s->name))
    return false;
  s->text = w[2].value;
  if (s->text != "hidden" && s->text != "system" && s->text != "readonly" && s->text != "normal")
    return p.fail("unknown attribute " + s->text + " (hidden, system, readonly or normal)");
  return true;
}

/// disk full | disk free | disk room N
bool read_disk(Parser& p, const Words& w, Statement* s) {
  const size_t args = w.count();
  const std::string word = args >= 1 ? w[1].value : std::string();
  if (args == 1 && (word == "full" || word == "free")) {
    // Both words share one number with `disk room N`: 0 is no room, the same as `disk room 0`, and
    // -1 lies outside the range of N, so it cannot be mistaken for an amount.
    s->number = word == "full" ? 0 : -1;
    return true;
  }
  if (args != 2 || word != "room")
    return p.fail("expected: disk full|free, or disk room N");
  // The limit is the largest unsigned 32-bit value; the number is kept in a wider type, as -1 must
  // fit too.
  auto bytes = parse_count(w[2].value, 0xFFFFFFFFLL);
  if (!bytes)
    return p.fail("bad room " + w[2].value + " (0 to 4294967295 bytes)");
  s->number = *bytes;
  return true;
}

/// unreadable PATH, folder PATH
bool read_fault_path(Parser& p, const Words& w, Statement* s) {
  return p.expect_count(w.count(), 1, "unreadable|folder PATH") &&
         p.read_name(w[1], "path", &s->name);
}

/// cts on|off, mains on|off
bool read_on_off(Parser& p, const Words& w, Statement* s) {
  if (w.count() != 1 || (w[1].value != "on" && w[1].value != "off"))
    return p.fail("expected: " + std::string(w.name) + " on|off");
  s->on = w[1].value == "on";
  return true;
}

/// text ID "text", menu ID "item"
bool read_window_text(Parser& p, const Words& w, Statement* s) {
  return p.expect_count(w.count(), 2, "text|menu ID \"text\"") && p.known_window(w[1]) &&
         p.read_text(w[2], &s->text) && p.read_name(w[1], "id", &s->name);
}

bool read_destroy(Parser& p, const Words& w, Statement* s) {
  if (!p.expect_count(w.count(), 1, "destroy ID") || !p.known_window(w[1]) ||
      !p.read_name(w[1], "id", &s->name))
    return false;
  // Noted while reading, not when the action runs, so that a later line may declare the id again
  // or be checked against it.
  p.destroyed().insert(s->name);
  return true;
}

bool read_size(Parser& p, const Words& w, Statement* s) {
  if (!p.expect_count(w.count(), 2, "size PATH N") || !p.read_name(w[1], "path", &s->name))
    return false;
  auto size = parse_count(w[2].value, 0xFFFFFFFFLL);
  if (!size)
    return p.fail("bad size " + w[2].value + " (0 to 4294967295 bytes)");
  s->number = *size;
  return true;
}

bool read_endsession(Parser& p, const Words& w, Statement*) {
  return p.expect_count(w.count(), 0, "endsession");
}

/// follow UPS@HOST: the simulated PC follows that UPS as a secondary
bool read_follow(Parser& p, const Words& w, Statement* s) {
  if (!p.expect_count(w.count(), 1, "follow UPS@HOST"))
    return false;
  // Parsed only to check the word, with the same reader that the upsmon code supplies; the
  // settings are dropped and the statement keeps the text as written.
  upsmon::FollowSettings settings;
  std::string why;
  if (!upsmon::parse_monitor(w[1].value, &settings, &why))
    return p.fail("bad UPS " + w[1].value + " (UPS@HOST[:PORT])");
  s->name = w[1].value;
  return true;
}

/// ups STATUS, ups "OB LB", ups gone, ups back
bool read_ups(Parser& p, const Words& w, Statement* s) {
  if (w.count() != 1)
    return p.fail("expected: ups STATUS|\"STATUS WORDS\"|gone|back");
  // Only unquoted gone and back are commands; in quotes they are taken as status text.
  bool word = !w[1].quoted && (w[1].value == "gone" || w[1].value == "back");
  // `on` is whether the server answers. It is false for gone alone, so giving a status also brings
  // a silent server back.
  s->on = !(word && w[1].value == "gone");
  if (!word)
    s->text = w[1].value;
  return true;
}

// ---- What the user does: `user WHAT` --------------------------------------------------------

using UserAct = void (*)(sim::SimPC& pc, const Statement& s);

// One row per user action, used twice: read_user finds it by word, apply_user by verb. An action
// with arguments also needs its own branch in read_user.
struct UserStep {
  const char* word;
  Verb verb;
  UserAct act;  ///< null for `ok`, which can find nothing to answer
};

const UserStep kUserSteps[] = {
    {"close", Verb::UserClose, [](sim::SimPC& pc, const Statement&) { pc.user_close(); }},
    {"minimize", Verb::UserMinimize, [](sim::SimPC& pc, const Statement&) { pc.user_minimize(); }},
    {"restore", Verb::UserRestore, [](sim::SimPC& pc, const Statement&) { pc.user_restore(); }},
    {"maximize", Verb::UserMaximize, [](sim::SimPC& pc, const Statement&) { pc.user_maximize(); }},
    {"about", Verb::UserAbout, [](sim::SimPC& pc, const Statement&) { pc.user_about(); }},
    {"ok", Verb::UserOk, nullptr},
    {"resize", Verb::UserResize,
     [](sim::SimPC& pc, const Statement& s) {
       pc.user_resize(static_cast<int>(s.number), static_cast<int>(s.number2));
     }},
    {"scroll", Verb::UserScroll,
     [](sim::SimPC& pc, const Statement& s) { pc.user_scroll(static_cast<int>(s.number)); }},
};

// The counts here leave out the action word, so W and H are words 2 and 3.
bool read_user_resize(Parser& p, const Words& w, Statement* s) {
  if (!p.expect_count(w.count() - 1, 2, "user resize W H"))
    return false;
  auto width = parse_count(w[2].value, 32767);
  auto height = parse_count(w[3].value, 32767);
  if (!width || !height)
    return p.fail("bad size (0 to 32767)");
  s->number = *width;
  s->number2 = *height;
  return true;
}

bool read_user_scroll(Parser& p, const Words& w, Statement* s) {
  if (!p.expect_count(w.count() - 1, 1, "user scroll N"))
    return false;
  // A signed reading, unlike the sizes above, because the line count may be negative.
  auto n = parse_integer(w[2].value, -32768, 32767);
  if (!n)
    return p.fail("bad line count " + w[2].value + " (-32768 to 32767)");
  s->number = *n;
  return true;
}

bool read_user(Parser& p, const Words& w, Statement* s) {
  // With no word this is empty, matches no row and falls through to the error, so `count() - 1`
  // below is not reached with a count of 0.
  const std::string what = w.count() >= 1 ? w[1].value : std::string();
  for (const UserStep& step : kUserSteps) {
    if (what != step.word)
      continue;
    // Replaces the verb from the statement table, where the one `user` row carries UserClose for
    // all the actions.
    s->verb = step.verb;
    if (step.verb == Verb::UserResize)
      return read_user_resize(p, w, s);
    if (step.verb == Verb::UserScroll)
      return read_user_scroll(p, w, s);
    return p.expect_count(w.count() - 1, 0, "user close|minimize|restore|maximize|about|ok");
  }
  return p.fail("expected: user close|minimize|restore|maximize|about|ok|resize W H|scroll N");
}

// ---- What they do -----------------------------------------------------------------------------

bool apply_user(sim::SimPC& pc, TraceRecorder&, const Statement& s, std::string* error) {
  for (const UserStep& step : kUserSteps) {
    if (step.verb != s.verb)
      continue;
    // The null act marks `ok`, the one action whose result is checked: it fails with an error when
    // the PC had nothing to answer. The others count as done once called.
    if (step.act) {
      step.act(pc, s);
      return true;
    }
    if (pc.user_ok())
      return true;
    *error = "no box or dialog is up";
    return false;
  }
  return false;
}

using PC = sim::SimPC;
using Rec = TraceRecorder;
using S = Statement;
using E = std::string*;

// The columns follow StatementKind; the last two may be left out, which means applied in file
// order and the standard error text. The lambdas capture nothing, as they must to become plain
// function pointers. The `ini` row has no apply, so whoever runs a statement has to look at its
// set-up step before calling it.
const StatementKind kStatements[] = {
    // Set-up only.
    {"clock", Verb::Clock, Place::Setup, read_clock,
     [](PC& pc, Rec&, const S& s, E) {
       pc.set_clock(s.clock[0], s.clock[1], s.clock[2], s.clock[3], s.clock[4], s.clock[5]);
       return true;
     }},
    {"cwd", Verb::Cwd, Place::Setup, read_cwd,
     [](PC& pc, Rec&, const S& s, E) { return pc.set_cwd(s.name); }},
    {"ini", Verb::Ini, Place::Setup, read_ini, nullptr, SetupStep::IniLine},
    {"port", Verb::Port, Place::Setup, read_port,
     [](PC& pc, Rec&, const S& s, E) {
       pc.set_port(static_cast<int>(s.number),
                   s.on ? sim::PortAvailability::Busy : sim::PortAvailability::Absent);
       return true;
     }},
    {"timerfail", Verb::TimerFail, Place::Setup, read_failing_call,
     [](PC& pc, Rec&, const S& s, E) {
       pc.fail_set_timer(static_cast<int>(s.number));
       return true;
     }},
    {"killtimerfail", Verb::KillTimerFail, Place::Setup, read_failing_call,
     [](PC& pc, Rec&, const S& s, E) {
       pc.fail_kill_timer(static_cast<int>(s.number));
       return true;
     }},
    {"placementfail", Verb::PlacementFail, Place::Setup, read_placement,
     [](PC& pc, Rec&, const S& s, E) {
       pc.fail_placement(s.text == "get" ? sim::SimPC::PlacementCall::Get
                                         : sim::SimPC::PlacementCall::Set);
       return true;
     }},
    {"program", Verb::Program, Place::Setup, read_program,
     [](PC& pc, Rec&, const S& s, E) {
       pc.declare_program(s.name, static_cast<int>(s.number));
       return true;
     }},
    {"exitwindows", Verb::ExitWindows, Place::Setup, read_exitwindows,
     [](PC& pc, Rec&, const S& s, E) {
       pc.set_exit_windows_ok(s.on);
       return true;
     }},
    {"metrics", Verb::Metrics, Place::Setup, read_metrics,
     [](PC& pc, Rec&, const S& s, E) {
       pc.set_metrics(s.metrics);
       return true;
     }},
    // Set-up, or an action of the timeline.
    {"follow", Verb::Follow, Place::Setup, read_follow,
     [](PC&, Rec&, const S&, E) { return true; }},  // the run starts the follower
    {"window", Verb::Window, Place::Both, read_window,
     [](PC& pc, Rec&, const S& s, E error) { return pc.add_window(s.window, error); }},
    {"file", Verb::File, Place::Both, read_file_text,
     [](PC& pc, Rec&, const S& s, E) { return pc.write_file(s.name, s.text); }},
    {"dir", Verb::Dir, Place::Both, read_path,
     [](PC& pc, Rec&, const S& s, E) { return pc.make_dir(s.name); }},
    {"attrib", Verb::Attrib, Place::Both, read_attrib,
     [](PC& pc, Rec&, const S& s, E) { return pc.set_attrib(s.name, s.text); }},
    {"disk", Verb::Disk, Place::Both, read_disk,
     [](PC& pc, Rec&, const S& s, E) {
       pc.set_disk_room(s.number);
       return true;
     },
     SetupStep::AfterIni},
    {"unreadable", Verb::Unreadable, Place::Both, read_fault_path,
     [](PC& pc, Rec&, const S& s, E error) {
       // AfterIni lets this fault fall on the settings file itself, which does not exist until the
       // other set-up statements are done.
       if (pc.make_unopenable(s.name))
         return true;
       *error = "there is no file " + s.name;
       return false;
     },
     SetupStep::AfterIni},
    {"folder", Verb::Folder, Place::Both, read_fault_path,
     [](PC& pc, Rec&, const S& s, E) { return pc.replace_by_folder(s.name); }, SetupStep::AfterIni},
    {"outside", Verb::Outside, Place::Setup, read_path,
     [](PC& pc, Rec&, const S& s, E error) {
       if (pc.may_change_outside(s.name))
         return true;
       *error = s.name + " is a file";
       return false;
     }},
    // Actions of the timeline only.
    {"cts", Verb::Cts, Place::Timeline, read_on_off,
     [](PC& pc, Rec& recorder, const S& s, E) {
       pc.set_cts(s.on);
       // The level is read back from the PC after the change, so the trace gets what the PC
       // reports, not the word of the statement.
       recorder.note_cts(pc.now(), pc.cts());
       return true;
     }},
    {"mains", Verb::Mains, Place::Timeline, read_on_off,
     [](PC& pc, Rec& recorder, const S& s, E) {
       pc.set_mains(s.on);
       // A change of the mains is noted as the CTS level that results from it.
       recorder.note_cts(pc.now(), pc.cts());
       return true;
     }},
    {"ups", Verb::Ups, Place::Timeline, read_ups,
     [](PC& pc, Rec&, const S& s, E error) {
       // Looked up each time the action runs; null means there is no server whose answers could be
       // changed.
       FollowedServer* server = followed_server(pc);
       if (!server) {
         *error = "the PC follows no UPS (follow UPS@HOST in the set-up)";
         return false;
       }
       server->answers = s.on;
       // gone and back carry no text, so the status survives them: after "OB LB", gone and back,
       // the server answers "OB LB" again.
       if (!s.text.empty())
         server->status = s.text;
       return true;
     }},
    {"text", Verb::Text, Place::Timeline, read_window_text,
     [](PC& pc, Rec&, const S& s, E) { return pc.set_window_text(s.name, s.text); }},
    {"destroy", Verb::Destroy, Place::Timeline, read_destroy,
     [](PC& pc, Rec&, const S& s, E) { return pc.destroy_window(s.name); }},
    {"menu", Verb::Menu, Place::Timeline, read_window_text,
     [](PC& pc, Rec&, const S& s, E) { return pc.set_window_menu(s.name, s.text); }},
    {"append", Verb::Append, Place::Timeline, read_file_text,
     [](PC& pc, Rec&, const S& s, E) { return pc.append_file(s.name, s.text); }},
    {"delete", Verb::Delete, Place::Timeline, read_path,
     [](PC& pc, Rec&, const S& s, E) { return pc.delete_file(s.name); }, SetupStep::InOrder,
     "delete is an action: at TIME delete PATH"},
    {"size", Verb::Size, Place::Timeline, read_size,
     [](PC& pc, Rec&, const S& s, E) { return pc.set_size(s.name, s.number); }},
    {"user", Verb::UserClose, Place::Timeline, read_user, apply_user},
    {"endsession", Verb::EndSession, Place::Timeline, read_endsession,
     [](PC& pc, Rec&, const S&, E) {
       pc.user_endsession();
       return true;
     }},
};

}  // namespace

// The match is exact, case included. The pointer leads into the constant table, so it stays valid
// for the whole run and must not be freed.
const StatementKind* find_statement(std::string_view word) {
  for (const StatementKind& kind : kStatements) {
    if (word == kind.word)
      return &kind;
  }
  return nullptr;
}

}  // namespace runner
