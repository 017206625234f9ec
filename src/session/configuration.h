// The door's configuration file, Waffle's static file, the caller's join-file
// paths and streams, and the run's work directories.
#pragma once

#include <string_view>

/// Reads both files into DoorSession, builds the join-file paths, prepares the
/// three work directories and creates the scan list file.
void ReadConfiguration();

/// Opens the selection file (when there is one) and the new join file, empty.
/// Only a run that holds the caller's lock may do this.
void OpenJoinFiles();

/// Makes the directory if it is missing and deletes the plain files in it.
int PrepareWorkDir(std::string_view directory);

/// Deletes the plain files in the directory and removes it.
int RemoveWorkDir(std::string_view directory);
