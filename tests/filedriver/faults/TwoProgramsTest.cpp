// Two programs, each with its own printer, started on one receipt folder (also one made again
// under the first): every file is printed once and answered once.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "FaultFigures.h"

namespace faults {
namespace {

constexpr int kFiles = 20;

TEST(TwoPrograms, OnOneFolderPrintEachFileOnce) {
    TRig rig(2);
    std::vector<TReceipt> files;
    for (int i = 0; i < kFiles; ++i) {
        files.push_back(FiscalReceipt("file" + std::to_string(100 + i)));
    }
    rig.Program(0).Start();
    rig.Program(1).Start();
    rig.Drop(files);
    Report("Two programs on one folder", Finish(rig, files));
}

// The shop removes the receipt folder and makes it again; a second program is started on it.
// One of the two holds the new folder, and the other says so.
TEST(TwoPrograms, OnAFolderMadeAgainPrintEachFileOnce) {
    TRig rig(2);
    const std::vector<TReceipt> before = {FiscalReceipt("before")};
    rig.Program(0).Start();
    rig.Drop(before);
    ASSERT_TRUE(rig.WaitSettled(before, 30000)) << rig.Program(0).LogText();
    // Moved away whole, so that the first program's tick cannot make its lock file again in a
    // folder that is half removed.
    std::filesystem::rename(rig.Receipts(), rig.Receipts() + ".gone");
    std::filesystem::create_directory(rig.Receipts());
    rig.Program(1).Start();
    std::vector<TReceipt> files;
    for (int i = 0; i < kFiles; ++i) {
        files.push_back(FiscalReceipt("again" + std::to_string(100 + i)));
    }
    rig.Drop(files);
    const TFigures figures = Finish(rig, files);
    const std::string inUse = "Another program works on the receipt folder " + rig.Receipts();
    EXPECT_EQ(Count(rig.Program(0).LogText(), inUse) + Count(rig.Program(1).LogText(), inUse), 1u)
        << figures.Details;
    Report("Two programs on a folder made again", figures);
}

// The lock file is deleted while the first program is held in the middle of a receipt, and a
// second program is started on the folder, takes it and works on. Each program's printer ends
// with no receipt open, and each file is answered once by the program whose printer printed it.
struct TLockLoss {
    const char* Name;
    // The first program is held once this command is answered (or, unanswered, before it runs).
    uint8_t AtCmd;
    bool AfterAnswer;
    // Meanwhile the first program's printer cuts every connection: its file waits to be settled.
    bool PrinterGone;
};

const TLockLoss kLockLosses[] = {
    {"MidBatch", 0x35, true, false},
    {"WhileAFileWaitsToBeSettled", 0x35, false, true},
};

void PrintTo(const TLockLoss& Row, std::ostream* Out) {
    *Out << Row.Name;
}

bool ReceiptOpen(fpemu::Emulator& Printer) {
    bool open = false;
    Printer.WithPrinter([&open](fpemu::Printer& p) {
        open = p.State().receipt.kind != fpemu::Receipt::Kind::None;
    });
    return open;
}

class LockLost : public ::testing::TestWithParam<TLockLoss> {};

TEST_P(LockLost, EachFileIsAnsweredOnceByTheProgramThatPrintedIt) {
    const TLockLoss& row = GetParam();
    TRig rig(2);
    TProgram& first = rig.Program(0);
    TProgram& second = rig.Program(1);
    std::vector<TReceipt> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back(FiscalReceipt("lost" + std::to_string(100 + i)));
    }
    first.Start();
    first.Printer().At(
        fpemu::Trigger::SignalTo(row.AtCmd, 1, first.Pid(), SIGSTOP, row.AfterAnswer));
    rig.Drop(files);
    ASSERT_TRUE(first.WaitStopped(20000)) << first.LogText();
    if (row.PrinterGone) {
        first.Printer().Script("close*100000");
        first.Continue();
        ASSERT_TRUE(WaitFor(
            [&] { return first.LogText().find("waits for the printer") != std::string::npos; },
            30000))
            << first.LogText();
    }
    const std::string lock = rig.Receipts() + "/Ostrelin.lock.";
    std::filesystem::remove(lock);
    second.Start();
    // The second program holds the folder and has looked at its work files.
    ASSERT_TRUE(
        WaitFor([&] { return second.LogText().find("Connected to") != std::string::npos; }, 30000))
        << second.LogText();
    if (row.PrinterGone) {
        ASSERT_TRUE(WaitFor([&] { return rig.Answered(files.back(), ".rep"); }, 60000))
            << second.LogText();
        first.Printer().ClearScript();
    } else {
        first.Continue();
    }
    const TFigures figures = Finish(rig, files);
    for (int i = 0; i < rig.Programs(); ++i) {
        EXPECT_FALSE(ReceiptOpen(rig.Program(i).Printer())) << "program " << i;
    }
    Report("Two programs on one folder", figures);
}

INSTANTIATE_TEST_SUITE_P(Faults, LockLost, ::testing::ValuesIn(kLockLosses),
                         [](const ::testing::TestParamInfo<TLockLoss>& info) {
                             return std::string(info.param.Name);
                         });

}  // namespace
}  // namespace faults
