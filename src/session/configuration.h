// The door's configuration file, Waffle's static file, the caller's join-file
// paths and streams, and the run's work directories.
#pragma once

#include <string_view>

/// Reads both files into DoorSession, opens the join-file streams, prepares the
/// three work directories and creates the scan list file.
void ReadConfiguration();

/// Makes the directory if it is missing and deletes the plain files in it.
int PrepareWorkDir(std::string_view directory);

/// Deletes the plain files in the directory and removes it.
int RemoveWorkDir(std::string_view directory);
