// The scenario parser's state across the lines of a file, and what the statements' readers
// (runner/scenario_statements.cc) use of it.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runner/scenario.h"
#include "runner/scenario_lex.h"

namespace runner {

class Parser {
 public:
  Parser(const std::string& file_name, std::vector<std::string>* errors)
      : file_name_(file_name), errors_(errors) {}

  void read_line(int number, std::string_view raw);
  Scenario finish(int last_line);

  // For the statements' readers. Each returns false once it has told the error.
  bool fail(const std::string& message);
  /// True when `have` words are `want`; else tells "expected: FORM".
  bool expect_count(size_t have, size_t want, const char* form);
  bool read_name(const Token& token, const char* what, std::string* out);
  bool read_text(const Token& token, std::string* out);
  bool known_window(const Token& token);

  std::set<std::string>& windows() { return windows_; }
  std::set<std::string>& destroyed() { return destroyed_; }
  sim::Metrics& metrics() { return metrics_; }

 private:
  void read_statement(const std::vector<Token>& tokens, std::string_view raw, size_t comment_at);
  /// `at TIME`: its time into `s`.
  bool read_at(const std::vector<Token>& tokens, Statement* s);
  /// The row of the statement whose word is `head`, when it may stand there; else null, told.
  const StatementKind* placed_statement(const Token& head, bool at);
  bool read_start(const std::vector<Token>& tokens);
  bool read_end(const std::vector<Token>& tokens);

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

}  // namespace runner
