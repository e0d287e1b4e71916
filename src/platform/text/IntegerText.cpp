/*
 * Parses whole decimal integers of both widths through one template, which checks the sign and the
 * first digit itself and leaves range and trailing text to std::from_chars.
 */
#include "IntegerText.h"

#include <charconv>

namespace platform {
namespace {

template <class Number>
bool ReadInteger(std::string_view S, Number& Value) {
    // from_chars takes a "-" but no "+"; either may stand once, right before the digits.
    const bool plus = S.starts_with('+');
    if (plus) {
        S.remove_prefix(1);
    }
    // digits is the index of the first digit: 1 past a leading "-" kept for from_chars, else 0. So
    // "+-5" loses its "+" and then fails, because "-" sits at index 0.
    const size_t digits = !plus && S.starts_with('-') ? 1 : 0;
    if (S.size() <= digits || S[digits] < '0' || S[digits] > '9') {
        return false;
    }
    Number parsed{};
    const auto [end, error] = std::from_chars(S.data(), S.data() + S.size(), parsed);
    // An out-of-range value or text after the digits fails here (for "12a", from_chars stops at
    // 'a'), and Value stays untouched.
    if (error != std::errc() || end != S.data() + S.size()) {
        return false;
    }
    Value = parsed;
    return true;
}

}  // namespace

bool TryStrToInt(std::string_view S, int32_t& Value) {
    return ReadInteger(S, Value);
}

bool TryStrToInt64(std::string_view S, int64_t& Value) {
    return ReadInteger(S, Value);
}

}  // namespace platform
