// What the platform's contract tests need of a backend: a program to run the test's code in and
// a place for files. Each test binary links one backend's world.
#pragma once

#include <functional>
#include <string>

namespace contract {

/// Runs `body` as the code of the running program and returns once it has ended. Each run
/// starts with no window, timer or message of an earlier one.
void run_program(const std::function<void()>& body);

/// A path, as the DOS and profile functions take it, of a file `name` in a folder of its own
/// that the test may write; the folder is empty at the start of each test.
std::string scratch_path(const std::string& name);

/// The bytes of a file written through `scratch_path`, as they lie on the disk.
std::string scratch_bytes(const std::string& name);

}  // namespace contract
