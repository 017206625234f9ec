/*
 * Converts between IEEE and MBF singles by moving bits, without arithmetic, so the 23 mantissa
 * bits pass through unchanged.
 */
#include "records/mbf_single.h"

#include <bit>

std::array<uint8_t, mbf_single::kSize> ToMbfSingle(float value) {
  using namespace mbf_single;
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const uint32_t sign = bits >> 31;
  const uint32_t exponent = (bits >> 23) & 0xFF;
  const uint32_t mantissa = bits & 0x7FFFFF;
  std::array<uint8_t, kSize> bytes = {0, 0, 0, 0};
  // MBF has no denormals; its zero is an exponent byte of 0.
  if (exponent == 0) return bytes;
  PutU16Le(bytes.data(), kMantissaLow.offset, static_cast<uint16_t>(mantissa & 0xFFFF));
  bytes[kSignAndMantissaHigh.offset] = static_cast<uint8_t>((sign << 7) | (mantissa >> 16));
  // Worked example: 5.0 has IEEE exponent 129 and mantissa 200000h, so it is stored as 00 00 20
  // 83. Magnitudes below 2^127 keep the sum within the byte.
  bytes[kExponent.offset] = static_cast<uint8_t>((exponent + 2) & 0xFF);
  return bytes;
}

float FromMbfSingle(const uint8_t* b) {
  using namespace mbf_single;
  const uint32_t exponent = b[kExponent.offset];
  // The other bytes are ignored here, so a zero with leftover mantissa bits still reads as 0.
  if (exponent == 0) return 0;
  const uint32_t high = b[kSignAndMantissaHigh.offset];
  const uint32_t bits = ((high & 0x80) << 24) | ((exponent - 2) << 23) | ((high & 0x7F) << 16) |
                        GetU16Le(b, kMantissaLow.offset);
  return std::bit_cast<float>(bits);
}
