// The environment and the system's error texts and free-memory figures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// Value of an environment variable, or nothing when it is not set.
std::optional<std::string> DosGetEnv(std::string_view name);

/// Sets (or with nullopt removes) an environment variable for this process and
/// the programs it starts.
void DosSetEnv(std::string_view name, std::optional<std::string_view> value);

/// The library's text for an error number.
std::string DosErrorText(int error_number);

/// The system's error code of the last failing system call made by the platform
/// layer (0 when none has failed).
int DosLastError();

/// Records a failing system call's error code (used inside the platform layer).
void DosNoteError(int error_number);

/// Bytes the program can still allocate, capped to 32 bits.
uint32_t DosHeapFree();

/// Largest block the program can allocate in one piece, capped to 32 bits.
uint32_t DosHeapLargest();
