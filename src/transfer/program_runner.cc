/*
 * Answers every request with a failure, -1 or kSwapExecFailed, without starting a program or
 * touching exit_code.
 */
#include "transfer/program_runner.h"

// Not built yet.
int16_t RunCommand(std::string_view) { return -1; }
int16_t RunWithSwapper(std::string_view) { return -1; }
int16_t RunWithSpawnKit(std::string_view) { return -1; }
int SwapAndExec(const std::string&, std::string_view, uint8_t&, const std::string&) { return kSwapExecFailed; }
