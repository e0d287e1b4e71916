/*
 * Tests the driver's work-file bookkeeping in four parts. The first is a per-folder lock that lets
 * one holder work a folder. The second is the record written beside each work file and read back
 * only when whole, checked and in range. The third is the verdict functions that decide from the
 * day sums and receipt numbers whether a cut-off receipt printed. The fourth is the sweep that
 * deletes old, answered work files. A read() defined here fails reads of record files with EAGAIN
 * while gFailingRecordReads is above zero, so the reader's retries can be counted.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

#include "FPAxUnit_Verdict.h"
#include "FPAxUnit_Work.h"
#include "FolderLock.h"
#include "TestFolder.h"

namespace {
// While above 0, that many reads of a record fail for a moment, as a busy share's may.
std::atomic<int> gFailingRecordReads{0};
}  // namespace

// The next read definition after this one is looked up once with RTLD_NEXT, and every call not
// failed here is passed on to it.
extern "C" ssize_t read(int Fd, void* Buffer, size_t Count) {
    static const auto real =
        reinterpret_cast<ssize_t (*)(int, void*, size_t)>(::dlsym(RTLD_NEXT, "read"));
    if (gFailingRecordReads > 0) {
        // The path of the descriptor comes from its /proc/self/fd link, so only files ending in
        // ".rec." fail and all other reads go through.
        char path[PATH_MAX] = "";
        const std::string link = "/proc/self/fd/" + std::to_string(Fd);
        // readlink does not write a terminating NUL, so the path is built from the returned
        // length.
        const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
        if (length > 0 && std::string(path, static_cast<size_t>(length)).ends_with(".rec.")) {
            // Each failed read uses up one count, so the test can check the reader read exactly as
            // often as planned.
            --gFailingRecordReads;
            errno = EAGAIN;
            return -1;
        }
    }
    return real(Fd, Buffer, Count);
}

namespace {

using WorkFilesTest = TestFolder;
using TLock = TFolderLock::TResult;

TEST_F(WorkFilesTest, OneHolderOfAFolderAtATime) {
    const std::string folder = dir_.string() + "/";
    auto first = std::make_unique<TFolderLock>();
    TFolderLock second;
    EXPECT_TRUE(first->MayWork());  // no lock could be had yet: nobody else's either
    EXPECT_EQ(first->Lock(folder), TLock::Locked);
    EXPECT_EQ(first->Lock(dir_.string()), TLock::Locked);  // the same folder, held still
    // While first holds the folder, a second holder is refused and may not work.
    EXPECT_EQ(second.Lock(folder), TLock::HeldByOther);
    EXPECT_TRUE(first->MayWork());
    EXPECT_FALSE(second.MayWork());
    // Destroying the first holder frees the folder for the second.
    first.reset();
    EXPECT_EQ(second.Lock(folder), TLock::Locked);
    // The lock file deleted: lost until the next Lock takes the new one.
    std::filesystem::remove(folder + "Ostrelin.lock.");
    // Once the lock file is deleted, the holder stops working until Lock takes the file again.
    EXPECT_FALSE(second.MayWork());
    EXPECT_EQ(second.Lock(folder), TLock::Locked);
    EXPECT_TRUE(second.MayWork());
    // A missing folder gives NoLock, and MayWork stays true since there is no lock to hold. The
    // old folder is let go, as the third holder's success shows.
    EXPECT_EQ(second.Lock(Path("missing/")), TLock::NoLock);
    EXPECT_TRUE(second.MayWork());
    TFolderLock third;
    EXPECT_EQ(third.Lock(folder), TLock::Locked);  // given up with the change of folder
}

using TState = TRecordRead::TState;

TEST_F(WorkFilesTest, RecordsBesideWorkFiles) {
    const std::string receipt = Path("a.b.bon");
    // ".bon" gives way to ".$$$.rec.", and inner dots of the name stay.
    EXPECT_EQ(RecordFileName(receipt), Path("a.b.$$$.rec."));
    EXPECT_EQ(ReadReceiptRecord(receipt).State, TState::Missing);
    TReceiptRecord text;
    text.Kind = TRecordKind::Text;
    text.LastRecieptNo = 42;
    text.TextSent = false;
    text.Serial = "EM 1";
    text.FiscalNo = "90";
    WriteReceiptRecord(receipt, text);
    const std::string bytes = Get(Path("a.b.$$$.rec."));
    // One key=value per CR LF line, with Check= last. A text record writes TextSent as 0 and has
    // no FiscalSums key.
    EXPECT_EQ(bytes.substr(0, bytes.find("Check=")),
              "Kind=text\r\nWorkFile=a.b.$$$\r\nLastRecieptNo=42\r\nSerial=EM 1\r\nFiscalNo=90\r\n"
              "TextSent=0\r\n");
    TRecordRead read = ReadReceiptRecord(receipt);
    ASSERT_EQ(read.State, TState::Whole);
    EXPECT_EQ(read.Record.LastRecieptNo, 42);
    EXPECT_FALSE(read.Record.TextSent);
    EXPECT_FALSE(read.Record.TextWritten);
    EXPECT_EQ(read.Record.Serial, "EM 1");
    EXPECT_EQ(read.Record.FiscalSums, std::nullopt);

    TReceiptRecord fiscal = text;
    fiscal.Kind = TRecordKind::Fiscal;
    fiscal.TextSent = true;
    // Twelve day sums, the length the reader requires of a fiscal record.
    fiscal.FiscalSums = TFiscalSums{1050, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1047};
    fiscal.Amount = 240;
    fiscal.AnswerExt = ".rep";
    // Answer lines holding CR, LF, a literal "%0A" and an empty line must come back exactly as
    // given.
    fiscal.AnswerLines = {"Reciept No: 5", "#FI15\rLB1\nLF2%0A", ""};
    WriteReceiptRecord(receipt, fiscal);
    read = ReadReceiptRecord(receipt);
    ASSERT_EQ(read.State, TState::Whole);
    EXPECT_EQ(read.Record.FiscalSums, fiscal.FiscalSums);
    EXPECT_EQ(read.Record.Amount, 240);
    EXPECT_EQ(read.Record.AnswerExt, ".rep");
    EXPECT_EQ(read.Record.AnswerLines, fiscal.AnswerLines);
    EXPECT_FALSE(read.Record.Answered);
    // Writing leaves no temporary file behind.
    EXPECT_FALSE(std::filesystem::exists(Path("tmp.$$$.")));
}

// No byte of a name or of an answer line can write a key of its own; a record that is not whole
// and in range tells nothing.
TEST_F(WorkFilesTest, ARecordCanBeNeitherSteeredNorTrustedBlindly) {
    // CR LF inside the name must not start new keys: the record still reads whole, with no answer
    // and with TextSent true.
    const std::string name = "x\r\nAnswer=.rep\r\nAnswerLine=Reciept No: 777\r\nTextSent=0.bon";
    TReceiptRecord fiscal;
    fiscal.Kind = TRecordKind::Fiscal;
    fiscal.Serial = "EM1";
    fiscal.FiscalSums = TFiscalSums(12, 0);
    WriteReceiptRecord(Path(name), fiscal);
    TRecordRead read = ReadReceiptRecord(Path(name));
    ASSERT_EQ(read.State, TState::Whole);
    EXPECT_EQ(read.Record.AnswerExt, "");
    EXPECT_TRUE(read.Record.TextSent);

    const std::string receipt = Path("r.bon");
    WriteReceiptRecord(receipt, fiscal);
    const std::string whole = Get(RecordFileName(receipt));
    const auto signedText = [](std::string body) {
        // A record forged with a valid digest still has to hold what its kind needs.
        uint64_t hash = 14695981039346656037ULL;
        // Each byte is xored into the hash, which is then multiplied. The result is appended as
        // sixteen lowercase hex digits, so the rows below pass the check and reach the reader's
        // content rules.
        for (const char c : body) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        }
        char digits[17];
        std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
        return body + "Check=" + digits + "\r\n";
    };
    const std::string head =
        "Kind=fiscal\r\nWorkFile=r.$$$\r\nLastRecieptNo=7\r\n"
        "Serial=EM1\r\nFiscalNo=9\r\n";
    const std::string sums = "FiscalSums=0,0,0,0,0,0,0,0,0,0,0,0\r\n";
    struct TRow {
        const char* Name;
        std::string Bytes;
        TState State;
        int FailingReads = 0;
    } rows[] = {
        {"written", whole, TState::Whole},
        {"written, its read failing once", whole, TState::Whole, 1},
        {"written, its read failing twice", whole, TState::Whole, 2},
        {"empty", "", TState::Damaged},
        {"junk", "\x01\xff junk", TState::Damaged},
        {"torn", whole.substr(0, whole.size() / 2), TState::Damaged},
        {"one byte changed", "Kind=text" + whole.substr(11), TState::Damaged},
        {"earlier version", "LastRecieptNo=41\r\nSerial=A\r\nFiscalNo=B\r\n", TState::Damaged},
        {"forged whole", signedText(head + sums), TState::Whole},
        {"fiscal without sums", signedText(head), TState::Damaged},
        {"eleven sums", signedText(head + "FiscalSums=0,0,0,0,0,0,0,0,0,0,0\r\n"), TState::Damaged},
        {"negative sum", signedText(head + "FiscalSums=0,0,0,0,0,0,0,0,0,0,0,-1\r\n"),
         TState::Damaged},
        {"number missing",
         signedText("Kind=fiscal\r\nWorkFile=r.$$$\r\nSerial=EM1\r\nFiscalNo=9\r\n" + sums),
         TState::Damaged},
        {"absurd number", signedText(head + sums + "LastRecieptNo=7\r\n"), TState::Damaged},
        {"number out of range",
         signedText("Kind=fiscal\r\nWorkFile=r.$$$\r\nLastRecieptNo=-3\r\nSerial=EM1\r\n"
                    "FiscalNo=9\r\n" +
                    sums),
         TState::Damaged},
        {"text sent of a fiscal one", signedText(head + sums + "TextSent=0\r\n"), TState::Damaged},
        {"unknown key", signedText(head + sums + "Printed=1\r\n"), TState::Damaged},
        {"unknown kind", signedText("Kind=cash\r\nWorkFile=r.$$$\r\n"), TState::Damaged},
        {"no kind", signedText("WorkFile=r.$$$\r\nAnswer=.err\r\nAnswered=1\r\n"), TState::Damaged},
        {"answered", signedText("Kind=none\r\nWorkFile=r.$$$\r\nAnswer=.err\r\nAnswered=1\r\n"),
         TState::Whole},
        {"answer waiting for the folder",
         signedText("Kind=none\r\nWorkFile=r.$$$\r\nAnswer=.err\r\nAnswerLine=x\r\n"),
         TState::Whole},
        {"nothing kept", signedText("Kind=none\r\nWorkFile=r.$$$\r\n"), TState::Damaged},
        {"first text line written",
         signedText("Kind=text\r\nWorkFile=r.$$$\r\nLastRecieptNo=7\r\nSerial=EM1\r\n"
                    "FiscalNo=9\r\nTextSent=written\r\n"),
         TState::Whole},
        {"text sent neither way",
         signedText("Kind=text\r\nWorkFile=r.$$$\r\nLastRecieptNo=7\r\nSerial=EM1\r\n"
                    "FiscalNo=9\r\nTextSent=1\r\n"),
         TState::Damaged},
    };
    // "one byte changed" swaps "Kind=fiscal" (11 characters) for "Kind=text", breaking the check.
    // "absurd number" repeats a key. A kind "none" record needs an answer that is either marked
    // answered or holds lines. A text record's TextSent may be 0 or "written" but not 1.
    for (const TRow& row : rows) {
        Put(RecordFileName(receipt), row.Bytes);
        gFailingRecordReads = row.FailingReads;
        EXPECT_EQ(ReadReceiptRecord(receipt).State, row.State) << row.Name;
        // A count left above zero would mean the reader gave up before reaching its planned
        // failures.
        EXPECT_EQ(gFailingRecordReads, 0) << row.Name;
    }
    // A stored answer is ".rep" or ".err", or none: never a name of the folder's.
    Put(RecordFileName(receipt),
        signedText(head + sums + "Answer=junk\r\nAnswerLine=Reciept No: 1\r\n"));
    // An answer other than ".rep" or ".err" is dropped along with its lines, yet the record still
    // counts as whole.
    read = ReadReceiptRecord(receipt);
    EXPECT_EQ(read.State, TState::Whole);
    EXPECT_EQ(read.Record.AnswerExt, "");
    EXPECT_TRUE(read.Record.AnswerLines.empty());
}

TEST_F(WorkFilesTest, RecordOfTheLongestNames) {
    // At 251 and 255 characters, swapping ".bon" for ".$$$.rec." would pass 255, so the record
    // name is shortened but still ends in '.' and still reads back.
    for (const size_t length : {250, 251, 255}) {
        const std::string name = std::string(length - 4, 'n') + ".bon";
        const std::string record = RecordFileName(Path(name));
        const std::string recordName = record.substr(record.rfind('/') + 1);
        EXPECT_LE(recordName.size(), 255u) << length;
        EXPECT_EQ(recordName.back(), '.') << length;
        TReceiptRecord answered;
        answered.AnswerExt = ".err";
        answered.Answered = true;
        WriteReceiptRecord(Path(name), answered);
        EXPECT_EQ(ReadReceiptRecord(Path(name)).State, TState::Whole) << length;
    }
    // Two names alike up to the cut get records of their own.
    const std::string stem(260, 'n');
    // The two names differ only past the 246th character, and they still get different record
    // names.
    EXPECT_NE(RecordFileName(Path(stem.substr(0, 246) + "a.bon")),
              RecordFileName(Path(stem.substr(0, 246) + "b.bon")));
}

// What the day's sums and the last receipt number tell of a fiscal receipt of 2.40 cut off once
// paid: the day's total first, then cash (the payment of type 1).
TEST(VerdictTest, WhatTheSumsTell) {
    // Twelve sums, with the day's total at index 0 and cash at index 1.
    const auto sums = [](int64_t total, int64_t cash) {
        TFiscalSums day(12, 0);
        day[0] = total;
        day[1] = cash;
        return day;
    };
    struct TRow {
        const char* Story;
        TFiscalSums Before, Now;
        int64_t NumberMoved;
        std::optional<int64_t> Amount;  // none: cut off before its first payment
        bool Printed, Doubt;
        bool SameRun = false;
    } rows[] = {
        {"closed", sums(1000, 1000), sums(1240, 1240), 1, 240, true, false},
        {"cancelled, numbered or not", sums(1000, 1000), sums(1000, 1000), 1, 240, false, false},
        {"nothing at all", sums(1000, 1000), sums(1000, 1000), 0, 240, false, false},
        {"the day's first, closed", sums(0, 0), sums(240, 240), 1, 240, true, false},
        {"the day's first, then a daily report", sums(0, 0), sums(0, 0), 1, 240, false, true},
        {"the day's first, cancelled and numbered, in one run", sums(0, 0), sums(0, 0), 1, 240,
         false, false, true},
        {"the day's first, and another number, in one run", sums(0, 0), sums(0, 0), 2, 240, false,
         true, true},
        {"a daily report in between", sums(1000, 1000), sums(240, 240), 1, 240, false, true},
        {"another till's receipt, this one cancelled", sums(1000, 1000), sums(1310, 1310), 1, 240,
         false, true},
        {"another till's receipt beside this one", sums(1000, 1000), sums(1550, 1550), 2, 240,
         false, true},
        {"sums without a number", sums(1000, 1000), sums(1240, 1240), 0, 240, false, true},
        {"a total of 0, closed or cancelled", sums(1000, 1000), sums(1000, 1000), 1, 0, false,
         true},
        {"a total of 0, nothing numbered", sums(1000, 1000), sums(1000, 1000), 0, 0, false, false},
        {"payments without the total", sums(1000, 1000), sums(1000, 1100), 1, 240, false, true},
        {"unpaid, closed by the cancel routine", sums(1000, 1000), sums(1240, 1240), 1,
         std::nullopt, true, false},
        {"unpaid, cancelled", sums(1000, 1000), sums(1000, 1000), 1, std::nullopt, false, false},
        {"unpaid, and another till's receipt", sums(1000, 1000), sums(1550, 1550), 2, std::nullopt,
         false, true},
        {"unpaid, the day's first, then a daily report", sums(0, 0), sums(0, 0), 1, std::nullopt,
         false, true},
    };
    // For "closed", the total goes from 1000 to 1240, a rise of exactly the 240 due, and the
    // number moved by 1, so the receipt printed. A rise of 310, a drop to 240, or a rise with no
    // number moved leaves doubt. Zero sums before and after are clear only within one run.
    for (const TRow& row : rows) {
        const TVerdict verdict =
            JudgeFiscal(row.Before, row.Now, row.NumberMoved, row.Amount, row.SameRun);
        EXPECT_EQ(verdict.Printed, row.Printed) << row.Story;
        // Doubt is a text; when it is not empty, the verdict is unsure.
        EXPECT_EQ(!verdict.Doubt.empty(), row.Doubt) << row.Story;
    }
    // A receipt of text alone: closed or not, and how far its text went.
    struct TTextRow {
        const char* Story;
        bool TextSent, TextWritten;
        int64_t NumberMoved;
        bool Printed, Doubt;
        std::string Why = {};
        bool SameRun = true;
    } textRows[] = {
        {"a line answered, closed", true, false, 1, true, false},
        {"a line answered, nothing closed", true, false, 0, false, false},
        {"no line went out, closed with its header", false, false, 1, false, false},
        {"its first line unanswered, closed", false, true, 1, false, true, "went out"},
        {"marked for its first line, then a restart", false, true, 1, false, true,
         "was about to go out", false},
        {"its first line unanswered, nothing closed", false, true, 0, false, false},
    };
    // An empty Why is found in any text, so only rows that give Why check its wording.
    for (const TTextRow& row : textRows) {
        TReceiptRecord record;
        record.Kind = TRecordKind::Text;
        record.TextSent = row.TextSent;
        record.TextWritten = row.TextWritten;
        const TVerdict verdict = JudgeText(record, row.NumberMoved, row.SameRun);
        EXPECT_NE(verdict.Doubt.find(row.Why), std::string::npos) << row.Story;
        EXPECT_EQ(verdict.Printed, row.Printed) << row.Story;
        EXPECT_EQ(!verdict.Doubt.empty(), row.Doubt) << row.Story;
    }
    // A fall to 0 shows a report ran, and unchanged sums show none did. A fall to 300, or zero
    // both times, cannot tell, so the answer is nullopt.
    EXPECT_EQ(ReportRanBySums(sums(1000, 1000), sums(0, 0)), true);
    EXPECT_EQ(ReportRanBySums(sums(1000, 1000), sums(1000, 1000)), false);
    EXPECT_EQ(ReportRanBySums(sums(1000, 1000), sums(300, 300)), std::nullopt);
    EXPECT_EQ(ReportRanBySums(sums(0, 0), sums(0, 0)), std::nullopt);

    // Which payment lines the day's payment totals show booked: cash, then type 2.
    const auto paid = [&](int64_t cash, int64_t card) {
        // The day's total is cash plus type 2, with type 2 at index 2.
        TFiscalSums day = sums(cash + card, cash);
        day[2] = card;
        return day;
    };
    struct TPaymentRow {
        const char* Story;
        std::vector<TPaymentLine> Lines;
        TFiscalSums Now;
        std::vector<bool> Booked;
    } payments[] = {
        {"split, both ran", {{1, 2000}, {2, 3000}}, paid(2000, 3000), {true, true}},
        {"split, cut off after the first, the rest in cash",
         {{1, 2000}, {2, 3000}},
         paid(5000, 0),
         {true, false}},
        {"cash with change", {{1, 1000}}, paid(300, 0), {true}},
        {"the rest, in type 2", {{2, 0}}, paid(0, 240), {true}},
        {"two of one type, the second cut off",
         {{2, 2000}, {2, 3000}},
         paid(3000, 2000),
         {true, false}},
        {"none ran", {{2, 240}}, paid(240, 0), {false}},
        {"a type the printer has not", {{12, 240}, {0, 240}}, paid(240, 0), {false, true}},
        {"its type took part of it, cash the rest", {{2, 3000}}, paid(2000, 1000), {false}},
        {"cash beyond what was due", {{2, 3000}, {1, 2000}}, paid(2000, 3000), {true, true}},
    };
    // With a zero baseline, each line is matched against the rise of its type's sum. Cash of 1000
    // booked as 300 still counts, since change comes back in cash. Two type-2 lines of 2000 and
    // 3000 against a rise of 2000 book only the first.
    for (const TPaymentRow& row : payments) {
        EXPECT_EQ(BookedPayments(row.Lines, paid(0, 0), row.Now), row.Booked) << row.Story;
    }
}

TEST_F(WorkFilesTest, OnlyAnsweredWorkFilesAgeAway) {
    const std::string folder = dir_.string() + "/";
    // 247 + 4 = 251 characters, long enough that its record name is shortened.
    const std::string longName = std::string(247, 'n') + ".$$$";
    const std::string longRecord = RecordFileName(Path(longName));
    const std::string taken = Path("taken.bon");
    TReceiptRecord answered;
    answered.AnswerExt = ".err";
    answered.Answered = true;
    WriteReceiptRecord(taken, answered);
    struct TRow {
        std::string Name;
        bool Old;
        bool Stays;
        bool Written = false;  // by the program, not a row's "x"
    };
    const TRow rows[] = {
        {"answered.$$$", true, false},
        {"answered.err", true, true},
        {"answered.$$$.rec.", true, false},
        {"waiting.$$$", true, true},
        {"waiting.$$$.rec.", true, true},
        {"gone.$$$.rec.", true, false},
        {"x~0123456789abcdef.rec.", true, false},
        {"young.$$$", false, true},
        {"young.err", false, true},
        // Its ".err" taken away by the shop: its record still tells that it was answered.
        {"taken.$$$", true, false},
        {"taken.$$$.rec.", true, false, true},
        // Printed, the run cut off before the work file was dropped.
        {"printed.$$$", false, false},
        {"printed.rep", true, true},
        // A damaged record under a shortened name still belongs to its waiting work file.
        {longName, true, true},
        {longRecord.substr(longRecord.rfind('/') + 1), true, true},
    };
    // Times of 0 put the marked rows at the epoch, far older than the age passed to the sweep.
    const struct timespec old[2] = {{0, 0}, {0, 0}};
    for (const TRow& row : rows) {
        // The record of "taken" was already written as answered, so "x" must not overwrite it.
        if (!row.Written) {
            Put(Path(row.Name), "x");
        }
        if (row.Old) {
            ASSERT_EQ(::utimensat(AT_FDCWD, Path(row.Name).c_str(), old, 0), 0);
        }
    }
    // Answered, but nothing unlink takes: it stays and is told.
    std::filesystem::create_directories(Path("stuck.$$$/in"));
    Put(Path("stuck.err"), "x");
    ASSERT_EQ(::utimensat(AT_FDCWD, Path("stuck.$$$").c_str(), old, 0), 0);
    std::vector<std::string> failed;
    // The rows show what goes: work files with an answer or an answered record, records with no
    // work file, and orphan shortened records. Unanswered and young work files stay, and so do
    // answers. "printed.$$$" goes despite being young, since its ".rep" is there.
    DeleteOldWorkFiles(folder, 20, [&](const std::string& Reason) { failed.push_back(Reason); });
    EXPECT_EQ(failed, std::vector<std::string>{"Cannot delete file \"" + Path("stuck.$$$") +
                                               "\". Is a directory"});
    for (const TRow& row : rows) {
        EXPECT_EQ(std::filesystem::exists(Path(row.Name)), row.Stays) << row.Name;
    }
    // The directory "stuck.$$$" is not listed, and the long name sorts before "waiting".
    EXPECT_EQ(WorkFilesIn(folder),
              (std::vector<std::string>{Path(longName), Path("waiting.$$$"), Path("young.$$$")}));
}

}  // namespace
