/*
 * Turns the byte stream of a news server into status lines and text blocks, and sends commands and
 * articles the other way. Connect sets the session up; after it a caller queues commands, flushes
 * them together and reads the answers in the order the commands went out, with ReadBlock after a
 * status that announces a block. Reading runs from ReadReply or ReadBlock through NextLine to
 * Fill, over one shared buffer. A failed read, write or framing check closes the connection, since
 * the place in the stream is lost; a refusal code from Command alone leaves it open.
 */
#include "source/nntp_client.h"

#include <cstring>

#include "base/ascii_case.h"
#include "platform/private_file.h"

namespace {

// A status line holds at most 512 octets with its CR LF (RFC 3977, 3.1).
constexpr std::size_t kStatusLineLimit = 512;
// Article lines have no limit in the protocol; one this long is no text a
// reader could show, and holding more would let a server fill the memory.
constexpr std::size_t kBlockLineLimit = 1024 * 1024;
// An article larger than this is refused as a whole, for the same reason.
constexpr std::size_t kBlockLimit = 64 * 1024 * 1024;
constexpr std::size_t kReadPiece = 64 * 1024;

std::string_view StripLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

bool ParsePort(std::string_view digits, uint16_t& port) {
  // Five digits at most keep the sum at 99999 or below, so it cannot overflow before the range
  // check.
  if (digits.empty() || digits.size() > 5) return false;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

std::string NewsServerAddress::Shown() const { return host + ":" + std::to_string(port); }

bool ParseNewsServer(std::string_view text, NewsServerAddress& address, std::string& error) {
  // The reset brings back port 119 and no TLS, which stand when the text gives no port. After a
  // false return the address may be half filled.
  address = NewsServerAddress{};
  if (StartsFolded(text, "nntps://")) {
    address.tls = true;
    address.port = 563;
    text.remove_prefix(8);
  } else if (StartsFolded(text, "nntp://")) {
    text.remove_prefix(7);
  } else {
    error = "NewsServer must begin with nntp:// or nntps://";
    return false;
  }
  if (!text.empty() && text.back() == '/') text.remove_suffix(1);
  if (text.find('@') != std::string_view::npos) {
    error = "NewsServer must not hold a user name or password (they go in the NewsCredentials file)";
    return false;
  }
  if (text.find_first_of("/?# \t") != std::string_view::npos) {
    error = "NewsServer names a host and a port only";
    return false;
  }
  std::string_view host = text;
  std::size_t colon = text.rfind(':');
  // An IPv6 address has colons of its own, so here only a colon right after the bracket starts a
  // port. In "[::1]:1119" the ] is at 4, which gives host "::1" and colon 5; "[::1]" has no such
  // colon and keeps the scheme's port.
  if (!text.empty() && text.front() == '[') {
    std::size_t close = text.find(']');
    if (close == std::string_view::npos) {
      error = "NewsServer has an unclosed [";
      return false;
    }
    host = text.substr(1, close - 1);
    colon = close + 1 < text.size() && text[close + 1] == ':' ? close + 1 : std::string_view::npos;
  } else if (colon != std::string_view::npos) {
    host = text.substr(0, colon);
  }
  if (colon != std::string_view::npos && !ParsePort(text.substr(colon + 1), address.port)) {
    error = "NewsServer has no port number after its colon";
    return false;
  }
  if (host.empty()) {
    error = "NewsServer names no host";
    return false;
  }
  address.host = host;
  return true;
}

bool ReadNewsCredentials(std::string_view path, NewsCredentials& credentials, std::string& error) {
  std::string content;
  if (!ReadPrivateFile(path, content, error)) return false;
  std::size_t end = content.find('\n');
  credentials.user = StripLineEnd(std::string_view(content).substr(0, end));
  // A file of one line gives an empty password and is still accepted. Without the npos test, end +
  // 1 would wrap to 0 and the user name would be taken as the password.
  credentials.password = end == std::string::npos ? "" : StripLineEnd(std::string_view(content).substr(end + 1));
  // The password holds the rest of the file up to here; cutting at its first line feed drops a
  // third line and what follows.
  std::size_t second_end = credentials.password.find('\n');
  if (second_end != std::string::npos) credentials.password = StripLineEnd(credentials.password.substr(0, second_end));
  if (credentials.user.empty()) {
    error = "the credentials file names no user";
    return false;
  }
  return true;
}

// The smaller of the single wait and the time left: with 30000 ms allowed and 4500 ms to the
// deadline it gives 4500, and 0 once the deadline is past. The deadline starts at 0, so SetBounds
// belongs before Connect.
int NntpClient::Wait() const {
  int64_t left = deadline_ - NetClockMilliseconds();
  if (left < 0) left = 0;
  return left < wait_ms_ ? static_cast<int>(left) : wait_ms_;
}

void NntpClient::Close(bool polite) {
  if (line_ != nullptr && polite) {
    // QUIT is a courtesy: its answer is not waited for.
    std::string ignored;
    NetWrite(*line_, "QUIT\r\n", 1000, ignored);
  }
  // Unread input, unsent commands and the capability list go with the connection, so that a later
  // Connect on this object does not take them for its own.
  line_.reset();
  in_.clear();
  in_at_ = in_end_ = 0;
  out_.clear();
  capabilities_.clear();
}

void NntpClient::Queue(std::string_view command) {
  out_ += command;
  out_ += "\r\n";
}

bool NntpClient::Flush(std::string& error) {
  if (line_ == nullptr) {
    error = "not connected";
    return false;
  }
  bool sent = NetWrite(*line_, out_, Wait(), error);
  // Emptied after a failure too: part of it may have gone out, and sending it again could repeat
  // commands.
  out_.clear();
  if (!sent) Close(false);
  return sent;
}

bool NntpClient::Fill(std::string& error) {
  if (line_ == nullptr) {
    error = "not connected";
    return false;
  }
  // What is left unread moves to the front; the buffer grows only for a line
  // longer than it.
  if (in_at_ > 0) {
    if (in_end_ > in_at_) std::memmove(in_.data(), in_.data() + in_at_, in_end_ - in_at_);
    in_end_ -= in_at_;
    in_at_ = 0;
  }
  // The resize may move the buffer, as the shift above moves its bytes, so a view handed out by
  // NextLine does not outlive this call.
  if (in_.size() - in_end_ < kReadPiece) in_.resize(in_end_ + kReadPiece);
  const int wait = Wait();
  long n = NetRead(*line_, in_.data() + in_end_, in_.size() - in_end_, wait, error);
  if (n > 0) {
    in_end_ += static_cast<std::size_t>(n);
    return true;
  }
  if (n == kNetClosed) error = "the server closed the connection";
  // Rounded up to whole seconds: a wait of 1500 ms is told as 2 s.
  if (n == kNetTimedOut) error = "no answer from the server within " + std::to_string((wait + 999) / 1000) + " s";
  Close(false);
  return false;
}

bool NntpClient::NextLine(std::string_view& line, std::size_t limit, std::string& error) {
  std::size_t searched = in_at_;
  for (;;) {
    const void* lf = searched < in_end_ ? std::memchr(in_.data() + searched, '\n', in_end_ - searched) : nullptr;
    if (lf != nullptr) {
      std::size_t end = static_cast<std::size_t>(static_cast<const char*>(lf) - in_.data());
      // The limit counts the line feed: with 512, a line of 512 bytes in all passes and one of 513
      // does not.
      if (end - in_at_ + 1 > limit) break;
      line = std::string_view(in_.data() + in_at_, end - in_at_ + 1);
      in_at_ = end + 1;
      return true;
    }
    if (in_end_ - in_at_ >= limit) break;
    // Fill moves the unread bytes to the front, so the place searched up to is kept relative to
    // in_at_. With in_at_ 100 and in_end_ 140 the offset is 40, and the search goes on at 40
    // instead of starting over.
    std::size_t offset = in_end_ - in_at_;
    if (!Fill(error)) return false;
    searched = in_at_ + offset;
  }
  error = "the server sent a line longer than " + std::to_string(limit) + " bytes";
  Close(false);
  return false;
}

bool NntpClient::ReadReply(NntpReply& reply, std::string& error) {
  std::string_view line;
  if (!NextLine(line, kStatusLineLimit, error)) return false;
  std::string_view text = StripLineEnd(line);
  // Three digits from 100 to 599, then a space or the end: "211 5 1 5 misc.test" gives code 211
  // and text "5 1 5 misc.test", while "2110" is refused.
  if (text.size() < 3 || text[0] < '1' || text[0] > '5' || text[1] < '0' || text[1] > '9' || text[2] < '0' ||
      text[2] > '9' || (text.size() > 3 && text[3] != ' ')) {
    // The quote is copied out before Close empties the buffer it is a view of.
    error = "the server's answer is not NNTP: " + std::string(text.substr(0, 60));
    Close(false);
    return false;
  }
  reply.code = (text[0] - '0') * 100 + (text[1] - '0') * 10 + (text[2] - '0');
  reply.text = text.size() > 4 ? std::string(text.substr(4)) : std::string();
  return true;
}

// Call it only after a status that announces a block; otherwise the replies that follow are
// swallowed as text until a lone dot comes. On failure the block may hold part of the text.
bool NntpClient::ReadBlock(std::string& block, std::string& error) {
  block.clear();
  std::string_view line;
  for (;;) {
    // The line is a view of the buffer, good until the next read.
    if (!NextLine(line, kBlockLineLimit, error)) {
      // This compares with the exact words Fill writes, so the two must change together.
      if (error == "the server closed the connection") error = "the server closed the connection inside a block";
      return false;
    }
    std::string_view text = line;
    text.remove_suffix(1);  // the line feed
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (!text.empty() && text.front() == '.') {
      // A lone dot ends the block; on other lines one leading dot is taken off, so "..x" becomes
      // ".x".
      if (text.size() == 1) return true;
      text.remove_prefix(1);
    }
    if (block.size() + text.size() + 1 > kBlockLimit) {
      error = "the server sent a block larger than " + std::to_string(kBlockLimit / (1024 * 1024)) + " MiB";
      // The rest of the block is still to come and would be read as replies, so the connection
      // cannot be kept.
      Close(false);
      return false;
    }
    block += text;
    block += '\n';
  }
}

// True means that an answer came, not that the server agreed: the caller checks the code. The
// answer read is the next one owed, so replies to commands sent earlier must be read first.
bool NntpClient::Command(std::string_view command, NntpReply& reply, std::string& error) {
  Queue(command);
  return Flush(error) && ReadReply(reply, error);
}

bool NntpClient::Offers(std::string_view capability) const {
  for (const std::string& line : capabilities_) {
    std::string_view word(line);
    word = word.substr(0, word.find(' '));
    if (EqualFolded(word, capability)) return true;
  }
  return false;
}

bool NntpClient::LoadCapabilities(std::string& error) {
  capabilities_.clear();
  NntpReply reply;
  if (!Command("CAPABILITIES", reply, error)) return false;
  // A server without the command (RFC 977's) answers 500: it offers nothing.
  if (reply.code != 101) return true;
  std::string block;
  if (!ReadBlock(block, error)) return false;
  for (std::size_t at = 0; at < block.size();) {
    // ReadBlock ends each line with a line feed, so one is found here each time.
    std::size_t end = block.find('\n', at);
    capabilities_.push_back(block.substr(at, end - at));
    at = end + 1;
  }
  return true;
}

bool NntpClient::Connect(const NewsServerAddress& address, const NewsCredentials* credentials,
                         const std::string& trust_file, std::string& error) {
  Close(false);
  line_ = NetConnect(address.host, address.port, Wait(), error);
  if (line_ == nullptr) return false;
  if (address.tls && !NetStartTls(*line_, address.host, trust_file, Wait(), error)) {
    Close(false);
    return false;
  }
  NntpReply reply;
  if (!ReadReply(reply, error)) return false;
  if (reply.code != 200 && reply.code != 201) {
    error = "the server turned the door away: " + reply.Line();
    Close(true);
    return false;
  }
  if (!LoadCapabilities(error)) return false;
  // A server that moves readers elsewhere (MODE-READER) or offers nothing is
  // asked to switch to reading.
  if (Offers("MODE-READER") || !Offers("READER")) {
    // An empty capability list lands here as well, so a server that does not know CAPABILITIES is
    // still asked to switch.
    if (!Command("MODE READER", reply, error)) return false;
    if (reply.code != 200 && reply.code != 201) {
      error = "MODE READER refused: " + reply.Line();
      Close(true);
      return false;
    }
    if (!LoadCapabilities(error)) return false;
  }
  // A password is not sent in the clear to a server that offers TLS. Without
  // one there is nothing to hide: servers offer STARTTLS that have no
  // certificate to begin it with.
  if (!address.tls && credentials != nullptr && Offers("STARTTLS")) {
    if (!Command("STARTTLS", reply, error)) return false;
    if (reply.code != 382) {
      error = "STARTTLS refused: " + reply.Line();
      Close(true);
      return false;
    }
    // Bytes already buffered came outside TLS, yet would later be read as if they had come through
    // it.
    if (in_at_ < in_end_) {
      error = "the server sent bytes before TLS began";
      Close(false);
      return false;
    }
    if (!NetStartTls(*line_, address.host, trust_file, Wait(), error)) {
      Close(false);
      return false;
    }
    // The list is asked for again because the earlier one came in the clear and may differ under
    // TLS.
    if (!LoadCapabilities(error)) return false;
  }
  if (credentials != nullptr) {
    if (!Command("AUTHINFO USER " + credentials->user, reply, error)) return false;
    // 381 asks for the password. A server content with the name alone answers 281 at once, and the
    // password is not sent; the check below serves both cases.
    if (reply.code == 381) {
      if (!Command("AUTHINFO PASS " + credentials->password, reply, error)) return false;
    }
    if (reply.code != 281) {
      error = "the server refused the door's login: " + reply.Line();
      Close(true);
      return false;
    }
    if (!LoadCapabilities(error)) return false;
  }
  return true;
}

// True means that the article was sent, not that it was accepted: the server's verdict is still to
// be read with ReadReply.
bool NntpClient::SendArticle(std::string_view article, std::string& error) {
  std::string wire;
  // An estimate of the room for added CRs and dots; a longer result only makes the string grow.
  wire.reserve(article.size() + article.size() / 32 + 8);
  for (std::size_t at = 0; at < article.size();) {
    std::size_t end = article.find('\n', at);
    std::string_view line = article.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.front() == '.') wire += '.';
    wire += line;
    wire += "\r\n";
    // A last line without a line feed still gets its CR LF, and one with it adds no empty line:
    // "a" LF ".b" goes out as "a", "..b" and the closing dot.
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  wire += ".\r\n";
  out_ += wire;
  return Flush(error);
}
