/*
 * Imports one unpacked text reply, from the question about email to the closing FinishUpload. The
 * text passes once from the .TXT file to the hand-off file, and CopyTextLines feeds the digest the
 * very bytes it writes, so the two cannot differ. Once the hand-off file has closed without error
 * and the recipient has been allowed, HandOverOnce compares that digest with the record loaded
 * earlier and decides whether to post.
 */
#include "reply/text_reply.h"

#include <cstring>
#include <string>

#include "base/activity_log.h"
#include "base/ascii_case.h"
#include "base/door_session.h"
#include "link/caller_io.h"
#include "platform/dos_file.h"
#include "reply/hand_off_file.h"
#include "reply/hand_off_form.h"
#include "reply/kept_replies.h"
#include "reply/qwk_reply.h"
#include "reply/recipient.h"
#include "reply/reply_tally.h"
#include "reply/sent_replies.h"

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

// Copies the reply in pieces of up to 128 bytes. The hand-off file is DOS text
// and stores every line feed as CR LF, so the CR of a DOS line end is left
// out; one that ends a piece waits to see whether a line feed follows it.
void CopyTextLines(DosStream* reply, DosStream* hand_off, ReplyDigest& digest) {
  uint8_t text[kBlock];
  // One byte more than a piece: a carriage return held from the last piece can come out ahead of
  // 128 ordinary bytes, which makes 129.
  uint8_t out[kBlock + 1];
  bool held_cr = false;
  for (;;) {
    std::size_t got = DosRead(reply, text, sizeof text);
    std::size_t n = 0;
    for (std::size_t i = 0; i < got; ++i) {
      if (held_cr && text[i] != '\n') out[n++] = '\r';
      held_cr = text[i] == '\r';
      if (!held_cr) out[n++] = TranslateIbmChar(text[i]);
    }
    // The read that returns nothing still makes a pass, since a carriage return at the very end of
    // the file has no later byte to release it.
    if (got == 0 && held_cr) out[n++] = '\r';
    DosWrite(hand_off, out, n);
    AddDigestText(digest, out, n);
    if (got == 0) return;
  }
}

}  // namespace

void ImportUnpackedTextReply() {
  ReplyTarget target = AskIfEmail() ? ReplyTarget::kMail : ReplyTarget::kNews;
  PutText("Importing reply...                                   \n");
  std::string path = std::string(Session.MsgDir.view()) + "/" + std::string(Session.BBSid.view()) + ".TXT";
  DosFile reply_file(DosOpenRegular(path, "rb"));
  DosStream* reply = reply_file.get();
  if (reply == nullptr) Fatal(FormatScratch("! Can't read %s", path.c_str()));
  DosFile hand_off_file(CreateHandOffFile());
  DosStream* hand_off = hand_off_file.get();
  LoadSentReplies();

  uint8_t text[kBlock];
  std::string address;
  RecipientCheck recipient = RecipientCheck::kAllowed;
  if (target == ReplyTarget::kMail) {
    std::size_t got = DosRead(reply, text, sizeof text);
    // The search for an address used up to 128 bytes of the text; without going back they would be
    // missing from the copy.
    DosSeek(reply, 0, kDosSeekSet);
    address = ReadToAddress(text, static_cast<int>(got), true, recipient);
  }
  WriteHandOffHeader(hand_off, target, address, nullptr, nullptr);
  BeginReceiptLine(target == ReplyTarget::kMail ? "Email to " + address : std::string("News"), "text reply");
  ReplyDigest digest;
  AddDigestField(digest, target == ReplyTarget::kMail ? "mail" : "news");
  AddDigestField(digest, address);
  CopyTextLines(reply, hand_off, digest);
  DosPuts(hand_off, "\n");
  // Release gives the stream up to CloseHandOffFile, so the DosFile does not close it a second
  // time.
  bool written = CloseHandOffFile(hand_off_file.release());
  reply_file.reset();

  if (!written) {
    PutText("This reply could not be written out (the disk may be full); it stays for your next upload.\n");
    CountReply(ReplyOutcome::kLeft, "its hand-off file could not be written");
  } else if (recipient != RecipientCheck::kAllowed) {
    KeepRefusedRecipient(recipient, address);
  } else if (HandOverOnce(target, address, digest)) {
    PutText("Message Imported\n");
  }
  ReplyTally.Finished = true;
  FinishUpload();
}
