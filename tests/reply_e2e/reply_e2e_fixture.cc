#include "reply_e2e/reply_e2e_fixture.h"

#include <algorithm>
#include <filesystem>

#include "base/door_exit.h"
#include "base/door_session.h"
#include "platform/dos_env.h"
#include "reply/qwk_reply.h"
#include "transfer/reply_receive.h"

namespace {

// Each run takes the next number, so the hand-offs read back in order; the
// words are kept one a line after their count, so an empty address shows.
std::string StandInScript(const std::string& name, const std::string& bin_dir, const std::string& record_dir) {
  // The run number is the count of .in files already there, padded to three digits: the first run
  // writes 000.args and 000.in, the third 002. This holds as long as runs follow one another. A
  // mail to bob@vm is recorded as the lines "rmail", "1", "bob@vm". The timeout keeps a run from
  // hanging when its standard input is never closed.
  return "rec='" + record_dir + "'\n"
         "mkdir -p \"$rec\"\n"
         "n=$(ls \"$rec\" | grep -c '\\.in$')\n"
         "n=$(printf '%03d' \"$n\")\n"
         "printf '%s\\n' " + name + " \"$#\" \"$@\" > \"$rec/$n.args\"\n"
         "timeout 10 cat > \"$rec/$n.in\"\n"
         "if [ -f '" + bin_dir + "/" + name + ".exit' ]; then exit \"$(cat '" + bin_dir + "/" + name + ".exit')\"; fi\n"
         "exit 0\n";
}

// Keeps empty lines but adds none after a final newline: "rmail\n1\n\n" gives "rmail", "1" and "",
// which is how an empty argument survives the record.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Members are written out first: their bytes may hold anything, argv may not.
std::vector<std::string> StageMembers(const std::vector<ArchiveMember>& members, const std::string& staging_dir) {
  // Files are named by index, never by member name, so a name like "../X" cannot steer where the
  // bytes are written. Entry i of the result belongs to member i.
  std::vector<std::string> files;
  for (std::size_t i = 0; i < members.size(); ++i) {
    files.push_back(staging_dir + "/member" + std::to_string(i));
    WriteFile(files.back(), members[i].second);
  }
  return files;
}

// Takes the archive path, then pairs of stored name and content file. ZipInfo stores a name such
// as "../X" as given.
constexpr char kForgeScript[] =
    "import sys, zipfile\n"
    "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
    "    a = sys.argv[2:]\n"
    "    for name, path in zip(a[0::2], a[1::2]):\n"
    "        z.writestr(zipfile.ZipInfo(name), open(path, 'rb').read())\n";

}  // namespace

void WriteStandIns(const std::string& bin_dir, const std::string& record_dir) {
  // Named unlike the door's RNews.Exe and RMail.Exe in letter case and
  // extension: the interpreter stand-in has to find them as DOS would.
  for (const auto& [file, name] : {std::pair{"rnews", "rnews"}, std::pair{"RMail", "rmail"}}) {
    WriteScript(bin_dir + "/" + file, StandInScript(name, bin_dir, record_dir));
  }
}

std::vector<HandOff> RecordedHandOffs(const std::string& record_dir) {
  std::vector<HandOff> runs;
  for (const std::string& name : ListDir(record_dir)) {
    if (!name.ends_with(".args")) continue;
    // Drops the five characters of ".args", so "002.args" leads to "002.in".
    std::string stem = name.substr(0, name.size() - 5);
    std::vector<std::string> words = Lines(ReadFile(record_dir + "/" + name).value_or(""));
    HandOff run;
    if (words.size() >= 2) {
      run.program = words[0];
      run.args.assign(words.begin() + 2, words.end());
      // An argument holding a newline spreads over several lines and no longer fits its count.
      // Marking the program name makes a test that compares it fail instead of accepting wrong
      // arguments.
      if (run.args.size() != static_cast<std::size_t>(std::stoi(words[1]))) run.program += " (bad record)";
    }
    // The placeholder stands for an input file that could not be read; a run fed nothing shows an
    // empty string.
    run.input = ReadFile(record_dir + "/" + stem + ".in").value_or("(no input)");
    runs.push_back(run);
  }
  return runs;
}

void ZipArchive(const std::string& archive, const std::vector<ArchiveMember>& members,
                const std::string& staging_dir) {
  std::vector<std::string> files = StageMembers(members, staging_dir);
  std::filesystem::create_directories(std::filesystem::path(archive).parent_path());
  for (std::size_t i = 0; i < members.size(); ++i) {
    // zip stores the names it finds on disk, so the files take their member names first. Those
    // names must therefore be distinct and usable as file names within the staging directory.
    std::filesystem::rename(files[i], staging_dir + "/" + members[i].first);
  }
  std::vector<std::string> argv{"/usr/bin/env", "zip", "-q", "-X", archive};
  for (const ArchiveMember& m : members) argv.push_back(m.first);
  // Run inside the staging directory with bare names, so no directory part gets into the archive.
  ProcessResult r = RunProgram(argv, staging_dir, {}, "", 30);
  // A failed ASSERT returns from this helper alone; the calling test carries on.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::filesystem::remove_all(staging_dir);
}

void ForgedArchive(const std::string& archive, const std::vector<ArchiveMember>& members,
                   const std::string& staging_dir) {
  std::vector<std::string> files = StageMembers(members, staging_dir);
  std::filesystem::create_directories(std::filesystem::path(archive).parent_path());
  // Names travel as arguments and contents as files, so the order here has to match the pairs the
  // script reads.
  std::vector<std::string> argv{"/usr/bin/env", "python3", "-c", kForgeScript, archive};
  for (std::size_t i = 0; i < members.size(); ++i) {
    argv.push_back(members[i].first);
    argv.push_back(files[i]);
  }
  ProcessResult r = RunProgram(argv, staging_dir, {}, "", 30);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::filesystem::remove_all(staging_dir);
}

std::set<std::string> TreeBelow(const std::string& root, const std::set<std::string>& left_out) {
  std::set<std::string> paths;
  namespace fs = std::filesystem;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string relative = fs::relative(it->path(), root).string();
    if (left_out.contains(relative)) {
      // Skipping the entry is not enough: without this the walk would still go down into it and
      // list its contents.
      it.disable_recursion_pending();
      continue;
    }
    paths.insert(relative);
  }
  return paths;
}

std::string E2eGolden(const std::string& name) {
  return GoldenFile("reply_e2e", name);
}

std::string StandInPath(const std::string& bin_dir) {
  return bin_dir + ":" + std::string(TESSARY_SOURCE_DIR) + "/batch:" + DosGetEnv("PATH").value_or("/usr/bin:/bin");
}

void ReplyE2eTest::SetUp() {
  ReplyTest::SetUp();
  bin = dir / "bin";
  record = dir / "record";
  WriteStandIns(bin, record);
  // Has to be read before PATH is changed below, since TearDown puts this value back.
  saved_path_ = DosGetEnv("PATH").value_or("/usr/bin:/bin");
  DosSetEnv("PATH", StandInPath(bin));
  // No COMSPEC: the door runs everything through tscmd beside it.
  DosSetEnv("COMSPEC", std::nullopt);
  Session.PacketMode = 0;
}

void ReplyE2eTest::TearDown() {
  DosSetEnv("PATH", saved_path_);
  ReplyTest::TearDown();
}

void ReplyE2eTest::UploadPacket(const std::vector<ArchiveMember>& members) {
  ZipArchive(comp + "/TESTBBS.REP", members, dir / "stage");
}

void ReplyE2eTest::UploadForgedPacket(const std::vector<ArchiveMember>& members) {
  ForgedArchive(comp + "/TESTBBS.REP", members, dir / "stage");
}

void ReplyE2eTest::ExitCodeOf(const std::string& program, int code) {
  WriteFile(bin + "/" + program + ".exit", std::to_string(code) + "\n");
}

bool ReplyE2eTest::ImportPacket() {
  // An empty result means the import returned normally; a value is the exit it ended the run with.
  return !RunCatchingExit([] { ImportQwkReplies(); }).has_value();
}

std::set<std::string> ReplyE2eTest::OutsideWork() const {
  return TreeBelow(dir.path(), {"tmp/TMsgs", "tmp/TComp", "tmp/Refused", "record", "tessary.log"});
}

void ReplyE2eTest::ExpectOnScreenInOrder(const std::vector<std::string>& texts) const {
  std::size_t at = 0;
  for (const std::string& text : texts) {
    std::size_t found = console.screen.find(text, at);
    ASSERT_NE(found, std::string::npos) << "missing after " << at << ": " << text << "\n" << console.screen;
    // The next search starts past this match, so a text listed twice must appear twice.
    at = found + text.size();
  }
}

std::string ReplyE2eTest::News(const std::string& conference, const std::string& subject, const std::string& text) {
  // A blank status byte marks these replies, where the private mail replies in the tests carry
  // '*'.
  return Reply(ReplyHeaderFields(' ', conference, "ALL", subject, ""), text);
}

std::string ReplyE2eTest::Mail(char status, const std::string& text) {
  return Reply(ReplyHeaderFields(status, "0", "BOB", "Lunch", ""), text);
}
