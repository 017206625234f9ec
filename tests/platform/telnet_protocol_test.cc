// The telnet protocol alone: what the door offers, how it answers each
// request, and what of the caller's bytes are the caller's.
#include <gtest/gtest.h>

#include <string>

#include "platform/telnet_protocol.h"
#include "test_support.h"

namespace {

// Readable byte strings: I = IAC, then the verb and option as bytes.
std::string I(uint8_t verb, uint8_t option) { return {'\xFF', static_cast<char>(verb), static_cast<char>(option)}; }
const std::string kIacIac = "\xFF\xFF";
constexpr uint8_t kDo = 253, kDont = 254, kWill = 251, kWont = 252;
constexpr uint8_t kBinary = 0, kEcho = 1, kSga = 3, kTerminalType = 24, kWindowSize = 31, kLinemode = 34;

TEST(TelnetProtocolTest, TheDoorOffersEchoAndGoAheadSuppressionAndAsksForBinaryBothWays) {
  TelnetProtocol telnet;
  std::string wire;
  telnet.Start(wire);
  EXPECT_EQ(wire, I(kWill, kEcho) + I(kWill, kSga) + I(kDo, kBinary) + I(kWill, kBinary));
}

struct Exchange {
  const char* description;
  std::string from_caller;
  /// What the door's side hands on as the caller's bytes.
  std::string data;
  /// What the door answers on the line.
  std::string answers;
  bool keys = true;
};

const Exchange kExchanges[] = {
    {"the answers to the door's own requests get no reply",
     I(kDo, kEcho) + I(kDo, kSga) + I(kWill, kBinary) + I(kDo, kBinary), "", ""},
    {"a refusal of the door's own request gets no reply", I(kDont, kEcho) + I(kWont, kBinary), "", ""},
    {"an option the door does not do is refused", I(kDo, kTerminalType) + I(kDo, kLinemode),
     "", I(kWont, kTerminalType) + I(kWont, kLinemode)},
    {"an option the caller offers and the door does not want is refused", I(kWill, kWindowSize) + I(kWill, kTerminalType),
     "", I(kDont, kWindowSize) + I(kDont, kTerminalType)},
    {"the caller suppressing go-ahead is welcome", I(kWill, kSga), "", I(kDo, kSga)},
    {"switching an agreed option off is acknowledged once", I(kDo, kEcho) + I(kDont, kEcho) + I(kDont, kEcho), "",
     I(kWont, kEcho)},
    {"a request repeated after agreement gets no reply", I(kDo, kEcho) + I(kDo, kEcho) + I(kWill, kBinary) + I(kWill, kBinary),
     "", ""},
    {"the caller turning off what was never on gets no reply", I(kWont, kWindowSize) + I(kDont, kTerminalType), "", ""},
    {"IAC IAC is one FFh", "a" + kIacIac + "b", "a\xFF" "b", ""},
    {"CR NUL is one Enter", "y\r" + std::string(1, '\0') + "n", "y\rn", ""},
    {"CR LF is one Enter", "y\r\nn", "y\rn", ""},
    {"a subnegotiation never reaches the door",
     "x" + std::string("\xFF\xFA\x18\x00" "ANSI\xFF\xF0", 10) + "y", "xy", ""},
    {"a subnegotiation ends only at IAC SE", std::string("\xFF\xFA\x1F\xFF\xFF\x50\xF0q\xFF\xF0", 10) + "d", "d", ""},
    {"commands without an option carry nothing", "a\xFF\xF1" "b\xFF\xF6\xFF\xF9\xFF\xF4" "c", "abc", ""},
    {"negotiation between keys leaves the keys alone", "d" + I(kDo, kTerminalType) + "\r" + I(kWill, kWindowSize) + "\n",
     "d\r", I(kWont, kTerminalType) + I(kDont, kWindowSize)},
    {"a transfer's bytes keep CR LF", "\r\n\r" + std::string(1, '\0'), "\r\n\r", "", false},
    {"in binary a transfer's CR NUL is two bytes", I(kWill, kBinary) + "\r" + std::string(1, '\0') + kIacIac, std::string("\r\0\xFF", 3),
     "", false},
};

class TelnetExchangeTest : public testing::TestWithParam<Exchange> {};

// Each exchange is fed whole and then a byte at a time: a command split
// between two reads is the same command.
TEST_P(TelnetExchangeTest, TheCallerSendsThis) {
  const Exchange& e = GetParam();
  for (bool bytewise : {false, true}) {
    TelnetProtocol telnet;
    std::string start, data, wire;
    telnet.Start(start);
    const auto* bytes = reinterpret_cast<const uint8_t*>(e.from_caller.data());
    if (bytewise) {
      for (std::size_t i = 0; i < e.from_caller.size(); ++i) telnet.Decode(bytes + i, 1, e.keys, data, wire);
    } else {
      telnet.Decode(bytes, e.from_caller.size(), e.keys, data, wire);
    }
    EXPECT_EQ(data, e.data) << (bytewise ? "a byte at a time" : "whole");
    EXPECT_EQ(wire, e.answers) << (bytewise ? "a byte at a time" : "whole");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TelnetExchangeTest, testing::ValuesIn(kExchanges),
                         [](const testing::TestParamInfo<Exchange>& param) { return CaseName(param.param.description); });

std::string Encoded(TelnetProtocol& telnet, const std::string& bytes) {
  std::string wire;
  telnet.Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), wire);
  return wire;
}

TEST(TelnetProtocolTest, OutgoingFFhIsDoubledAndABareCrGetsItsNulUntilBinaryIsAgreed) {
  TelnetProtocol telnet;
  std::string start, data, wire;
  telnet.Start(start);
  EXPECT_EQ(Encoded(telnet, "\xFFx\r\nA\rB"), "\xFF\xFFx\r\nA\r" + std::string(1, '\0') + "B");
  // A CR at the end of one block learns its follower from the next.
  EXPECT_EQ(Encoded(telnet, "C\r"), "C\r");
  EXPECT_EQ(Encoded(telnet, "\n"), "\n");
  EXPECT_EQ(Encoded(telnet, "\r"), "\r");
  // A command in between must not split CR from what completes it.
  const std::string refuse = I(kDo, kTerminalType);
  telnet.Decode(reinterpret_cast<const uint8_t*>(refuse.data()), refuse.size(), true, data, wire);
  EXPECT_EQ(wire, std::string(1, '\0') + I(kWont, kTerminalType));
  const std::string agree = I(kDo, kBinary);
  wire.clear();
  telnet.Decode(reinterpret_cast<const uint8_t*>(agree.data()), agree.size(), true, data, wire);
  EXPECT_TRUE(telnet.OursOn(kBinary));
  EXPECT_EQ(Encoded(telnet, "A\rB\xFF"), "A\rB\xFF\xFF");
}

}  // namespace
