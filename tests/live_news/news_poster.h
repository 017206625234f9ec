// Articles put into a test's news server through its reader port, with the
// door's own NNTP client: POST, one connection for all of them.
#pragma once

#include <string>
#include <vector>

/// Posts every article (LF line ends, with Newsgroups); false with the server's
/// answer in why when one was not taken.
bool PostArticles(int port, const std::vector<std::string>& articles, std::string* why);

/// A plain article for a group: From, Newsgroups, Subject, Date, a text of
/// the given number of lines.
std::string TestArticle(const std::string& group, const std::string& subject, int lines);
