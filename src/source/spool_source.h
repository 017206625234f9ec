// The spool directory: an area's messages are the files of its directory
// without an extension, each named by its number; email is the caller's
// files <user>.<n> in the user directory.
#pragma once

#include <string>

#include "platform/dos_file.h"
#include "source/message_source.h"

/// What the spool keeps while an area is read: the area's directory, held
/// open so that it is listed and its messages opened through one handle.
struct SpoolSourceState {
  std::string DirectoryPath;
  DosDirectoryHandle Directory;
};

/// The spool's state for the run.
extern SpoolSourceState SpoolSource;

/// The spool directory as a message source.
MessageSource& SpoolMessageSource();

/// Closes the directory the spool holds open.
void CloseSpoolDirectory();
