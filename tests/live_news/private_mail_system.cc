#include "live_news/private_mail_system.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "support/board_files.h"

namespace {

constexpr char kExim[] = "/usr/sbin/exim4";
// Who the MTA runs as and delivers as: it never delivers as root.
constexpr char kMailUser[] = "nobody";

std::string EximConf(const std::string& root, const std::vector<std::string>& users) {
  std::string list;
  for (const std::string& user : users) list += (list.empty() ? "" : " : ") + user;
  return "primary_hostname = tessary.test\n"
         "qualify_domain = tessary.test\n"
         "domainlist local_domains = tessary.test : localhost\n"
         "spool_directory = " + root + "/spool\n"
         "log_file_path = " + root + "/log/%slog\n"
         "exim_user = " + kMailUser + "\n"
         "exim_group = nogroup\n"
         "trusted_users = root\n"
         "never_users =\n"
         "keep_environment =\n"
         "daemon_smtp_ports =\n"
         "begin routers\n"
         "local_user:\n"
         "  driver = accept\n"
         "  domains = +local_domains\n"
         "  local_parts = " + list + "\n"
         "  transport = mailbox\n"
         "begin transports\n"
         "mailbox:\n"
         "  driver = appendfile\n"
         // The matched list entry, not the address's own text, names the file.
         "  file = " + root + "/mail/$local_part_data\n"
         "  user = " + kMailUser + "\n"
         "  group = nogroup\n"
         "  mode = 0600\n"
         "  delivery_date_add\n"
         "  envelope_to_add\n"
         "  return_path_add\n"
         "begin retry\n"
         "* * F,1m,1m\n";
}

}  // namespace

std::string PrivateMailSystem::MissingPiece() {
  if (geteuid() != 0) return "not running as root (the MTA delivers as another user)";
  if (access(kExim, X_OK) != 0) return std::string(kExim) + " is not installed (scripts/need-news.sh installs exim4-daemon-light)";
  if (getpwnam(kMailUser) == nullptr) return std::string("no user ") + kMailUser;
  return "";
}

bool PrivateMailSystem::Start(const std::vector<std::string>& users, std::string* why) {
  Stop();
  std::string pattern = "/tmp/tessary-mta-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    *why = "cannot make a directory under /tmp";
    return false;
  }
  root_ = pattern;
  chmod(root_.c_str(), 0755);
  for (const char* dir : {"spool", "log", "mail"}) MakeDirs(root_ + "/" + dir);
  // The MTA writes its spool and log as its own user, the mailboxes as the
  // delivering user; the test reads them as root.
  struct passwd* mail_user = getpwnam(kMailUser);
  bool made = mail_user != nullptr && chown((root_ + "/spool").c_str(), mail_user->pw_uid, mail_user->pw_gid) == 0 &&
              chown((root_ + "/log").c_str(), mail_user->pw_uid, mail_user->pw_gid) == 0 &&
              chown((root_ + "/mail").c_str(), mail_user->pw_uid, mail_user->pw_gid) == 0 &&
              WriteFile(root_ + "/exim.conf", EximConf(root_, users)) &&
              // -odi: each message is delivered before sendmail returns, so a
              // test reads the mailbox with no queue runner to wait for.
              WriteFile(sendmail(), "#!/bin/sh\nexec " + std::string(kExim) + " -C " + root_ +
                                        "/exim.conf -odi \"$@\"\n") &&
              chmod(sendmail().c_str(), 0755) == 0;
  if (!made) {
    *why = "cannot write the MTA's tree in " + root_;
    Stop();
    return false;
  }
  return true;
}

void PrivateMailSystem::Stop() {
  if (root_.empty()) return;
  RemoveTree(root_);
  root_.clear();
}
