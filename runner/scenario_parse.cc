// Reads a scenario file into statements, checking all of it before anything runs. What each
// statement's words mean is its row of the statement table (runner/scenario_statements.cc).
#include <cstdio>
#include <string_view>

#include "runner/scenario.h"
#include "runner/scenario_lex.h"
#include "runner/scenario_parser.h"
#include "runner/scenario_statements.h"

namespace runner {
namespace {

using Tokens = std::vector<Token>;

// Feeds the text line by line to a Parser, which sorts statements into set-up and timeline and
// lets the matching table row read their words. started_ and end_line_ carry the file's order from
// line to line, deciding what may still stand. Errors go through Parser::fail, which records them
// without stopping, so one pass can report many bad lines. Parser::finish must come last, as it
// checks what needs the whole file.
constexpr size_t kMostErrors = 20;

/// A message fit for a terminal: the words it quotes from the scenario may hold any bytes and be
/// of any length.
std::string printable(const std::string& message) {
  // The length is tested before a byte is added, so the result can run slightly over: 159
  // characters plus one \xHH make 163, then the dots make 166.
  constexpr size_t kLongest = 160;
  std::string out;
  // Unsigned, so that bytes from 0x80 up stay positive and print as two hex digits, which with the
  // prefix and the final zero fill hex[5].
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

}  // namespace

// Reports against line_, which must therefore be set first; the constant false lets callers write
// `return fail(...)`.
bool Parser::fail(const std::string& message) {
  errors_->push_back(file_name_ + ":" + std::to_string(line_) + ": " + printable(message));
  return false;
}

bool Parser::expect_count(size_t have, size_t want, const char* form) {
  if (have == want)
    return true;
  return fail(std::string("expected: ") + form);
}

// Takes quoted and bare words alike, unlike read_text, which insists on quotes.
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
  // With CRLF line ends the carriage return is still here, and split_line does not count it as a
  // blank, so it would stick to the last word.
  if (!raw.empty() && raw.back() == '\r')
    raw.remove_suffix(1);
  Tokens tokens;
  std::string error;
  size_t comment_at = 0;
  if (!split_line(raw, &tokens, &error, &comment_at)) {
    fail(error);
    return;
  }
  // Tested before end_line_, so blank and comment lines may still follow `end`.
  if (tokens.empty())
    return;
  if (end_line_ != 0) {
    fail("statement after end (line " + std::to_string(end_line_) + ")");
    return;
  }
  read_statement(tokens, raw, comment_at);
}

void Parser::read_statement(const Tokens& tokens, std::string_view raw, size_t comment_at) {
  // A quoted first word becomes empty here, so "start" in quotes is not taken for the keyword.
  const std::string verb = tokens[0].quoted ? std::string() : tokens[0].value;
  if (verb == "start") {
    read_start(tokens);
    return;
  }
  if (verb == "end") {
    read_end(tokens);
    return;
  }
  Statement s;
  s.line = line_;
  const bool at = verb == "at";
  if (at && !read_at(tokens, &s))
    return;
  if (!at && started_) {
    const StatementKind* kind = find_statement(verb);
    if (kind && kind->place != Place::Timeline)
      fail("set-up statement " + verb + " after start (use: at TIME ...)");
    else
      fail("unknown statement " + tokens[0].value);
    return;
  }
  // After `at TIME` the action is word 2, which exists because read_at demands at least three
  // words.
  const size_t first = at ? 2 : 0;
  const StatementKind* kind = placed_statement(tokens[first], at);
  if (!kind)
    return;
  s.verb = kind->verb;
  s.kind = kind;
  // A statement is stored only when its row's reader accepts it.
  if (kind->parse(*this, Words{tokens, first, raw, comment_at, kind->word}, &s))
    (at ? scenario_.timeline : scenario_.setup).push_back(s);
}

bool Parser::read_at(const Tokens& tokens, Statement* s) {
  if (!started_)
    return fail("at before start");
  if (tokens.size() < 3)
    return fail("expected: at TIME ACTION");
  auto time = parse_time(tokens[1].value);
  if (!time)
    return fail("bad time " + tokens[1].value);
  s->time = *time;
  return true;
}

const StatementKind* Parser::placed_statement(const Token& head, bool at) {
  const std::string word = head.quoted ? std::string() : head.value;
  const StatementKind* kind = find_statement(word);
  if (!kind) {
    fail((at ? "unknown action " : "unknown statement ") + head.value);
    return nullptr;
  }
  if (at && kind->place == Place::Setup) {
    fail(word + " is a set-up statement: it belongs before start");
    return nullptr;
  }
  if (!at && kind->place == Place::Timeline) {
    fail(kind->only_an_action ? kind->only_an_action
                              : word + " is an action: at TIME " + word + " ...");
    return nullptr;
  }
  return kind;
}

bool Parser::read_start(const Tokens& tokens) {
  if (started_)
    return fail("second start");
  // Set before the rest of the line is checked, so a malformed start does not make every later
  // `at` line fail with "at before start".
  started_ = true;
  scenario_.start_line = line_;
  if (tokens.size() == 1)
    return true;
  if (tokens[1].quoted || tokens[1].value != "torvi" || tokens.size() > 3)
    return fail("expected: start, or start torvi \"ARGS\"");
  scenario_.start_torvi = true;
  return tokens.size() == 2 || read_text(tokens[2], &scenario_.torvi_args);
}

bool Parser::read_end(const Tokens& tokens) {
  if (!started_)
    return fail("end before start");
  if (!expect_count(tokens.size() - 1, 1, "end TIME"))
    return false;
  auto time = parse_time(tokens[1].value);
  if (!time)
    return fail("bad time " + tokens[1].value);
  scenario_.end = *time;
  // Reached only by a well-formed `end`; after a bad one the following lines are still read and
  // checked.
  end_line_ = line_;
  return true;
}

Scenario Parser::finish(int last_line) {
  if (!started_) {
    line_ = last_line < 1 ? 1 : last_line;
    fail("no start statement");
  }
  if (scenario_.end) {
    for (const Statement& s : scenario_.timeline) {
      // An action exactly at the end time is allowed. line_ is moved back to the action so that
      // fail names its line, not the last one read.
      if (s.time > *scenario_.end) {
        line_ = s.line;
        fail("at " + std::to_string(s.time) + " ms lies after the end (" +
             std::to_string(*scenario_.end) + " ms)");
      }
    }
  }
  return scenario_;
}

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
    // Skips the newline; when that was the last character the loop ends, so a final newline adds
    // no empty line.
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
