// The statements of the scenario language, one row each: the word, where it may stand, how its
// words are read and what it does to the simulated PC. A new statement is a new row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/sim_pc.h"
#include "runner/scenario.h"
#include "runner/scenario_lex.h"

namespace runner {

class Parser;
class TraceRecorder;

/// The words of one statement: `tokens[first]` is its word (after `at TIME`, the third).
struct Words {
  const std::vector<Token>& tokens;
  size_t first = 0;
  std::string_view raw;   ///< the whole line
  size_t comment_at = 0;  ///< where its comment starts, or its length
  std::string_view name;  ///< the statement's word

  /// How many words follow the statement's word.
  size_t count() const { return tokens.size() - first - 1; }
  /// The `i`th word after the statement's word (from 1).
  const Token& operator[](size_t i) const { return tokens[first + i]; }
};

/// Where a statement may stand.
enum class Place {
  Setup,     ///< before start only
  Timeline,  ///< as an action, `at TIME ...`, only
  Both,
};

/// What the set-up does with a statement of it.
enum class SetupStep {
  InOrder,   ///< applied in file order
  IniLine,   ///< a line of the settings file, written once every statement is applied
  AfterIni,  ///< applied once the settings file is written: a disk fault, which may act on it
};

struct StatementKind {
  const char* word;
  Verb verb;
  Place place;
  /// Reads the statement's words into `s` (its verb already set); false once an error is told.
  bool (*parse)(Parser& parser, const Words& words, Statement* s);
  /// Does it on the PC; false when the PC refused it, with `error` set when there is a reason.
  bool (*apply)(sim::SimPC& pc, TraceRecorder& recorder, const Statement& s, std::string* error);
  SetupStep setup = SetupStep::InOrder;
  /// The error when it stands before start but is an action; null: "WORD is an action: at
  /// TIME WORD ...".
  const char* only_an_action = nullptr;
};

/// The row of the statement `word` (as written, in lower case); null when there is none.
const StatementKind* find_statement(std::string_view word);

}  // namespace runner
