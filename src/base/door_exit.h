// The one way the program ends: every exit, however deep, comes back here.
#pragma once

#include <functional>
#include <optional>

/// Ends the run with an exit code. Never returns.
[[noreturn]] void EndProgram(int exit_code);

/// Runs body until it returns or the run ends; returns the exit code the run
/// ended with, or nothing when body returned. The door's entry function and
/// the tests are the only callers.
std::optional<int> RunCatchingExit(const std::function<void()>& body);
