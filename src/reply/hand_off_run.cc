#include "reply/hand_off_run.h"

#include <string>

#include "base/activity_log.h"
#include "base/door_session.h"
#include "base/program_runner.h"
#include "reply/hand_off_file.h"
#include "reply/hand_off_form.h"
#include "reply/kept_replies.h"
#include "reply/news_post.h"

namespace {

const char* ProgramName(ReplyTarget target) {
  return target == ReplyTarget::kNews ? "RNews.Exe" : "RMail.Exe";
}

// A reply the program did not take would be lost with the work directories:
// its file is kept for the sysop, and the caller and the log are told.
void KeepNotTaken(ReplyTarget target, const std::string& caller_reason, const std::string& log_reason) {
  KeepReply(std::string(ProgramName(target)) + " did not take this message (" + caller_reason + ").\n",
            std::string(ProgramName(target)) + " " + log_reason);
}

}  // namespace

HandOffResult HandOffReply(ReplyTarget target, std::string_view address, std::string_view message_id) {
  if (target == ReplyTarget::kNews && NewsRepliesArePosted()) return PostNewsReply(message_id);
  const HandOffForm& form = ChosenHandOffForm();
  std::string refusal;
  switch (form.Ready(target, address, message_id, refusal)) {
    case HandOffReadiness::kKept:
      KeepNotTaken(target, refusal, "not run: " + refusal);
      return HandOffResult::kNotTaken;
    case HandOffReadiness::kRefused:
      return HandOffResult::kNotTaken;
    case HandOffReadiness::kReady:
      break;
  }
  std::string tail = HandOffCommandTail(target, address);
  // Cut to a DOS command line, a long address would take the redirection
  // with it, and the program would read the door's own input (the caller's
  // line, on a standard-input line) in place of the hand-off file.
  if (!CommandTailFits(tail)) {
    KeepNotTaken(target, "command line too long", "not run: command line too long");
    return HandOffResult::kNotTaken;
  }
  int16_t code = RunCommand(tail);
  // The Message-ID finds the reply again in the news server's or MTA's logs.
  std::optional<std::string> taken_id = code == 0 ? form.TakenId() : std::nullopt;
  if (taken_id) WriteLog(FormatScratch("+ %s took %s", ProgramName(target), taken_id->c_str()));
  if (code == 0) return HandOffResult::kTaken;
  if (form.SaysAlreadyPosted(target, code)) return HandOffResult::kAlreadyPosted;
  // What the program said (a news server's refusal) goes to the log and with
  // the reason the reply was kept.
  LogChildErrors();
  std::string said = ProgramRunner.LastChildErrors;
  KeepNotTaken(target, "exit code " + std::to_string(code),
               "returned " + std::to_string(code) + (said.empty() ? std::string() : " (" + said + ")"));
  return HandOffResult::kNotTaken;
}
