#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/door_exit.h"
#include "message_base_fixture.h"
#include "records/scan_list_record.h"
#include "waffle/scan_list.h"

namespace {

class ScanListTest : public MessageBaseTest {};

struct Row {
  unsigned number;
  std::string name, qwk, last_read;
  float tally;
};

struct BuildCase {
  const char* name;
  std::string forums_list;
  std::vector<std::pair<std::string, std::string>> forums_files;
  std::optional<std::string> join, selection;
  std::vector<Row> expected;  // after the email record
  const char* area_count;
};

class BuildTest : public ScanListTest, public ::testing::WithParamInterface<BuildCase> {};

TEST_P(BuildTest, BuildsNumberedRecordsFromForumsJoinAndSelection) {
  const BuildCase& c = GetParam();
  // The user's directory must exist before OpenStreams creates JOIN.NEW in it, whether or not a
  // case writes a join file.
  WriteFile(dir / "waffle/user/JOE/.keep", "");
  Session.ForumsFile = c.forums_list;
  for (const auto& [name, text] : c.forums_files) WriteFile(dir / ("waffle/system/" + name), text);
  if (c.join) WriteFile(dir / "waffle/user/JOE/JOIN", *c.join);
  if (c.selection) WriteFile(dir / "waffle/user/JOE/JOIN.TS", *c.selection);
  OpenStreams();
  BuildScanList();
  std::vector<ScanRecord> records = Records();
  // The email record stands before the expected rows, hence the one more; stopping here on a
  // mismatch keeps the loop below from reading past the records.
  ASSERT_EQ(records.size(), c.expected.size() + 1);
  EXPECT_EQ(records[0].Number, 0);
  EXPECT_EQ(records[0].Name, "Email Messages");
  EXPECT_EQ(records[0].QwkName, "Email");
  EXPECT_EQ(records[0].LastRead, "0");
  EXPECT_EQ(records[0].Directory, dir / "waffle/user\\JOE");
  EXPECT_EQ(records[0].Tally, 0.0f);
  for (std::size_t i = 0; i < c.expected.size(); ++i) {
    const Row& want = c.expected[i];
    const ScanRecord& got = records[i + 1];
    EXPECT_EQ(got.Number, want.number) << "#" << i;
    EXPECT_EQ(got.Name, want.name) << "#" << i;
    EXPECT_EQ(got.QwkName, want.qwk) << "#" << i;
    EXPECT_EQ(got.LastRead, want.last_read) << "#" << i;
    EXPECT_EQ(got.Tally, want.tally) << "#" << i;
  }
  EXPECT_EQ(Session.AreaCount, c.area_count);
}

// A tally of 0 marks an area to be scanned and -1 one that is passed over. Without JOIN.TS, being
// joined is enough. With it an area must be in both: comp.bar is joined but not selected and
// comp.baz selected but not joined, so both get -1, though comp.bar keeps its pointer 50. An area
// with /qn=*no* uses up no number, so a.three is 2. Pointers are cut to ten characters,
// 123456789012345 to 1234567890.
const BuildCase kBuildCases[] = {
    {"empty forums list", "", {}, "", std::nullopt, {}, "0"},
    {"left-out area gets no number",
     "forums",
     {{"forums", "a.one\na.two /qn=*no*\na.three\n"}},
     "a.one 5\na.two 7\n",
     std::nullopt,
     {{1, "a.one", "one", "5", 0}, {2, "a.three", "three", "0", -1}},
     "2"},
    {"join names ignore case, rest of line is the pointer",
     "forums",
     {{"forums", "comp.foo\ncomp.bar\n"}},
     "Comp.Foo 812\n\ncomp.bar 12 x\n",
     std::nullopt,
     {{1, "comp.foo", "foo", "812", 0}, {2, "comp.bar", "bar", "12 x", 0}},
     "2"},
    {"selection file narrows, pointer still taken",
     "forums",
     {{"forums", "comp.foo\ncomp.bar\ncomp.baz\n"}},
     "comp.foo 3\ncomp.bar 50\n",
     "\nCOMP.FOO\ncomp.baz\n",
     {{1, "comp.foo", "foo", "3", 0}, {2, "comp.bar", "bar", "50", -1}, {3, "comp.baz", "baz", "0", -1}},
     "3"},
    {"two forums files number on",
     "one two",
     {{"one", "x.a\nx.b\n"}, {"two", "y.c\n"}},
     "y.c 9\n",
     std::nullopt,
     {{1, "x.a", "a", "0", -1}, {2, "x.b", "b", "0", -1}, {3, "y.c", "c", "9", 0}},
     "3"},
    {"pointer cut to the field, line without blank, garbage lines",
     "forums",
     {{"forums", "a.long\na.bare\n"}},
     "a.long 123456789012345\na.bare\n\x01\x02\x03\n" + std::string(300, 'z') + " 4\n",
     std::nullopt,
     {{1, "a.long", "long", "1234567890", 0}, {2, "a.bare", "bare", "0", 0}},
     "2"},
};

INSTANTIATE_TEST_SUITE_P(ScanList, BuildTest, ::testing::ValuesIn(kBuildCases), ByCaseName());

TEST_F(ScanListTest, RecordBytesAreLaidOutByOffset) {
  WriteFile(dir / "waffle/system/forums", "comp.foo\n");
  WriteFile(dir / "waffle/user/JOE/JOIN", "comp.foo 42\n");
  OpenStreams();
  BuildScanList();
  CloseAllStreams();
  std::string bytes = ReadFile(dir / "tmp/TESSARY.SCN").value();
  ASSERT_EQ(bytes.size(), 2 * scan_record::kSize);
  const auto* email = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* area = email + scan_record::kSize;
  using namespace scan_record;
  // The number is stored low byte first, so 1 is 01 00. The length is given because a plain
  // literal would end at its first zero byte.
  EXPECT_EQ(FieldBytes(area, kNumber), std::string_view("\x01\x00", 2));
  EXPECT_EQ(GetZText(area, kName), "comp.foo");
  EXPECT_EQ(GetZText(area, kQwkName), "foo");
  EXPECT_EQ(GetZText(area, kLastRead), "42");
  EXPECT_EQ(FieldBytes(area, kTally), std::string_view("\0\0\0\0", 4));  // 0.0f selected
  EXPECT_EQ(FieldBytes(email, kTally), std::string_view("\0\0\0\0", 4));
  EXPECT_NE(console.screen.find("\f\nTessary 1.00r\n"), std::string::npos);
  EXPECT_NE(console.screen.find("\nScanning message areas, please wait...  \n"), std::string::npos);
  EXPECT_NE(console.screen.find("\rfoo        "), std::string::npos);
}

TEST_F(ScanListTest, MissingJoinFileIsCreatedEmpty) {
  WriteFile(dir / "waffle/system/forums", "comp.foo\n");
  OpenStreams();
  BuildScanList();
  // A missing file would read as no value, not as an empty string, so this shows that the file was
  // created. With nothing joined, the area is left with tally -1.
  EXPECT_EQ(ReadFile(dir / "waffle/user/JOE/JOIN"), "");
  EXPECT_EQ(Records().at(1).Tally, -1.0f);
}

struct FailureCase {
  const char* name;
  std::string static_file, forums_list;
  bool join_is_directory;
  // Negative when the case does not fix the exit code, only that the run ended.
  int exit_code;
  std::string in_log;           ///< "@" stands for the board's directory
  std::string on_error_output;  ///< likewise
};

class FailureTest : public ScanListTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, FailuresEndTheRunWithThePartsMessages) {
  const FailureCase& c = GetParam();
  // The temporary directory is known only at run time, so the table writes @ for it and this puts
  // the path in.
  auto on_board = [this](const std::string& text) {
    std::string out;
    for (char ch : text) out += ch == '@' ? dir.path() : std::string(1, ch);
    return out;
  };
  WriteFile(dir / "waffle/system/forums", "comp.foo\n");
  if (!c.static_file.empty()) Session.StaticFile = c.static_file;
  Session.ForumsFile = c.forums_list;
  // A file written below JOIN makes JOIN a directory, which cannot be opened as a join file.
  if (c.join_is_directory) WriteFile(dir / "waffle/user/JOE/JOIN/x", "");
  OpenStreams();
  std::optional<int> code = RunCatchingExit([] { BuildScanList(); });
  ASSERT_TRUE(code.has_value());
  if (c.exit_code >= 0) {
    EXPECT_EQ(*code, c.exit_code);
  }
  if (c.in_log.empty()) {
    EXPECT_EQ(Log().find("Error opening"), std::string::npos);
  } else {
    EXPECT_NE(Log().find(on_board(c.in_log)), std::string::npos) << Log();
  }
  // The text must stand at the very start; an empty one matches at 0 whatever was printed.
  EXPECT_EQ(console.errors.find(on_board(c.on_error_output)), 0u) << console.errors;
}

const FailureCase kFailureCases[] = {
    {"static file path without a directory", "static", "forums", false, -1, "! Static env variable messed up.", ""},
    {"forums file missing", "", "forums gone", false, 2, "! Error opening @/waffle/system/gone", ""},
    {"join file cannot be opened", "", "forums", true, 1, "! Error opening @/waffle/user/JOE/JOIN: " + std::string(std::strerror(EACCES)) + "\r\n",
     "Error opening @/waffle/user/JOE/JOIN: " + std::string(std::strerror(EACCES)) + "\n"},
};

INSTANTIATE_TEST_SUITE_P(ScanList, FailureTest, ::testing::ValuesIn(kFailureCases), ByCaseName());

}  // namespace
