// Where the command interpreter stand-in finds a program: the current
// directory, every directory of PATH, then its own directory and the batch
// files installed beside it, letter case ignored.
#pragma once

#include <string>
#include <vector>

/// The directories searched, in order ("" is the current directory).
std::vector<std::string> ProgramSearchDirectories();

/// The program's file for a name as written in a command line: a name with a
/// path separator is looked up in that directory only; NAME.EXE and NAME.COM
/// are also found as plain NAME. Empty when there is none.
std::string FindProgramFile(const std::string& written);

/// True when the name ends in ".bat" (any letter case): run with /bin/sh.
bool IsBatchName(const std::string& name);

/// A program found in the directories of PATH alone, as a shell finds it
/// (exact name); empty when there is none.
std::string FindOnPath(const std::string& name);
