/*
 * Checks the receipt-folder helpers against real files in a temporary folder: matching a device
 * serial against the configured list, listing receipt files as stamp-tab-name lines, refusing
 * extensions that are no receipts, probing a folder for write access and purging old files by mask
 * and age. The fixture resets the global settings around each test and sets the receipt extension
 * to bon. Make stamps each file's times, so the ordering and age checks do not depend on when the
 * test runs.
 */
#include "ConstUnit_Program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>

#include "AbortError.h"
#include "TestFolder.h"

namespace {

namespace fs = std::filesystem;

class ProgramFilesTest : public TestFolder {
protected:
    void SetUp() override {
        TestFolder::SetUp();
        ResetSettings();
        Settings().FileExt = "bon";
        // folder_ carries a trailing slash so tests can append a name directly; the listing test
        // passes dir_ without one to show that form is taken too.
        folder_ = dir_.string() + "/";
    }
    void TearDown() override {
        ResetSettings();
        TestFolder::TearDown();
    }
    // Creates name with bytes and the given last-write time.
    void Make(const std::string& name, const std::string& bytes, const timespec& mtime) {
        Put(Path(name), bytes);
        // Access and modification time get the same value, and AT_SYMLINK_NOFOLLOW stamps a link
        // itself rather than its target.
        const timespec times[2] = {mtime, mtime};
        ASSERT_EQ(::utimensat(AT_FDCWD, Path(name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    static timespec Local(int year, int month, int day, int hour, int minute, int second) {
        std::tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_sec = second;
        // A tm_isdst of -1 lets mktime decide from the local zone whether daylight saving applies,
        // so the result is the given local wall-clock time.
        t.tm_isdst = -1;
        return {std::mktime(&t), 0};
    }
    static timespec DaysAgo(double days) {
        const double now =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        // Seconds stay in double so fractional days work: 20.5 days is 1,771,200 seconds back and
        // 19.9 days is 1,719,360.
        const double t = now - days * 86400.0;
        return {static_cast<time_t>(t), 0};
    }
    std::string folder_;
};

// Matching ignores case and needs the whole serial: ZK97 is not found in ZK111, and an empty
// serial or an empty list never matches.
TEST(ProgramText, WantedDeviceIsASerialNumberInTheListWhateverItsCase) {
    const struct {
        const char *serial, *devices;
        bool wanted;
    } rows[] = {
        {"ZK970001", "zk111, zk970001", true},
        {"zk970001", "ZK970001", true},
        {"ZK97", "ZK111", false},
        {"", "ZK111", false},
        {"ZK970001", "", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(IsWantedDevice(row.serial, row.devices), row.wanted) << row.serial;
    }
}

TEST_F(ProgramFilesTest, SelectBonFilesListsOldestFirstThenByName) {
    Make("new.bon", "x", Local(2024, 3, 5, 14, 30, 47));
    Make("b.bon", "x", Local(2024, 3, 5, 14, 30, 46));  // same two-second stamp as new.bon
    Make("A.bon", "x", Local(2024, 3, 5, 14, 30, 46));
    Make("old.BON", "x", Local(2023, 12, 31, 23, 59, 58));
    Make("empty.bon", "", Local(2020, 1, 1, 0, 0, 0));
    Make("other.txt", "x", Local(2020, 1, 1, 0, 0, 0));
    Make("rep.bon.rep", "x", Local(2020, 1, 1, 0, 0, 0));
    // The directory and the symbolic link both end in .bon but must not be listed.
    fs::create_directory(Path("folder.bon"));
    fs::create_symlink(Path("A.bon"), Path("link.bon"));

    // The stale entry shows that the list is cleared before it is filled.
    std::vector<std::string> list{"stale entry"};
    SelectBonFiles(dir_.string(), list);     // no trailing "/"
    const std::string stamp = "1483043799";  // 05.03.2024 14:30:46 packed as date and time
    // Only nonempty regular files with the extension are listed, compared without case so old.BON
    // counts; empty.bon, other.txt, rep.bon.rep, the folder and the link drop out. A.bon, b.bon
    // and new.bon share one stamp, so their names decide the order.
    EXPECT_EQ(list, (std::vector<std::string>{"1470087037\told.BON", stamp + "\tA.bon",
                                              stamp + "\tb.bon", stamp + "\tnew.bon"}));
}

TEST_F(ProgramFilesTest, TheDeviceInformationFileIsNeverAReceipt) {
    Settings().FileExt = "txt";
    Make("FPInfo.txt", "Fiscal device name   : FP-55\r\n", Local(2024, 3, 5, 14, 30, 46));
    // Both spellings are dropped, so the device information name is compared without case.
    Make("fpinfo.TXT", "x", Local(2024, 3, 5, 14, 30, 46));
    Make("sale.txt", "x", Local(2024, 3, 5, 14, 30, 46));
    std::vector<std::string> list;
    SelectBonFiles(folder_, list);
    EXPECT_EQ(list, std::vector<std::string>{"1483043799\tsale.txt"});
}

TEST_F(ProgramFilesTest, SelectBonFilesRefusesExtensionsThatAreNoReceipts) {
    std::vector<std::string> list{"stale"};
    // A missing folder leaves an empty list instead of raising.
    SelectBonFiles(folder_ + "missing/", list);
    EXPECT_TRUE(list.empty());

    // Each of these makes SelectBonFiles raise EAbort quoting the extension, among them the empty
    // one and ones with wildcards, a slash, a dot or a leading blank.
    for (const char* ext : {"rep", "ERR", "$$$", "", "*", "b?n", "a/b", "x.rep", " bon"}) {
        SCOPED_TRACE(ext);
        Settings().FileExt = ext;
        try {
            SelectBonFiles(folder_, list);
            ADD_FAILURE() << "listed with a refused extension";
        } catch (const EAbort& e) {
            EXPECT_EQ(
                std::string(e.what()),
                std::string("[SelectBonFiles]Invalid receipt file extension \"") + ext + "\"");
        }
    }
    EXPECT_TRUE(IsValidBonFileExt("bon"));
    EXPECT_TRUE(IsValidBonFileExt("inp"));
}

TEST_F(ProgramFilesTest, CanWriteToFolder) {
    EXPECT_TRUE(CanWriteToFolder(folder_));
    // After a successful check the probe file is gone again.
    EXPECT_FALSE(fs::exists(Path("chktmp.txt")));
    EXPECT_FALSE(CanWriteToFolder(folder_ + "missing/"));

    // An existing chktmp.txt makes the probe fail, and its content is left untouched.
    Put(Path("chktmp.txt"), "mine");
    EXPECT_FALSE(CanWriteToFolder(folder_));
    EXPECT_EQ(Get(Path("chktmp.txt")), "mine");
}

TEST_F(ProgramFilesTest, DeleteOldFilesPurgesByAgeAndMask) {
    // The limit passed below is 20 days: files 20.5 and 400 days old go, the one 19.9 days old
    // stays.
    Make("old.rep", "x", DaysAgo(20.5));
    Make("OLDER.REP", "x", DaysAgo(400));
    Make("young.rep", "x", DaysAgo(19.9));
    Make("old.$$$", "x", DaysAgo(30));
    Make("old.bon", "x", DaysAgo(30));
    // Not a file that unlink takes: it stays, is not counted and is told.
    fs::create_directories(Path("stuck.rep/in"));
    Make("stuck.rep", "", DaysAgo(30));
    std::vector<std::string> failed;
    const auto note = [&](const std::string& Reason) { failed.push_back(Reason); };
    // The mask matches without case, so OLDER.REP counts; the return value is the number removed,
    // here old.rep and OLDER.REP, while stuck.rep goes to the callback with the system's reason
    // appended.
    EXPECT_EQ(DeleteOldFiles(folder_, "*.rep", 20, {}, note), 2);
    EXPECT_EQ(failed, std::vector<std::string>{"Cannot delete file \"" + folder_ +
                                               "stuck.rep\". Is a directory"});
    // Only files matching the mask are touched, so old.bon survives both runs.
    EXPECT_EQ(DeleteOldFiles(folder_, "*.$$$", 20, {}, note), 1);
    EXPECT_TRUE(fs::exists(Path("young.rep")));
    EXPECT_TRUE(fs::exists(Path("old.bon")));
    EXPECT_FALSE(fs::exists(Path("old.rep")));
    EXPECT_FALSE(fs::exists(Path("OLDER.REP")));
    // A missing folder deletes nothing and returns 0.
    EXPECT_EQ(DeleteOldFiles(folder_ + "missing/", "*.rep", 0, {}, note), 0);
}

}  // namespace
