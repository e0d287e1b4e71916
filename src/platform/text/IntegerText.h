#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Decimal digits with at most one "+" or "-" in front and nothing else: no blanks, no second
// sign ("+-5" is no number). False, with Value untouched, for any other text or a number out of
// Value's range.
bool TryStrToInt(std::string_view S, int32_t& Value);
bool TryStrToInt64(std::string_view S, int64_t& Value);

}  // namespace platform
