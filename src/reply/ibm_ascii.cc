#include "reply/ibm_ascii.h"

#include <string_view>

namespace {

// 80h to FFh in order: each character as the nearest ASCII one a reader of
// the posted text would recognise. Letters lose their accents, line-drawing
// characters become "|", "-" or "+", and signs with no ASCII likeness become
// "?". No entry is a control character, so a letter can never end a line or
// a DOS text file in the hand-off.
constexpr std::string_view kAsciiHigh =
    "CueaaaaceeeiiiAA"   // 80h  Ç ü é â ä à å ç ê ë è ï î ì Ä Å
    "EaAooouuyOUcLYPf"   // 90h  É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    "aiounNao?--?\?!<>"   // A0h  á í ó ú ñ Ñ ª º ¿ ⌐ ¬ ½ ¼ ¡ « »
    "||||++++++|+++++"   // B0h  shades, box drawing
    "++++-+++++++++++"   // C0h
    "+++++++++++|||||"   // D0h  box drawing, blocks
    "ABGpSsutFOOd?fe?"   // E0h  α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩
    "=+><?\?/~***vn2* ";  // F0h  ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ nbsp

static_assert(kAsciiHigh.size() == 128, "one ASCII character for each of 80h to FFh");

}  // namespace

uint8_t IbmToAscii(uint8_t byte) {
  if (byte < 0x80) return byte;
  return static_cast<uint8_t>(kAsciiHigh[byte - 0x80]);
}
