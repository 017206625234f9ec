// The 4-byte Microsoft Binary Format single that the index files hold record
// numbers in: 23 mantissa bits, then the sign, then an exponent biased by 129
// (IEEE's 127 plus 2, as MBF's point sits before the hidden bit).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "records/record_field.h"

namespace mbf_single {
constexpr RecordField kMantissaLow{0, 2}, kSignAndMantissaHigh{2, 1}, kExponent{3, 1};
constexpr std::size_t kSize = 4;
constexpr RecordField kFields[] = {kMantissaLow, kSignAndMantissaHigh, kExponent};
static_assert(TilesRecord(kFields, kSize));
}  // namespace mbf_single

/// An IEEE single as the 4 bytes of an MBF single, in file order.
std::array<uint8_t, mbf_single::kSize> ToMbfSingle(float value);

/// The value of an MBF single's 4 bytes, in file order.
float FromMbfSingle(const uint8_t* bytes);
