#include <gtest/gtest.h>

#include <stdexcept>

#include "IntegerText.h"
#include "TypeName.h"

namespace {

TEST(IntegerText, OneSignAndDigitsAndNothingElse) {
    struct Row {
        const char* text;
        bool read32;
        int32_t value32;
        bool read64;
        int64_t value64;
    };
    const Row rows[] = {
        {"0", true, 0, true, 0},
        {"+7", true, 7, true, 7},
        {"-15", true, -15, true, -15},
        {"-2147483648", true, INT32_MIN, true, -2147483648LL},
        {"2147483648", false, 0, true, 2147483648LL},
        {"9223372036854775807", false, 0, true, INT64_MAX},
        {"9223372036854775808", false, 0, false, 0},
        {"+-5", false, 0, false, 0},
        {"-+5", false, 0, false, 0},
        {"--5", false, 0, false, 0},
        {"+", false, 0, false, 0},
        {"-", false, 0, false, 0},
        {"", false, 0, false, 0},
        {" 5", false, 0, false, 0},
        {"5 ", false, 0, false, 0},
        {"1.0", false, 0, false, 0},
        {"0x10", false, 0, false, 0},
        {"$10", false, 0, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        int32_t value32 = 0;
        int64_t value64 = 0;
        EXPECT_EQ(platform::TryStrToInt(row.text, value32), row.read32);
        EXPECT_EQ(value32, row.value32);
        EXPECT_EQ(platform::TryStrToInt64(row.text, value64), row.read64);
        EXPECT_EQ(value64, row.value64);
    }
}

TEST(TypeName, ReadsAsTheSourceWritesIt) {
    EXPECT_EQ(platform::TypeName(typeid(std::runtime_error)), "std::runtime_error");
    EXPECT_EQ(platform::TypeName(typeid(int)), "int");
}

}  // namespace
