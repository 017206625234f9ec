// The run's work directories (TScan, TMsgs, TComp): made empty at the start
// and between uploads, removed at the end.
#pragma once

#include <string_view>

/// Makes the directory if it is missing and deletes the plain files in it.
int PrepareWorkDir(std::string_view directory);

/// Deletes the plain files in the directory and removes it.
int RemoveWorkDir(std::string_view directory);
