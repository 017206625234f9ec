// The line hand-over of the transfer steps. Their command tails are built at
// full length (a tail cut short would run a different command).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// Hands the line to a transfer program and takes it back, in the one order
/// that every transfer uses; the program's exit code.
/// file_bytes bounds what the program may write (as RunCommand takes it).
int16_t RunTransferProgram(std::string_view tail, int64_t file_bytes = -1);
