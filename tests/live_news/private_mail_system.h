// A mail system of the test's own: Debian's Exim run with a configuration file
// written into a temporary tree (spool, log, mailboxes), delivering in the
// foreground to one mailbox file a listed user. It starts no daemon, and
// nothing of the machine's own /etc/exim4, /var/spool or /var/mail is used.
#pragma once

#include <string>
#include <vector>

class PrivateMailSystem {
 public:
  PrivateMailSystem() = default;
  ~PrivateMailSystem() { Stop(); }
  PrivateMailSystem(const PrivateMailSystem&) = delete;
  PrivateMailSystem& operator=(const PrivateMailSystem&) = delete;

  /// Why the mail system cannot run on this machine, or "" when it can.
  static std::string MissingPiece();

  /// Writes the tree for these local users; false with the reason in `why`.
  bool Start(const std::vector<std::string>& users, std::string* why);
  /// Removes the tree. Safe to call twice.
  void Stop();

  /// The sendmail command of this system: the MTA with its private configuration.
  std::string sendmail() const { return root_ + "/sendmail"; }
  /// The mailbox file of a local user (mbox, one "From " line a message).
  std::string Mailbox(const std::string& user) const { return root_ + "/mail/" + user; }
  /// What a child program needs to send through the shipped mail wrapper.
  std::vector<std::string> Environment() const { return {"TESSARY_SENDMAIL=" + sendmail()}; }

 private:
  std::string root_;
};
