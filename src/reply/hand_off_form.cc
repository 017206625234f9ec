#include "reply/hand_off_form.h"

#include "base/door_session.h"
#include "reply/hand_off_run.h"
#include "reply/ibm_ascii.h"
#include "reply/recipient.h"
#include "reply/unix_hand_off.h"

namespace {

// The hand-off file as the door wrote it, for Waffle's RNews and RMail.
class WaffleForm : public HandOffForm {
 public:
  uint8_t CarriedByte(uint8_t byte) const override { return IbmToAscii(byte); }
  // The importers skip unsafe addresses already; this guards every other caller.
  HandOffReadiness Ready(ReplyTarget target, std::string_view address, std::string_view,
                         std::string&) const override {
    return target == ReplyTarget::kMail && !AddressIsSafe(address) ? HandOffReadiness::kRefused
                                                                   : HandOffReadiness::kReady;
  }
  std::optional<std::string> TakenId() const override { return std::nullopt; }
  bool SaysAlreadyPosted(ReplyTarget, int16_t) const override { return false; }
  bool CopiesToldApart(ReplyTarget) const override { return false; }
};

// The file rewritten for Unix news and mail programs: it carries the caller's
// letters on as UTF-8 (converted in the rewrite) and a Message-ID made from
// the reply, by which a news server refuses a second copy.
class UnixForm : public HandOffForm {
 public:
  uint8_t CarriedByte(uint8_t byte) const override { return byte; }
  // The rewrite checks the one address of a mail reply itself.
  HandOffReadiness Ready(ReplyTarget target, std::string_view address, std::string_view message_id,
                         std::string& refusal) const override {
    return ConvertHandOffForUnix(target, address, message_id, refusal) ? HandOffReadiness::kReady
                                                                       : HandOffReadiness::kKept;
  }
  std::optional<std::string> TakenId() const override { return LastUnixMessageId(); }
  bool SaysAlreadyPosted(ReplyTarget target, int16_t code) const override {
    return code == kAlreadyPostedCode && target == ReplyTarget::kNews;
  }
  bool CopiesToldApart(ReplyTarget target) const override { return target == ReplyTarget::kNews; }
};

}  // namespace

const HandOffForm& ChosenHandOffForm() {
  static const WaffleForm waffle;
  static const UnixForm unix_form;
  if (Session.HandOffUnix) return unix_form;
  return waffle;
}

uint8_t TranslateIbmChar(uint8_t byte) { return ChosenHandOffForm().CarriedByte(byte); }
