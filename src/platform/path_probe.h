// Looking at a path without opening it, for the board check.
#pragma once

#include <string>

/// What a path names, as far as the check cares.
enum class PathKind { kMissing, kFile, kDirectory, kOther };

/// What the (already resolved) path names.
PathKind ProbePath(const std::string& path);

/// True when this process may create files in the directory.
bool DirectoryWritable(const std::string& path);

/// Why this process may not read (and, when asked, write) the file, as the
/// system words it; empty when it may.
std::string FileAccessProblem(const std::string& path, bool write);

/// True when the file is a compiled program (an ELF image), not a script.
bool FileIsCompiled(const std::string& path);

/// True when this process may run the file.
bool FileExecutable(const std::string& path);

/// The path made absolute against the current directory (unchanged when it is).
std::string AbsolutePath(const std::string& path);
