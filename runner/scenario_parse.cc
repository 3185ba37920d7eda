// Reads a scenario file into statements, checking all of it before anything runs.
#include <cstdio>
#include <set>
#include <string_view>

#include "runner/scenario.h"
#include "runner/scenario_lex.h"

namespace runner {
namespace {

using Tokens = std::vector<Token>;

constexpr size_t kMostErrors = 20;

bool equals_ignoring_case(std::string_view a, std::string_view b) {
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

bool is_leap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

/// Reads "N<sep>N<sep>N" with the given digit counts into `out`; false when it is not that.
bool read_fields(std::string_view text, char sep, const int (&widths)[3], int* out) {
  size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && (pos >= text.size() || text[pos++] != sep))
      return false;
    if (pos + widths[i] > text.size())
      return false;
    auto value = parse_count(text.substr(pos, widths[i]), 9999);
    if (!value)
      return false;
    out[i] = static_cast<int>(*value);
    pos += widths[i];
  }
  return pos == text.size();
}

/// Reads "WxH" with both parts in [min, max].
bool read_extent(std::string_view text, int64_t min, int64_t max, int* width, int* height) {
  size_t x = text.find('x');
  if (x == std::string_view::npos)
    return false;
  auto w = parse_count(text.substr(0, x), max);
  auto h = parse_count(text.substr(x + 1), max);
  if (!w || !h || *w < min || *h < min)
    return false;
  *width = static_cast<int>(*w);
  *height = static_cast<int>(*h);
  return true;
}

class Parser {
 public:
  Parser(const std::string& file_name, std::vector<std::string>* errors)
      : file_name_(file_name), errors_(errors) {}

  void read_line(int number, std::string_view raw);
  Scenario finish(int last_line);

 private:
  bool fail(const std::string& message);
  void read_statement(const Tokens& tokens, std::string_view raw, size_t comment_at);
  bool read_start(const Tokens& tokens);
  bool read_action(const Tokens& tokens, size_t first, bool timeline, std::string_view raw,
                   size_t comment_at, Statement* s);
  bool read_setup_only(const Tokens& tokens, size_t first, std::string_view raw, size_t comment_at,
                       Statement* s);
  bool read_disk(const Tokens& tokens, size_t first, Statement* s);
  bool read_window(const Tokens& tokens, size_t first, Statement* s);
  bool read_metrics(const Tokens& tokens, size_t first, Statement* s);
  bool read_clock(const Tokens& tokens, size_t first, Statement* s);
  bool read_user(const Tokens& tokens, size_t first, Statement* s);
  bool expect_words(const Tokens& tokens, size_t first, size_t count, const char* form);
  bool read_name(const Token& token, const char* what, std::string* out);
  bool read_text(const Token& token, std::string* out);
  bool known_window(const Token& token);

  std::string file_name_;
  std::vector<std::string>* errors_;
  int line_ = 0;
  Scenario scenario_;
  bool started_ = false;
  int end_line_ = 0;
  std::set<std::string> windows_;    ///< ids declared on earlier lines
  std::set<std::string> destroyed_;  ///< ids that a `destroy` on an earlier line frees again
  sim::Metrics metrics_;
};

/// A message fit for a terminal: the words it quotes from the scenario may hold any bytes and be
/// of any length.
std::string printable(const std::string& message) {
  constexpr size_t kLongest = 160;
  std::string out;
  for (unsigned char c : message) {
    if (out.size() >= kLongest) {
      out += "...";
      break;
    }
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

bool Parser::fail(const std::string& message) {
  errors_->push_back(file_name_ + ":" + std::to_string(line_) + ": " + printable(message));
  return false;
}

bool Parser::expect_words(const Tokens& tokens, size_t first, size_t count, const char* form) {
  if (tokens.size() - first == count)
    return true;
  return fail(std::string("expected: ") + form);
}

bool Parser::read_name(const Token& token, const char* what, std::string* out) {
  if (token.value.empty())
    return fail(std::string("empty ") + what);
  *out = token.value;
  return true;
}

bool Parser::read_text(const Token& token, std::string* out) {
  if (!token.quoted)
    return fail("expected a text in double quotes, found " + token.value);
  *out = token.value;
  return true;
}

bool Parser::known_window(const Token& token) {
  if (token.quoted || windows_.count(token.value) == 0)
    return fail("unknown window id " + token.value);
  return true;
}

void Parser::read_line(int number, std::string_view raw) {
  line_ = number;
  if (!raw.empty() && raw.back() == '\r')
    raw.remove_suffix(1);
  Tokens tokens;
  std::string error;
  size_t comment_at = 0;
  if (!split_line(raw, &tokens, &error, &comment_at)) {
    fail(error);
    return;
  }
  if (tokens.empty())
    return;
  if (end_line_ != 0) {
    fail("statement after end (line " + std::to_string(end_line_) + ")");
    return;
  }
  read_statement(tokens, raw, comment_at);
}

void Parser::read_statement(const Tokens& tokens, std::string_view raw, size_t comment_at) {
  const std::string& verb = tokens[0].quoted ? std::string() : tokens[0].value;
  if (verb == "start") {
    read_start(tokens);
    return;
  }
  if (verb == "end") {
    if (!started_) {
      fail("end before start");
      return;
    }
    if (!expect_words(tokens, 1, 1, "end TIME"))
      return;
    auto time = parse_time(tokens[1].value);
    if (!time) {
      fail("bad time " + tokens[1].value);
      return;
    }
    scenario_.end = *time;
    end_line_ = line_;
    return;
  }
  Statement s;
  s.line = line_;
  if (verb == "at") {
    if (!started_) {
      fail("at before start");
      return;
    }
    if (tokens.size() < 3) {
      fail("expected: at TIME ACTION");
      return;
    }
    auto time = parse_time(tokens[1].value);
    if (!time) {
      fail("bad time " + tokens[1].value);
      return;
    }
    s.time = *time;
    if (read_action(tokens, 2, true, raw, comment_at, &s))
      scenario_.timeline.push_back(s);
    return;
  }
  if (started_) {
    static const char* const setup_words[] = {
        "clock",         "cwd",           "ini",     "file",        "dir",     "attrib",
        "port",          "window",        "program", "exitwindows", "metrics", "timerfail",
        "killtimerfail", "placementfail", "disk",    "unreadable",  "folder"};
    for (const char* word : setup_words) {
      if (verb == word) {
        fail("set-up statement " + verb + " after start (use: at TIME ...)");
        return;
      }
    }
    fail("unknown statement " + tokens[0].value);
    return;
  }
  if (read_action(tokens, 0, false, raw, comment_at, &s))
    scenario_.setup.push_back(s);
}

bool Parser::read_start(const Tokens& tokens) {
  if (started_)
    return fail("second start");
  started_ = true;
  scenario_.start_line = line_;
  if (tokens.size() == 1)
    return true;
  if (tokens[1].quoted || tokens[1].value != "torvi" || tokens.size() > 3)
    return fail("expected: start, or start torvi \"ARGS\"");
  scenario_.start_torvi = true;
  return tokens.size() == 2 || read_text(tokens[2], &scenario_.torvi_args);
}

bool Parser::read_action(const Tokens& tokens, size_t first, bool timeline, std::string_view raw,
                         size_t comment_at, Statement* s) {
  const Token& head = tokens[first];
  const std::string verb = head.quoted ? std::string() : head.value;
  size_t args = tokens.size() - first - 1;
  if (verb == "window")
    return read_window(tokens, first, s);
  if (verb == "file" || verb == "append") {
    if (verb == "append" && !timeline)
      return fail("append is an action: at TIME append ...");
    s->verb = verb == "file" ? Verb::File : Verb::Append;
    return expect_words(tokens, first + 1, 2, "file|append PATH \"text\"") &&
           read_name(tokens[first + 1], "path", &s->name) && read_text(tokens[first + 2], &s->text);
  }
  if (verb == "dir" || verb == "delete") {
    if (verb == "delete" && !timeline)
      return fail("delete is an action: at TIME delete PATH");
    s->verb = verb == "dir" ? Verb::Dir : Verb::Delete;
    return expect_words(tokens, first + 1, 1, "dir|delete PATH") &&
           read_name(tokens[first + 1], "path", &s->name);
  }
  if (verb == "attrib") {
    s->verb = Verb::Attrib;
    if (!expect_words(tokens, first + 1, 2, "attrib PATH hidden|system|readonly|normal") ||
        !read_name(tokens[first + 1], "path", &s->name))
      return false;
    s->text = tokens[first + 2].value;
    if (s->text != "hidden" && s->text != "system" && s->text != "readonly" && s->text != "normal")
      return fail("unknown attribute " + s->text + " (hidden, system, readonly or normal)");
    return true;
  }
  if (verb == "disk")
    return read_disk(tokens, first, s);
  if (verb == "unreadable" || verb == "folder") {
    s->verb = verb == "unreadable" ? Verb::Unreadable : Verb::Folder;
    return expect_words(tokens, first + 1, 1, "unreadable|folder PATH") &&
           read_name(tokens[first + 1], "path", &s->name);
  }
  if (!timeline)
    return read_setup_only(tokens, first, raw, comment_at, s);
  if (verb == "cts" || verb == "mains") {
    s->verb = verb == "cts" ? Verb::Cts : Verb::Mains;
    if (args != 1 || (tokens[first + 1].value != "on" && tokens[first + 1].value != "off"))
      return fail("expected: " + verb + " on|off");
    s->on = tokens[first + 1].value == "on";
    return true;
  }
  if (verb == "text" || verb == "menu") {
    s->verb = verb == "text" ? Verb::Text : Verb::Menu;
    return expect_words(tokens, first + 1, 2, "text|menu ID \"text\"") &&
           known_window(tokens[first + 1]) && read_text(tokens[first + 2], &s->text) &&
           read_name(tokens[first + 1], "id", &s->name);
  }
  if (verb == "destroy") {
    s->verb = Verb::Destroy;
    if (!expect_words(tokens, first + 1, 1, "destroy ID") || !known_window(tokens[first + 1]) ||
        !read_name(tokens[first + 1], "id", &s->name))
      return false;
    destroyed_.insert(s->name);
    return true;
  }
  if (verb == "size") {
    s->verb = Verb::Size;
    if (!expect_words(tokens, first + 1, 2, "size PATH N") ||
        !read_name(tokens[first + 1], "path", &s->name))
      return false;
    auto size = parse_count(tokens[first + 2].value, 0xFFFFFFFFLL);
    if (!size)
      return fail("bad size " + tokens[first + 2].value + " (0 to 4294967295 bytes)");
    s->number = *size;
    return true;
  }
  if (verb == "user")
    return read_user(tokens, first, s);
  if (verb == "endsession") {
    s->verb = Verb::EndSession;
    return expect_words(tokens, first + 1, 0, "endsession");
  }
  if (verb == "clock" || verb == "cwd" || verb == "ini" || verb == "port" || verb == "timerfail" ||
      verb == "killtimerfail" || verb == "placementfail" || verb == "program" ||
      verb == "exitwindows" || verb == "metrics")
    return fail(verb + " is a set-up statement: it belongs before start");
  return fail("unknown action " + head.value);
}

bool Parser::read_setup_only(const Tokens& tokens, size_t first, std::string_view raw,
                             size_t comment_at, Statement* s) {
  const Token& head = tokens[first];
  const std::string verb = head.quoted ? std::string() : head.value;
  size_t args = tokens.size() - first - 1;
  if (verb == "clock")
    return read_clock(tokens, first, s);
  if (verb == "cwd") {
    s->verb = Verb::Cwd;
    return expect_words(tokens, first + 1, 1, "cwd PATH") &&
           read_name(tokens[first + 1], "path", &s->name);
  }
  if (verb == "ini") {
    s->verb = Verb::Ini;
    if (args < 1)
      return fail("expected: ini KEY VALUE...");
    // KEY=VALUE is taken as well as KEY VALUE: both say the same line.
    const Token& key = tokens[first + 1];
    size_t eq = key.value.find('=');
    s->name = key.value.substr(0, eq);
    // A key is a plain word: quotes inside it (ini "Com"port=2) would make it another key.
    bool plain = raw.substr(key.column, key.value.size()) == key.value;
    if (key.quoted || !plain || s->name.empty() ||
        s->name.find_first_of("[];") != std::string::npos)
      return fail("bad key " +
                  (plain ? key.value : std::string(raw.substr(key.column, key.value.size() + 2))));
    size_t value_at = eq != std::string::npos ? key.column + eq + 1
                      : args >= 2             ? tokens[first + 2].column
                                              : comment_at;
    std::string_view value = raw.substr(value_at, comment_at - value_at);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (value.find_first_of(std::string_view("\0\n", 2)) != std::string_view::npos)
      return fail("the value holds a byte a settings line cannot");
    s->text = value;
    return true;
  }
  if (verb == "port") {
    s->verb = Verb::Port;
    if (args != 2)
      return fail("expected: port COMn absent|busy");
    const std::string& port = tokens[first + 1].value;
    if (port.size() != 4 || !equals_ignoring_case(port.substr(0, 3), "COM") || port[3] < '1' ||
        port[3] > '4')
      return fail("bad port " + port + " (COM1 to COM4)");
    s->number = port[3] - '0';
    const std::string& state = tokens[first + 2].value;
    if (state != "absent" && state != "busy")
      return fail("expected: port COMn absent|busy");
    s->on = state == "busy";
    return true;
  }
  if (verb == "timerfail" || verb == "killtimerfail") {
    s->verb = verb == "timerfail" ? Verb::TimerFail : Verb::KillTimerFail;
    if (!expect_words(tokens, first + 1, 1,
                      verb == "timerfail" ? "timerfail N" : "killtimerfail N"))
      return false;
    auto n = parse_count(tokens[first + 1].value, 1000000);
    if (!n || *n < 1)
      return fail("bad call number " + tokens[first + 1].value);
    s->number = *n;
    return true;
  }
  if (verb == "placementfail") {
    s->verb = Verb::PlacementFail;
    if (args != 1 || tokens[first + 1].quoted ||
        (tokens[first + 1].value != "get" && tokens[first + 1].value != "set"))
      return fail("expected: placementfail get|set");
    s->text = tokens[first + 1].value;
    return true;
  }
  if (verb == "program") {
    s->verb = Verb::Program;
    s->number = 33;
    if (args < 1 || args > 2)
      return fail("expected: program NAME [code=N]");
    if (!read_name(tokens[first + 1], "program name", &s->name))
      return false;
    if (args == 2) {
      const std::string& code = tokens[first + 2].value;
      auto n = code.rfind("code=", 0) == 0 ? parse_count(code.substr(5), 65535) : std::nullopt;
      if (!n)
        return fail("bad code " + code + " (code=N, 0 to 65535)");
      s->number = *n;
    }
    return true;
  }
  if (verb == "exitwindows") {
    s->verb = Verb::ExitWindows;
    if (args != 1 || (tokens[first + 1].value != "ok" && tokens[first + 1].value != "refused"))
      return fail("expected: exitwindows ok|refused");
    s->on = tokens[first + 1].value == "ok";
    return true;
  }
  if (verb == "metrics")
    return read_metrics(tokens, first, s);
  if (verb == "cts" || verb == "mains" || verb == "text" || verb == "destroy" || verb == "menu" ||
      verb == "size" || verb == "user" || verb == "endsession")
    return fail(verb + " is an action: at TIME " + verb + " ...");
  return fail("unknown statement " + head.value);
}

/// disk full | disk free | disk room N
bool Parser::read_disk(const Tokens& tokens, size_t first, Statement* s) {
  s->verb = Verb::Disk;
  const size_t args = tokens.size() - first - 1;
  const std::string word = args >= 1 ? tokens[first + 1].value : std::string();
  if (args == 1 && (word == "full" || word == "free")) {
    s->number = word == "full" ? 0 : -1;
    return true;
  }
  if (args != 2 || word != "room")
    return fail("expected: disk full|free, or disk room N");
  auto bytes = parse_count(tokens[first + 2].value, 0xFFFFFFFFLL);
  if (!bytes)
    return fail("bad room " + tokens[first + 2].value + " (0 to 4294967295 bytes)");
  s->number = *bytes;
  return true;
}

bool Parser::read_window(const Tokens& tokens, size_t first, Statement* s) {
  s->verb = Verb::Window;
  if (tokens.size() - first < 3)
    return fail(
        "expected: window ID \"text\" [owner=ID] [parent=ID] [menu=\"item\"] [task=N|none] "
        "[stays] [survives]");
  const Token& id = tokens[first + 1];
  if (id.quoted || id.value.find('=') != std::string::npos)
    return fail("bad window id " + id.value);
  if (windows_.count(id.value) && !destroyed_.count(id.value))
    return fail("window id " + id.value + " is taken");
  destroyed_.erase(id.value);
  sim::WindowSpec& w = s->window;
  w.id = id.value;
  if (!read_text(tokens[first + 2], &w.text))
    return false;
  for (size_t i = first + 3; i < tokens.size(); ++i) {
    const std::string& word = tokens[i].value;
    size_t eq = word.find('=');
    std::string key = eq == std::string::npos ? word : word.substr(0, eq);
    std::string value = eq == std::string::npos ? std::string() : word.substr(eq + 1);
    if (word == "stays") {
      w.stays = true;
    } else if (word == "survives") {
      w.survives = true;
    } else if (word == "task=none") {
      w.no_task = true;
      w.task = 0;
    } else if (key == "owner" || key == "parent") {
      if (windows_.count(value) == 0)
        return fail("unknown window id " + value);
      (key == "owner" ? w.owner : w.parent) = value;
    } else if (key == "menu" && eq != std::string::npos) {
      w.has_menu = true;
      w.menu_first_item = value;
    } else if (key == "task" && eq != std::string::npos) {
      auto task = parse_count(value, 65535);
      if (!task)
        return fail("bad task " + value + " (0 to 65535, or none)");
      w.task = static_cast<int>(*task);
      w.no_task = false;
    } else {
      return fail("unknown window option " + word);
    }
  }
  windows_.insert(w.id);
  s->name = w.id;
  return true;
}

bool Parser::read_metrics(const Tokens& tokens, size_t first, Statement* s) {
  s->verb = Verb::Metrics;
  for (size_t i = first + 1; i < tokens.size(); ++i) {
    const std::string& word = tokens[i].value;
    size_t eq = word.find('=');
    std::string key = word.substr(0, eq);
    std::string value = eq == std::string::npos ? std::string() : word.substr(eq + 1);
    bool ok = eq != std::string::npos;
    if (ok && key == "font") {
      ok = read_extent(value, 1, 1000, &metrics_.font_width, &metrics_.font_height);
    } else if (ok && key == "screen") {
      ok = read_extent(value, 1, 10000, &metrics_.screen_width, &metrics_.screen_height);
    } else if (ok && (key == "caption" || key == "menu" || key == "frame")) {
      auto n = parse_count(value, 1000);
      ok = n.has_value();
      int& field = key == "caption" ? metrics_.caption
                   : key == "menu"  ? metrics_.menu
                                    : metrics_.frame;
      if (ok)
        field = static_cast<int>(*n);
    } else {
      ok = false;
    }
    if (!ok)
      return fail("bad metric " + word + " (font=WxH caption=N menu=N screen=WxH frame=N)");
  }
  s->metrics = metrics_;
  return true;
}

bool Parser::read_clock(const Tokens& tokens, size_t first, Statement* s) {
  s->verb = Verb::Clock;
  if (!expect_words(tokens, first + 1, 2, "clock YYYY-MM-DD hh:mm:ss"))
    return false;
  int* c = s->clock;
  if (!read_fields(tokens[first + 1].value, '-', {4, 2, 2}, c) ||
      !read_fields(tokens[first + 2].value, ':', {2, 2, 2}, c + 3))
    return fail("expected: clock YYYY-MM-DD hh:mm:ss");
  if (c[0] < 1980 || c[0] > 2099 || c[1] < 1 || c[1] > 12 || c[2] < 1 ||
      c[2] > days_in_month(c[0], c[1]) || c[3] > 23 || c[4] > 59 || c[5] > 59)
    return fail("no such date and time (years 1980 to 2099)");
  return true;
}

bool Parser::read_user(const Tokens& tokens, size_t first, Statement* s) {
  size_t args = tokens.size() - first - 1;
  const std::string what = args >= 1 ? tokens[first + 1].value : std::string();
  static const struct {
    const char* word;
    Verb verb;
  } plain[] = {{"close", Verb::UserClose},     {"minimize", Verb::UserMinimize},
               {"restore", Verb::UserRestore}, {"maximize", Verb::UserMaximize},
               {"about", Verb::UserAbout},     {"ok", Verb::UserOk}};
  for (const auto& p : plain) {
    if (what == p.word) {
      s->verb = p.verb;
      return expect_words(tokens, first + 2, 0, "user close|minimize|restore|maximize|about|ok");
    }
  }
  if (what == "resize") {
    s->verb = Verb::UserResize;
    if (!expect_words(tokens, first + 2, 2, "user resize W H"))
      return false;
    auto w = parse_count(tokens[first + 2].value, 32767);
    auto h = parse_count(tokens[first + 3].value, 32767);
    if (!w || !h)
      return fail("bad size (0 to 32767)");
    s->number = *w;
    s->number2 = *h;
    return true;
  }
  if (what == "scroll") {
    s->verb = Verb::UserScroll;
    if (!expect_words(tokens, first + 2, 1, "user scroll N"))
      return false;
    auto n = parse_integer(tokens[first + 2].value, -32768, 32767);
    if (!n)
      return fail("bad line count " + tokens[first + 2].value + " (-32768 to 32767)");
    s->number = *n;
    return true;
  }
  return fail("expected: user close|minimize|restore|maximize|about|ok|resize W H|scroll N");
}

Scenario Parser::finish(int last_line) {
  if (!started_) {
    line_ = last_line < 1 ? 1 : last_line;
    fail("no start statement");
  }
  if (scenario_.end) {
    for (const Statement& s : scenario_.timeline) {
      if (s.time > *scenario_.end) {
        line_ = s.line;
        fail("at " + std::to_string(s.time) + " ms lies after the end (" +
             std::to_string(*scenario_.end) + " ms)");
      }
    }
  }
  return scenario_;
}

}  // namespace

Scenario parse_scenario(const std::string& text, const std::string& file_name,
                        std::vector<std::string>* errors) {
  Parser parser(file_name, errors);
  int number = 0;
  // An editor may put a byte order mark before the first line.
  size_t pos = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos)
      eol = text.size();
    parser.read_line(++number, std::string_view(text).substr(pos, eol - pos));
    pos = eol + 1;
    // A file that is not a scenario at all would give an error for every line.
    if (errors->size() >= kMostErrors && pos < text.size()) {
      errors->push_back(file_name + ":" + std::to_string(number) +
                        ": too many errors, the rest is not read");
      return Scenario{};
    }
  }
  return parser.finish(number);
}

}  // namespace runner
