// A seeded Waffle board for benchmarks: the static file, the forums file, the
// caller's join file, the door's configuration and the message files, laid out
// as a sysop would have them.
//
//   <root>/system/static, <root>/system/forums
//   <root>/user/JOE/JOIN                 every area joined, in shuffled order
//   <root>/news/bench/area<N>/<number>   the message files
//   <root>/tessary.cfg, <root>/tmp/      the door's settings and work directories
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/board_builder.h"
#include "support/board_files.h"

struct BoardLayout {
  std::string root;
  int areas = 1;
  /// Message files in all, dealt out over the areas in turn.
  int messages = 0;
  /// Text lines of a message: between these two, now and then a long one.
  int min_lines = 3;
  int max_lines = 8;
  uint32_t seed = 1;
  /// Messages as today's news and mail arrive: three in four declare a
  /// character set and use MIME (see MakeTodaysArticle).
  bool todays_mail = false;
};

inline std::string AreaName(int area) { return "bench.area" + std::to_string(area); }

/// The benchmark board under root: Waffle's system and user directories beside the news.
inline Board BenchBoard(const std::string& root) { return Board(root, BoardPaths{"system", "user", "news"}); }

inline std::string AreaDirectory(const std::string& root, int area) { return BenchBoard(root).AreaDir(AreaName(area)); }

/// A file the benchmark cannot do without: a failed write ends the run.
inline void Written(bool written, const std::string& path) {
  if (written) return;
  std::fprintf(stderr, "%s: cannot write\n", path.c_str());
  std::exit(2);
}

inline void WriteTextFile(const std::string& path, const std::string& text) { Written(WriteFile(path, text), path); }

/// One news article as Waffle stores it: header lines, a blank line, the text.
inline std::string MakeArticle(int area, int number, const BoardLayout& layout, std::mt19937& random) {
  int user = number % 997;
  std::string text;
  int span = layout.max_lines - layout.min_lines + 1;
  int lines = layout.min_lines + static_cast<int>(random() % static_cast<uint32_t>(span));
  // One in two hundred is long enough to be split into parts in a QWK packet.
  if (random() % 200 == 0) lines += 100;
  for (int i = 0; i < lines; ++i) {
    int width = 20 + static_cast<int>(random() % 55);
    for (int k = 0; k < width; ++k) text += static_cast<char>('a' + random() % 26);
    text += "\n";
  }
  return MessageFile({{"Path", "news.example!gate!user" + std::to_string(user)},
                      {"From", "user" + std::to_string(user) + "@example.org (User Number " + std::to_string(user) + ")"},
                      {"Newsgroups", AreaName(area)},
                      {"Subject", "Message " + std::to_string(number) + " about things"},
                      {"Date", "Tue, 22 Dec 2026 10:01:50 +0000"}},
                     text);
}

/// One article in the ways today's spools hold them, by number: plain ASCII;
/// UTF-8 with encoded words in From and Subject; ISO-8859-1 quoted-printable;
/// multipart/alternative with a base64 UTF-8 text and an HTML part. Subjects
/// are longer than a QWK header holds.
inline std::string MakeTodaysArticle(int area, int number, const BoardLayout& layout, std::mt19937& random) {
  static const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  int user = number % 997;
  std::string head = "Path: news.example!gate!user" + std::to_string(user) + "\n";
  std::string body;
  int span = layout.max_lines - layout.min_lines + 1;
  int lines = layout.min_lines + static_cast<int>(random() % static_cast<uint32_t>(span));
  for (int i = 0; i < lines; ++i) {
    int words = 3 + static_cast<int>(random() % 9);
    for (int k = 0; k < words; ++k) body += k % 4 == 3 ? "caf\xC3\xA9 \xE2\x80\x9Cna\xC3\xAFve\xE2\x80\x9D " : "word ";
    body += "\n";
  }
  std::string subject = "Message " + std::to_string(number) + " about things that matter \xE2\x80\x94 more";
  switch (number % 4) {
    case 0:
      return MakeArticle(area, number, layout, random);
    case 1:
      head += "From: =?UTF-8?Q?Ren=C3=A9e_User_" + std::to_string(user) + "?= <user" + std::to_string(user) +
              "@example.org>\n";
      head += "Subject: =?UTF-8?Q?Message_" + std::to_string(number) + "_about_caf=C3=A9_=E2=80=94_more?=\n";
      head += "MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 8bit\n";
      break;
    case 2: {
      head += "From: user" + std::to_string(user) + "@example.org (J=FCrgen " + std::to_string(user) + ")\n";
      head += "Subject: =?ISO-8859-1?Q?R=E9sum=E9_" + std::to_string(number) + "_f=FCr_the_whole_team?=\n";
      head += "MIME-Version: 1.0\nContent-Type: text/plain; charset=ISO-8859-1\n"
              "Content-Transfer-Encoding: quoted-printable\n";
      const std::string utf8_words = "caf\xC3\xA9 \xE2\x80\x9Cna\xC3\xAFve\xE2\x80\x9D ";
      for (std::size_t at; (at = body.find(utf8_words)) != std::string::npos;) {
        body.replace(at, utf8_words.size(), "caf=E9 =ABna=EFve=BB ");
      }
      break;
    }
    default: {
      head += "From: user" + std::to_string(user) + "@example.org (User " + std::to_string(user) + ")\n";
      head += "Subject: " + subject + "\n";
      head += "MIME-Version: 1.0\nContent-Type: multipart/alternative; boundary=\"b" + std::to_string(number) + "\"\n";
      std::string encoded;
      for (std::size_t i = 0; i < body.size(); i += 3) {
        uint32_t bits = static_cast<uint8_t>(body[i]) << 16;
        if (i + 1 < body.size()) bits |= static_cast<uint8_t>(body[i + 1]) << 8;
        if (i + 2 < body.size()) bits |= static_cast<uint8_t>(body[i + 2]);
        for (int k = 3; k >= 0; --k) encoded += kBase64[(bits >> (6 * k)) & 63];
        if (encoded.size() % 77 == 76) encoded += "\n";
      }
      std::string boundary = "--b" + std::to_string(number);
      body = boundary + "\nContent-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: base64\n\n" +
             encoded + "\n" + boundary + "\nContent-Type: text/html; charset=UTF-8\n\n<p>" + body + "</p>\n" +
             boundary + "--\n";
      break;
    }
  }
  head += "Newsgroups: " + AreaName(area) + "\n";
  head += "Date: Tue, 22 Dec 2026 10:01:50 +0000\n\n";
  return head + body;
}

/// Writes the whole board. Message numbers within an area are written in a
/// shuffled order, so the directory order says nothing about the numbers.
inline void GenerateBoard(const BoardLayout& layout) {
  namespace fs = std::filesystem;
  std::mt19937 random(layout.seed);
  const std::string& root = layout.root;
  const Board board = BenchBoard(root);
  for (const char* sub : {"/system", "/user/JOE", "/news", "/tmp"}) fs::create_directories(root + sub);
  Written(board.WriteStatic("%A@bench.example (%W)"), board.StaticFile());
  std::vector<std::string> forums;
  std::vector<std::string> join;
  for (int a = 1; a <= layout.areas; ++a) {
    forums.push_back(AreaName(a) + " /qn=a" + std::to_string(a));
    join.push_back(AreaName(a) + " 0\n");
    fs::create_directories(AreaDirectory(root, a));
  }
  Written(board.WriteForums(forums), board.ForumsFile());
  std::shuffle(join.begin(), join.end(), random);
  std::string join_text;
  for (const std::string& line : join) join_text += line;
  Written(board.WriteJoin(join_text), board.JoinFile());
  Written(board.WriteConfig("BBSid=BENCH\nBBSname=Bench Board\nScanDir=" + root + "/tmp\nMsgDir=" + root +
                            "/tmp\nCompDir=" + root + "/tmp\nLocalQWKDir=" + root + "/tmp\nLogFile=" +
                            board.LogFile() + "\nMaxMsgsPer=5000000\nMaxMsgsTotal=5000000\n"),
          board.ConfigFile());
  int per_area = (layout.messages + layout.areas - 1) / std::max(layout.areas, 1);
  for (int a = 1; a <= layout.areas; ++a) {
    int count = std::min(per_area, layout.messages - (a - 1) * per_area);
    std::vector<int> numbers;
    for (int n = 1; n <= count; ++n) numbers.push_back(n);
    std::shuffle(numbers.begin(), numbers.end(), random);
    const std::string forum = AreaName(a);
    for (int number : numbers) {
      std::string name = std::to_string(number);
      Written(board.PutMessage(forum, name, layout.todays_mail ? MakeTodaysArticle(a, number, layout, random)
                                                               : MakeArticle(a, number, layout, random)),
              AreaDirectory(root, a) + "/" + name);
    }
  }
}
