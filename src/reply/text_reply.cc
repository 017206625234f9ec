#include "reply/text_reply.h"

#include <cstring>
#include <string>

#include "link/caller_io.h"
#include "platform/dos_file.h"
#include "reply/hand_off.h"
#include "reply/qwk_reply.h"
#include "session/activity_log.h"
#include "session/ascii_case.h"
#include "session/door_session.h"
#include "transfer/reply_receive.h"

namespace {

constexpr std::size_t kBlock = 128;

bool AskIfEmail() {
  PutText("\f");
  for (;;) {
    PutText("\nIs this an Email message? (Yes or No) [y,N] -> ");
    char key = KeyLetter(GetKey());
    if (key == 'Y') {
      PutText("Y\n");
      return true;
    }
    if (key == 'N' || key == 13 || key == 'H') {
      PutText("N\n");
      return false;
    }
  }
}

}  // namespace

void ImportUnpackedTextReply() {
  ReplyTarget target = AskIfEmail() ? ReplyTarget::kMail : ReplyTarget::kNews;
  PutText("Importing reply...                                   \n");
  std::string path = std::string(Session.MsgDir.view()) + "/" + std::string(Session.BBSid.view()) + ".TXT";
  DosStream* reply = DosOpen(path, "rb");
  if (reply == nullptr) Fatal(FormatScratch("! Can't read %s", path.c_str()));
  DosStream* hand_off = CreateHandOffFile();

  uint8_t text[kBlock];
  bool skip = false;
  std::string address;
  if (target == ReplyTarget::kMail) {
    std::size_t got = DosRead(reply, text, sizeof text);
    DosSeek(reply, 0, kDosSeekSet);
    address = ReadToAddress(text, static_cast<int>(got), true, skip);
  }
  WriteHandOffHeader(hand_off, target, address, nullptr, nullptr);
  for (;;) {
    std::memset(text, ' ', sizeof text);
    std::size_t got = DosRead(reply, text, sizeof text);
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i) text[i] = TranslateIbmChar(text[i]);
    DosWrite(hand_off, text, got);
  }
  DosPuts(hand_off, "\n");
  DosClose(hand_off);
  DosClose(reply);

  if (skip) {
    SkipReply();
  } else if (HandOffReply(target, address)) {
    PutText("Message Imported\n");
  }
  ClearWorkDirs();
}

void ImportTextReply() {
  if (UnpackReplies() == 1) return;
  ImportUnpackedTextReply();
}
