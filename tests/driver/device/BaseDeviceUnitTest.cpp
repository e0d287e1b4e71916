/*
 * Unit tests for the device base's own routines, run without a link. They cover frame building and
 * the sequence byte, the reply accumulator with its checksum and length checks, token and byte
 * helpers, error texts, the ordered status checks, exception handling and the command-duration
 * callback. TProbeDevice widens access to protected members and stubs the link, and StatusWith
 * builds the six status bytes that the check tests feed in. Each test makes its own device, so no
 * state carries between tests.
 */
#include "BaseDeviceUnit.h"

#include <gtest/gtest.h>

#include "BaseDeviceUnitRO.h"

namespace {

// Opens the frame routines of the base to the tests; it has no link.
class TProbeDevice : public TBaseDeviceRO {
public:
    using TBaseDevice::BuildFrame;
    using TBaseDevice::LogCommandDuration;
    using TBaseDevice::StepSeq;
    // The link stubs report failure and no connection, so only the routines that need no transport
    // are exercised.
    bool SendCommand(uint8_t, TDataBuffer&, TDataBuffer&) override { return false; }
    bool Connect() override { return false; }
    void Disconnect() override {}
    bool IsConnected() override { return false; }
};

// Returns raw status bytes of any length, for tests that need a status that is not six bytes long.
TDataBuffer Status(std::initializer_list<uint8_t> bytes) {
    return TDataBuffer(bytes);
}

// Six status bytes with the given [byte/bit] flags set.
TDataBuffer StatusWith(std::initializer_list<std::pair<int, int>> bits) {
    // Every byte starts at 0x80, and each [byte/bit] pair ORs in one bit, so {{1, 4}} makes byte 1
    // equal to 0x90.
    TDataBuffer status(6, 0x80);
    for (auto [b, n] : bits) {
        status[b] |= static_cast<uint8_t>(1 << n);
    }
    return status;
}

TEST(BaseDeviceFrame, WorkedFrameByteForByte) {
    TProbeDevice device;
    // StepSeq moves 0x20 to 0x21, and BuildFrame uses that as SEQ without stepping again. LEN is
    // 0x20 plus the six bytes from LEN through 0x05, which is 0x26. The BCC is
    // 0x26+0x21+0x4A+0x41+0x42+0x05 = 0x0119, sent as one 0x30-based digit per nibble: 30 31 31
    // 39.
    device.FSeq = 0x20;
    device.StepSeq();
    EXPECT_EQ(
        device.BuildFrame(0x4A, {0x41, 0x42}),
        (TDataBuffer{0x01, 0x26, 0x21, 0x4A, 0x41, 0x42, 0x05, 0x30, 0x31, 0x31, 0x39, 0x03}));
    EXPECT_EQ(device.FSeq, 0x21);
}

TEST(BaseDeviceFrame, EscapesControlBytesButTabAndLineFeed) {
    TProbeDevice device;
    device.FSeq = 0x30;
    // 0x1B goes out as 10 5B and 0x00 as 10 40, that is, 0x10 followed by the byte plus 0x40. The
    // bytes 0x0A, 0x09 and 0x20 pass through unchanged, and LEN 0x29 is 0x20 plus 9. The 17 bytes
    // are four head bytes, seven data bytes on the wire, 0x05, four BCC digits and 0x03.
    const TDataBuffer frame = device.BuildFrame(0x2A, {0x0A, 0x09, 0x1B, 0x00, 0x20});
    // LEN counts the payload as given; the wire carries it escaped.
    const TDataBuffer head(frame.begin(), frame.begin() + 11);
    EXPECT_EQ(head,
              (TDataBuffer{0x01, 0x29, 0x30, 0x2A, 0x0A, 0x09, 0x10, 0x5B, 0x10, 0x40, 0x20}));
    EXPECT_EQ(frame[11], 0x05);
    EXPECT_EQ(frame.back(), 0x03);
    EXPECT_EQ(frame.size(), 17u);

    TDataBuffer text;
    TBaseDevice::AppendString(std::string("A\x1B", 2), text);
    EXPECT_EQ(text, (TDataBuffer{0x41, 0x1B})) << "text is escaped once, by the frame";
}

TEST(BaseDeviceFrame, SequenceStaysWithinItsRange) {
    // The sequence runs from 0x20 to 0x7F. Each step adds one, 0x7F wraps to 0x20, and any value
    // outside the range, below or above it, restarts at 0x20.
    const std::pair<uint8_t, uint8_t> rows[] = {{0x00, 0x20}, {0x20, 0x21}, {0x7E, 0x7F},
                                                {0x7F, 0x20}, {0x1E, 0x20}, {0xFF, 0x20}};
    for (auto [before, after] : rows) {
        SCOPED_TRACE(static_cast<int>(before));
        TProbeDevice device;
        device.FSeq = before;
        device.StepSeq();
        EXPECT_EQ(device.FSeq, after);
    }
}

TEST(BaseDeviceFrame, RefusesPayloadWhoseLengthWouldWrap) {
    TProbeDevice device;
    // LEN is 0x20 + 4 + the payload length, so 219 bytes give 0xFF, the largest value that fits.
    // 220 bytes would need 0x100 and are refused with an exception carrying code 201.
    EXPECT_EQ(device.BuildFrame(0x2A, TDataBuffer(219, 'x'))[1], 0xFF);
    try {
        device.BuildFrame(0x2A, TDataBuffer(220, 'x'));
        FAIL() << "no exception";
    } catch (const ECmdException& e) {
        EXPECT_EQ(e.Code, 201);
        EXPECT_STREQ(e.what(), "[LEN:220/219]");
    }
}

// Feeds a reply's parts as a transport would and returns the failure code, 0 when all pass.
int CheckReply(std::initializer_list<uint8_t> bcc, uint8_t len = 0x2D) {
    TDataBuffer status;
    TReplyAccumulator reply(status);
    // LEN 0x2D is 0x20 plus the 13 bytes fed from LEN through the 0x05 that ends the status.
    for (uint8_t b : {len, uint8_t{0x21}, uint8_t{0x4A}}) {
        reply.AddHeader(b);
    }
    reply.AddData(0x02);  // counted and summed, never data
    reply.AddData(0x41);
    reply.AddData(0x04);
    // Six status bytes and the 0x05 that closes them. StatusPartBytes counts all seven, while the
    // status buffer keeps six.
    for (uint8_t b : {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x05}) {
        reply.AddStatus(b);
    }
    for (uint8_t b : bcc) {
        reply.AddBcc(b);
    }
    EXPECT_EQ(reply.Data(), TDataBuffer{0x41});
    EXPECT_EQ(status, TDataBuffer(6, 0x80));
    EXPECT_EQ(reply.StatusPartBytes(), 7);
    try {
        // The checks run as a transport would: the form of the BCC digits, then the byte count
        // against LEN, then the sum. The code of the first failure is returned.
        reply.CheckBccForm(111);
        reply.CheckLength(len);
        reply.CheckBccValue(111);
    } catch (const ECmdException& e) {
        return e.Code;
    }
    return 0;
}

TEST(BaseDeviceReply, ChecksumRules) {
    // 2D+21+4A+02+41+04+6*80+05 = 0x03E4
    EXPECT_EQ(CheckReply({0x30, 0x33, 0x3E, 0x34}), 0);
    // The swapped digits read as 0x0E34, which differs from the sum 0x03E4, so the value check
    // fails with the same code 111.
    EXPECT_EQ(CheckReply({0x30, 0x3E, 0x33, 0x34}), 111) << "right digits, wrong order";
    EXPECT_EQ(CheckReply({0x33, 0x3E, 0x34}), 111) << "three bytes";
    EXPECT_EQ(CheckReply({0x30, 0x33, 0x3E, 0x34, 0x30}), 111) << "five bytes";
    EXPECT_EQ(CheckReply({0x30, 0x33, 0x4E}), 111) << "0x4E would pass off as the digits 1E";
    // LEN 0x2C claims 12 bytes where 13 were fed, so the length check fails with 112 before the
    // sum is compared.
    EXPECT_EQ(CheckReply({0x30, 0x33, 0x3E, 0x34}, 0x2C), 112) << "count differs from LEN";
}

TEST(BaseDeviceReply, FailureDetails) {
    TDataBuffer status;
    TReplyAccumulator reply(status);
    reply.AddHeader(0x30);
    // The form detail shows each BCC byte minus 0x30 in hex, so 30 31 40 prints as 0, 1, 10,
    // giving "[0110]". The length detail gives LEN minus 0x20 and then the count, so 0x2B against
    // one header byte gives "11/1". The value detail pairs the digit reading with the sum of that
    // one header byte, 0x0030.
    for (uint8_t b : {0x30, 0x31, 0x40}) {
        reply.AddBcc(b);
    }
    try {
        reply.CheckBccForm(104);
        FAIL();
    } catch (const ECmdException& e) {
        EXPECT_EQ(e.Code, 104);
        EXPECT_STREQ(e.what(), "[0110]");
    }
    try {
        reply.CheckLength(0x2B);
        FAIL();
    } catch (const ECmdException& e) {
        EXPECT_STREQ(e.what(), "11/1");
    }
    try {
        reply.CheckBccValue(104);
        FAIL();
    } catch (const ECmdException& e) {
        EXPECT_STREQ(e.what(), "[0110/0030]");
    }
}

TEST(BaseDeviceRoutines, Tokens) {
    struct Row {
        const char* text;
        bool comma;
        const char* token;
        const char* rest;
    };
    // Comma tokens split at the first comma with no trimming, and a text without a comma is handed
    // back whole with the rest left empty. Space tokens also drop the run of blanks after the
    // token, so "12   34 5" leaves "34 5".
    const Row rows[] = {
        {"P,12,abc", true, "P", "12,abc"},  {"no comma", true, "no comma", ""},
        {"a  ,  b", true, "a  ", "  b"},    {",x", true, "", "x"},
        {"12   34 5", false, "12", "34 5"}, {"word", false, "word", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::string s = row.text;
        // The token starts as "old" to show that each call overwrites it.
        std::string token = "old";
        if (row.comma) {
            TBaseDevice::NextCommaToken(s, token);
        } else {
            TBaseDevice::NextSpaceToken(s, token);
        }
        EXPECT_EQ(token, row.token);
        EXPECT_EQ(s, row.rest);
    }
}

TEST(BaseDeviceRoutines, BytesAndBits) {
    const TDataBuffer data{0x41, 0x0B, 0xFF, 0x42};
    std::string text = "old";
    // BytesToHex writes count bytes from the start index, each as two upper-case hex digits and a
    // blank, and replaces the old text. A count past the end stops at the last byte, so 200 from
    // index 3 gives one byte.
    TBaseDevice::BytesToHex(data, 1, text, 2);
    EXPECT_EQ(text, "0B FF ");
    TBaseDevice::BytesToHex(data, 3, text, 200);
    EXPECT_EQ(text, "42 ");
    TBaseDevice::BytesToTextRange(data, 3, text, 5);
    EXPECT_EQ(text, "B");
    // 300 bytes come back as 300 characters, with no cut at 255.
    TBaseDevice::BytesToText(TDataBuffer(300, 'z'), text);
    EXPECT_EQ(text.size(), 300u);

    // 0x0B is binary 1011, so bit 3 is set and bit 2 is not. A byte index past the end reads as
    // unset.
    EXPECT_TRUE(TBaseDevice::IsBitSet(data, 1, 3));
    EXPECT_FALSE(TBaseDevice::IsBitSet(data, 1, 2));
    EXPECT_FALSE(TBaseDevice::IsBitSet(data, 4, 0)) << "past the end";

    // All nine string fields are given values so each has something to clear, and the check
    // samples three of them.
    TClientData client{"a", "b", "c", "d", "e", "f", "g", "h", "i"};
    TBaseDevice::ClearInfoRecord(client);
    EXPECT_TRUE(client.CustName.empty() && client.Spare8.empty() && client.SellerName.empty());
}

TEST(BaseDeviceErrors, TextsKeepTheirExactBytes) {
    // Texts are compared as exact bytes, including their non-ASCII bytes. Each result is the text,
    // a blank and the detail, so the unknown code 999 yields " x" and 108, whose text is empty,
    // yields a lone blank.
    EXPECT_EQ(TBaseDevice::ErrorText(213, ""),
              "Fisk.\xEC"
              "emory is locked. ");
    EXPECT_EQ(TBaseDevice::ErrorText(233, "x"),
              "\xCE"
              "pened fiscal receipt. x");
    EXPECT_EQ(TBaseDevice::ErrorText(235, ""),
              "\xCE"
              "pened comment receipt. ");
    EXPECT_EQ(TBaseDevice::ErrorText(210, ""), "No paper. ");
    EXPECT_EQ(TBaseDevice::ErrorText(999, "x"), " x");
    EXPECT_EQ(TBaseDevice::ErrorText(108, ""), " ");
}

int StatusFailure(const TDataBuffer& status, bool basic, std::string* detail = nullptr) {
    try {
        // Returns 0 when the chosen check passes and otherwise the thrown code, copying the detail
        // out when a target is given.
        basic ? TBaseDevice::CheckStatusBasic(status) : TBaseDevice::CheckStatus(status);
    } catch (const ECmdException& e) {
        if (detail != nullptr) {
            *detail = e.what();
        }
        return e.Code;
    }
    return 0;
}

TEST(BaseDeviceErrors, StatusChecksInOrder) {
    std::string detail;
    // Five bytes fail first with 200 and the detail "[6/5]". With [0/0] and [0/1] set, [0/0] is
    // reported as 205. The basic check reports [0/1] as 204 and lets [1/4] pass. The full check
    // reports 216 for [1/1] when [1/0] is also set, and it passes [2/0] with [4/0].
    EXPECT_EQ(StatusFailure(Status({0x80, 0x80, 0x80, 0x80, 0x80}), false, &detail), 200);
    EXPECT_EQ(detail, "[6/5]");
    EXPECT_EQ(StatusFailure(StatusWith({{0, 1}, {0, 0}}), false, &detail), 205);
    EXPECT_EQ(detail, "[0/0]");
    EXPECT_EQ(StatusFailure(StatusWith({{0, 1}, {1, 4}}), true), 204);
    EXPECT_EQ(StatusFailure(StatusWith({{1, 4}}), true), 0) << "basic stops after [0/1]";
    EXPECT_EQ(StatusFailure(StatusWith({{1, 0}, {1, 1}}), false, &detail), 216);
    EXPECT_EQ(detail, "[1/1]");
    EXPECT_EQ(StatusFailure(StatusWith({{2, 0}, {4, 0}}), false), 0);
}

TEST(BaseDeviceErrors, HandleExceptionNamesTheOtherFlags) {
    TProbeDevice device;
    // [1/4] is reported as 220, and the text of the other set flag, [1/3], follows the detail
    // after two blanks.
    const TDataBuffer status = StatusWith({{1, 4}, {1, 3}});
    EXPECT_FALSE(device.RunGuarded(status, [&] { TBaseDevice::CheckStatus(status); }));
    EXPECT_EQ(device.FLastErrorCode, 220);
    EXPECT_EQ(device.FLastErrorMsg,
              "There is the destruction of RAM after switching. [1/4]  Low battery (Clock is in "
              "RESET). ");

    device.HandleException(ECmdException(200, ""), {});
    EXPECT_EQ(device.FLastErrorMsg,
              "Invalid data from the printer. Varying length of the "
              "declared. ")
        << "no status, no blank";
    device.HandleException(ECmdException(210, "[2/0]"), StatusWith({{2, 0}}));
    EXPECT_EQ(device.FLastErrorMsg, "No paper. [2/0] ") << "the blank stays without other flags";

    // A non-command exception leaves the previous code in place, and its what() text becomes the
    // whole message.
    device.HandleException(EAbort("plain"), status);
    EXPECT_EQ(device.FLastErrorCode, 210) << "other exceptions keep the code";
    EXPECT_EQ(device.FLastErrorMsg, "plain");
    // RunGuarded returns true when the body throws nothing, even with flags set in the status it
    // was given.
    EXPECT_TRUE(device.RunGuarded(status, [] {}));
}

TEST(BaseDeviceErrors, StatusToTextAndWarnings) {
    std::string text;
    // StatusToText lists the set flags except the one behind the given code, joined by ", ", and
    // returns false when it listed any. With 205 excluded only "Invalid command." remains, and
    // with code 0 nothing is excluded.
    EXPECT_FALSE(TBaseDevice::StatusToText(StatusWith({{0, 0}, {0, 1}}), 205, text));
    EXPECT_EQ(text, " Invalid command. ");
    text.clear();
    EXPECT_FALSE(TBaseDevice::StatusToText(StatusWith({{0, 0}, {5, 0}}), 0, text));
    EXPECT_EQ(text,
              "Syntax error in command. , Fisk.\xEC"
              "emory is locked. ");
    text.clear();
    EXPECT_TRUE(TBaseDevice::StatusToText(StatusWith({{0, 0}}), 205, text));

    TProbeDevice device;
    // StatusWarnings lists the warning flags without a trailing blank and returns false when there
    // are any; here it sets the last code to 213. [0/0] and [2/0] are not warnings, so the text
    // comes back empty and the code is kept.
    device.FLastErrorCode = 7;
    EXPECT_FALSE(device.StatusWarnings(StatusWith({{0, 2}, {5, 0}}), text));
    EXPECT_EQ(text,
              "The clock is not set. , Fisk.\xEC"
              "emory is locked.");
    EXPECT_EQ(device.FLastErrorCode, 213);
    device.FLastErrorCode = 7;
    EXPECT_TRUE(device.StatusWarnings(StatusWith({{0, 0}, {2, 0}}), text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(device.FLastErrorCode, 7);
}

TEST(BaseDeviceNotify, CommandDurationAndFrames) {
    TProbeDevice device;
    device.LogCommandDuration(0x4A);  // unassigned: nothing happens
    std::vector<std::string> lines;
    device.OnCommandLog = [&](TBaseDevice* sender, const std::string& text) {
        EXPECT_EQ(sender, &device);
        lines.push_back(text);
    };
    // A duration of 12 gives the code with an "h" suffix and the milliseconds. A duration of 0
    // gives the "Less than 1 ms" wording and the code without the suffix.
    device.FDuration = 12;
    device.LogCommandDuration(0x4A);
    device.FDuration = 0;
    device.LogCommandDuration(0x0B);
    EXPECT_EQ(lines, (std::vector<std::string>{"Command No: 4Ah. Duration: 12 ms.",
                                               "Command No: 0B. Duration: Less than 1 ms"}));
}

}  // namespace
