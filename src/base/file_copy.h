// Copying files and directories.
#pragma once

#include <string_view>

/// Copies one file (only a regular file that is not a symbolic link); 0, or an error number (17 when an overwrite was declined).
int CopyFile(std::string_view source, std::string_view target);
/// Copies one file into one of the door's own work files: a file already
/// there is replaced without a question. 0 or an error number.
int CopyWorkFile(std::string_view source, std::string_view target);
/// Copies every plain file of one directory into another; 0 or the first error.
int CopyDirectory(std::string_view from, std::string_view to);
