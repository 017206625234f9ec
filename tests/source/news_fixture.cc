#include "source/news_fixture.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/program_run.h"

std::map<std::string, std::map<int, std::string>> NewsDownloadTest::SpoolArticles() const {
  std::map<std::string, std::map<int, std::string>> groups;
  for (const char* group : {"comp.foo", "local.chat"}) {
    std::map<int, std::string>& articles = groups[group];
    for (const std::string& name : ListDir(board.AreaDir(group))) {
      articles[std::stoi(name)] = ReadFile(board.AreaDir(group) + "/" + name).value_or("");
    }
  }
  return groups;
}

void NewsDownloadTest::ForumsFromServer(const std::vector<std::string>& lines) {
  std::string text = "DEFAULT /dir=" + board.NewsDir() + "\n";
  for (const std::string& line : lines) text += line + "\n";
  WriteFile(board.ForumsFile(), text);
}

void NewsDownloadTest::Configure(const std::string& lines) {
  WriteConfig("QWKwelcome=" + dir.path() + "/bulletins/welcome.txt\n"
              "QWKnews=" + dir.path() + "/bulletins/news.txt\n"
              "QWKbye=" + dir.path() + "/bulletins/bye.txt\n" + lines);
}

std::string NewsDownloadTest::Download(const std::string& key, const std::string& name) {
  std::remove(board.LogFile().c_str());
  ProcessResult run = RunLocal({"/UJOE", "/BLOCAL", "Joe", "Caller"}, key + "Y");
  last_log = LogLines();
  last_screen = run.out;
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err << last_log;
  std::vector<std::string> held = ListDir(dir / "hold");
  std::string unpacked;
  for (const std::string& file : held) {
    if (file == ".keep") continue;
    unpacked = Unzip(dir / ("hold/" + file), name);
    std::remove((dir / ("hold/" + file)).c_str());
  }
  return unpacked;
}

std::map<std::string, std::string> NewsDownloadTest::Files(const std::string& unpacked) const {
  std::map<std::string, std::string> files;
  static const std::regex date_line("\n[0-9]{2}-[0-9]{2}-[0-9]{4},[0-9]{2}:[0-9]{2}:[0-9]{2}\r\n");
  for (const std::string& name : ListDir(unpacked)) {
    std::string bytes = ReadFile(unpacked + "/" + name).value_or("");
    if (name == "CONTROL.DAT") bytes = std::regex_replace(bytes, date_line, "\n(date)\r\n");
    files[name] = bytes;
  }
  return files;
}

bool MakeCertificates(const std::string& dir, const std::string& subject_alt_name) {
  const std::string kOpenssl = "/usr/bin/openssl";
  WriteFile(dir + "/ext.cnf", "subjectAltName=" + subject_alt_name + "\n");
  const std::vector<std::vector<std::string>> steps = {
      {kOpenssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
       dir + "/ca.key", "-out", dir + "/ca.pem", "-days", "2", "-subj", "/CN=Tessary Test CA", "-addext",
       "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"},
      {kOpenssl, "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
       dir + "/server.key", "-out", dir + "/server.csr", "-subj", "/CN=news server"},
      {kOpenssl, "x509", "-req", "-in", dir + "/server.csr", "-CA", dir + "/ca.pem", "-CAkey", dir + "/ca.key",
       "-CAcreateserial", "-out", dir + "/server.pem", "-days", "2", "-extfile", dir + "/ext.cnf"},
  };
  for (const std::vector<std::string>& step : steps) {
    ProcessResult made = RunProgram(step, dir, {"PATH=/usr/bin:/bin"}, "", 30);
    if (made.exit_code != 0) return false;
  }
  return true;
}
