// The running program's instance, made fresh at every program entry.
#include "core/program.h"

#include <memory>

namespace {
std::unique_ptr<Program> running = std::make_unique<Program>();
}

Program& program() {
  return *running;
}

void begin_program() {
  running = std::make_unique<Program>();
}

void end_program() {
  running = std::make_unique<Program>();
}
