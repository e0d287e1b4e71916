/*
 * Checks platform::TryStrToInt and TryStrToInt64 against one table of texts, and checks that
 * platform::TypeName gives readable type names. Each table row gives the expected 64-bit value, or
 * none when the text must be rejected. The 32-bit result is worked out from the same row: it must
 * succeed only when the value lies within the int32 range.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <utility>

#include "IntegerText.h"
#include "TypeName.h"

namespace {

// The 32-bit reading takes what the 64-bit one takes, where it fits.
TEST(IntegerText, OneSignAndDigitsAndNothingElse) {
    // An empty optional means the text must be rejected. "2147483648" fits 64 bits but is one past
    // INT32_MAX, and "9223372036854775808" is one past INT64_MAX.
    const std::pair<const char*, std::optional<int64_t>> rows[] = {
        {"0", 0},
        {"+7", 7},
        {"-15", -15},
        {"-2147483648", INT32_MIN},
        {"2147483648", 2147483648LL},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", {}},
        {"+-5", {}},
        {"-+5", {}},
        {"--5", {}},
        {"+", {}},
        {"-", {}},
        {"", {}},
        {" 5", {}},
        {"5 ", {}},
        {"1.0", {}},
        {"0x10", {}},
        {"$10", {}},
    };
    for (const auto& [text, number] : rows) {
        SCOPED_TRACE(text);
        // For example, 2147483648 makes fits false, so TryStrToInt must fail on it while
        // TryStrToInt64 succeeds.
        const bool fits = number && *number >= INT32_MIN && *number <= INT32_MAX;
        int32_t value32 = 0;
        int64_t value64 = 0;
        EXPECT_EQ(platform::TryStrToInt(text, value32), fits);
        // Both outputs start at 0, and each must still be 0 after any rejected text.
        EXPECT_EQ(value32, fits ? *number : 0);
        EXPECT_EQ(platform::TryStrToInt64(text, value64), number.has_value());
        EXPECT_EQ(value64, number.value_or(0));
    }
}

TEST(TypeName, ReadsAsTheSourceWritesIt) {
    EXPECT_EQ(platform::TypeName(typeid(std::runtime_error)), "std::runtime_error");
    EXPECT_EQ(platform::TypeName(typeid(int)), "int");
}

}  // namespace
