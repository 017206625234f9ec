// Every child program runs through here, under the command interpreter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// What SwapAndExec reports.
enum SwapResult : int { kSwapRan = 0, kSwapNoShrink = 1, kSwapNoSave = 2, kSwapExecFailed = 3 };

/// Runs a command tail ("/c ...") through COMSPEC by SwapMode; the child's exit
/// code. A tail that SwapMode would cut is logged and not run (-1).
int16_t RunCommand(std::string_view tail);
/// Copies the last lines that the batch files' programs wrote to their error
/// file (TESSARY_ERRORS) during the last child program into the log, each
/// behind "! ". Called when a child's work is found missing.
void LogChildErrors();
/// False when SwapMode would cut the tail to the 127 characters of a DOS command line.
bool CommandTailFits(std::string_view tail);
int16_t RunWithSwapper(std::string_view tail);
int16_t RunWithSpawnKit(std::string_view tail);
/// The in-program swapper's entry: runs program with the tail (at most 127 characters).
int SwapAndExec(const std::string& program, std::string_view tail, uint8_t& exit_code,
                const std::string& swap_file);
