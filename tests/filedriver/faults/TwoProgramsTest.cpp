// Two programs, each with its own printer, started on one receipt folder (also one made again
// under the first): every file is printed once and answered once.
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

}  // namespace
}  // namespace faults
