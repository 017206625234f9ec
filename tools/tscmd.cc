// tscmd: the command interpreter that runs the door's child programs when no
// COMSPEC is set. It takes "/c" and a DOS command line, splits it into words
// at blanks, carries out "<", ">" and ">>" and runs the program found in the
// current directory, then on PATH, then beside itself, letter case ignored,
// in its own place.
// Nothing of the line ever reaches a shell: a ".bat" file is a POSIX sh
// script that gets the words as its arguments, not as text to interpret.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/ascii_fold.h"
#include "platform/dos_dir.h"
#include "platform/dos_env.h"
#include "platform/dos_name.h"
#include "platform/program_search.h"
#include "platform/spawn.h"

namespace {

struct CommandLine {
  std::vector<std::string> words;
  SpawnRedirect redirect;
};

// Splits at blanks; "<" and ">" end a word and make the next one a file name.
std::optional<CommandLine> Split(std::string_view line) {
  CommandLine command;
  enum class Target { kWord, kInput, kOutput } target = Target::kWord;
  std::string word;
  bool in_word = false;
  auto finish = [&]() {
    if (!in_word) return;
    if (target == Target::kInput) {
      command.redirect.input = DosResolvePath(word);
    } else if (target == Target::kOutput) {
      command.redirect.output = DosResolvePath(word);
    } else {
      command.words.push_back(word);
    }
    target = Target::kWord;
    word.clear();
    in_word = false;
  };
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      finish();
    } else if (c == '<' || c == '>') {
      finish();
      if (target != Target::kWord) return std::nullopt;  // a redirection without a file
      target = c == '<' ? Target::kInput : Target::kOutput;
      command.redirect.append = false;
      if (c == '>' && i + 1 < line.size() && line[i + 1] == '>') {
        command.redirect.append = true;
        ++i;
      }
    } else {
      word += c;
      in_word = true;
    }
  }
  finish();
  if (target != Target::kWord) return std::nullopt;
  return command;
}

// A path argument is given as DOS programs would open it: with slashes, and
// under the real name of an existing file written in another letter case.
std::string PathArgument(const std::string& word) {
  if (word.find('\\') == std::string::npos && word.find('/') == std::string::npos) return word;
  return DosResolvePath(word);
}

std::string JoinArguments(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

// Where the command begins after the "/c" switch; npos without the switch.
size_t CommandStart(const std::string& line) {
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos || line[start] != '/' || AsciiUpper(line[start + 1]) != 'C') return std::string::npos;
  size_t after = start + 2;
  if (after < line.size() && line[after] != ' ' && line[after] != '\t') return std::string::npos;
  return after;
}

}  // namespace

int main(int argc, char** argv) {
  std::string line = JoinArguments(argc, argv);
  size_t start = CommandStart(line);
  if (start == std::string::npos) {
    std::fputs("Usage: tscmd /c command line\n", stderr);
    return 1;
  }
  std::optional<CommandLine> command = Split(std::string_view(line).substr(start));
  if (!command) {
    std::fputs("Syntax error\n", stderr);
    return 1;
  }
  if (command->words.empty()) return 0;

  std::string program = FindProgramFile(command->words[0]);
  if (program.empty()) {
    std::fputs("Bad command or file name\n", stderr);
    return 1;
  }
  std::vector<std::string> args;
  std::string run = program;
  if (IsBatchName(program)) {
    run = "/bin/sh";
    args.push_back(run);
  }
  args.push_back(program);
  for (size_t i = 1; i < command->words.size(); ++i) args.push_back(PathArgument(command->words[i]));

  // The program takes this interpreter's place: one process a command, in
  // the session the door started it in, so that ending the door's child ends
  // the program too, and the program's exit is the interpreter's.
  std::fflush(nullptr);
  SpawnReplace(run, args, command->redirect);
  std::fprintf(stderr, "%s: %s\n", command->words[0].c_str(), DosErrorText(DosLastError()).c_str());
  return 1;
}
