/*
 * Tests TFileLogger and the global WriteLog calls against real files in a per-test folder, whose
 * path every test reads through folder_. Most tests build a logger with OpenLogger, change its
 * public fields, log a few lines, then read the file back with Get or list the folder with
 * FilesIn. GlobalLogger is reset before and after each test, so each WriteLog test starts with no
 * global logger and leaves none behind. The checks cover the exact line format, rotation by size,
 * never overwriting rotated files, a once-only report on standard error, purging by age, and how
 * the first WriteLog fixes the folder.
 */
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "ConstUnit.h"
#include "FileLogger.h"
#include "TestFolder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Returns the bare names of the entries directly in folder, without recursing. A std::set lets
// tests compare contents without depending on directory order. It throws if the folder does not
// exist, as directory_iterator does.
std::set<std::string> FilesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class FileLoggerTest : public TestFolder {
protected:
    // The WriteLog tests create GlobalLogger on first use, and that first use fixes its folder, so
    // a logger left over from another test would send lines to the wrong place.
    void SetUp() override { GlobalLogger.reset(); }
    void TearDown() override { GlobalLogger.reset(); }

    // A logger of "Kalvora.so" in the test's folder.
    std::unique_ptr<TFileLogger> OpenLogger() {
        // Both fields are set before Open(true), and FLogFileName is read only after it. The first
        // test shows the name it gets: the base name Kalvora.so loses its extension and gains
        // _Log.txt. Opening also purges aged files, which the purge test relies on.
        auto logger = std::make_unique<TFileLogger>(1);
        logger->FLogDir = folder_.string();
        logger->FBaseName = "Kalvora.so";
        logger->Open(true);
        return logger;
    }

    // Bound once from Root(). Every path the tests build lies below it.
    const fs::path& folder_ = Root();
};

TEST_F(FileLoggerTest, LineFormatByteForByte) {
    auto logger = OpenLogger();
    EXPECT_EQ(logger->FLogFileName, folder_.string() + "/Kalvora_Log.txt");

    // The date is sampled on both sides of the first write, so the day check below passes even if
    // midnight falls between them.
    const std::string dayBefore = FormatDateTime("DD.MM.YY", Now());
    // Blanks and the trailing CR LF are trimmed, and the inner CR LF becomes a tab, so this logs
    // A\tB.
    logger->LogInfo(" \tA\r\nB\r\n ");
    const std::string dayAfter = FormatDateTime("DD.MM.YY", Now());
    // An empty text still gives a stamped line that holds only the tag.
    logger->LogError("");
    // The prefix is flattened the same way, to Pre\tfix, and joined to the text by a dot and a
    // space.
    logger->LogWarningEx(" Pre\r\nfix\t", "text");
    logger->FTimeStamp = false;
    // A prefix that is blank after trimming adds no separator. Without the stamp, the line starts
    // straight with the tag.
    logger->LogInfoEx("  ", "no separator after a blank prefix");
    // 13 is the length of [ERROR]Tag. x without its closing CR LF.
    EXPECT_EQ(logger->LogLine(logger->FLogFileName, "Tag", "x", lkError), 13);
    logger->FFlattenText = false;
    // With flattening off, prefix and text go out as given, CR LF included, and no dot is added
    // between them.
    logger->LogLine(logger->FLogFileName, "P\r\n", "a\r\nb", lkInfo);
    logger->FActive = false;
    // An inactive logger returns 0, and the regex below shows that no line was written.
    EXPECT_EQ(logger->LogLine(logger->FLogFileName, "", "lost", lkInfo), 0);

    const std::string text = Get(logger->FLogFileName);
    // DD.MM.YY HH:NN:SS.ZZZ plus a space is 22 characters, which is why the WriteLog test skips
    // .{22} before each tag.
    const std::string stamp = R"(\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d\.\d\d\d )";
    const std::regex expected(stamp + R"(\[INFO\]A\tB\r\n)" +  //
                              stamp + R"(\[ERROR\]\r\n)" +     //
                              stamp + R"(\[WARNING\]Pre\tfix\. text\r\n)" +
                              R"(\[INFO\]no separator after a blank prefix\r\n)"
                              R"(\[ERROR\]Tag\. x\r\n)"
                              R"(\[INFO\]P\r\na\r\nb\r\n)");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
    // The first 8 characters are the date of the first line.
    const std::string day = text.substr(0, 8);
    EXPECT_TRUE(day == dayBefore || day == dayAfter) << day;
}

TEST_F(FileLoggerTest, RotatesOnceTheFileHoldsMoreThan600Blocks) {
    auto logger = OpenLogger();
    logger->FTimeStamp = false;
    const fs::path log = logger->FLogFileName;
    // "[INFO]x" and CR LF: 9 bytes, leaving the file 127 bytes into block 601.
    Put(log, std::string(600 * 128 + 127 - 9, '.'));
    logger->LogInfo("x");
    // 76927 bytes is 600 whole blocks of 128 plus 127, so nothing rotates yet.
    EXPECT_EQ(FilesIn(folder_), std::set<std::string>{"Kalvora_Log.txt"});

    // This line brings the file to 76936 bytes, 601 whole blocks plus 8. The file is moved aside
    // after the line is written, so y ends up in the rotated file and no new log exists yet.
    logger->LogInfo("y");
    const std::set<std::string> files = FilesIn(folder_);
    ASSERT_EQ(files.size(), 1u);
    const std::string rotated = *files.begin();
    // The rotated name is the base name, _Log_, the DDMMYY_HHNNSS time and .txt, the same form the
    // next test builds by hand.
    EXPECT_TRUE(std::regex_match(rotated, std::regex(R"(Kalvora_Log_\d{6}_\d{6}\.txt)")))
        << rotated;
    const std::string old = Get(folder_ / rotated);
    EXPECT_EQ(old.size(), 601u * 128 + 8);
    EXPECT_EQ(old.substr(old.size() - 18), "[INFO]x\r\n[INFO]y\r\n");

    logger->LogInfo("z");
    // The next line starts a fresh Kalvora_Log.txt.
    EXPECT_EQ(Get(log), "[INFO]z\r\n");
}

TEST_F(FileLoggerTest, RotationNeverReplacesAnEarlierRotatedFile) {
    auto logger = OpenLogger();
    logger->FTimeStamp = false;
    // With one block of 128 bytes, each write to the 300-byte file below is past the limit.
    logger->FMaxBlocks = 1;
    // Whatever second the rotation falls in, its name is already taken.
    const TDateTime now = Now();
    // TDateTime counts in days, so second / 86400.0 steps one second at a time. This fills every
    // name for the next ten seconds.
    for (int second = 0; second < 10; ++second) {
        const std::string name =
            "Kalvora_Log_" + FormatDateTime("DDMMYY_HHNNSS", now + second / 86400.0) + ".txt";
        Put(folder_ / name, "earlier");
    }
    Put(logger->FLogFileName, std::string(300, '.'));
    logger->LogInfo("x");
    logger->LogInfo("y");

    // Ten earlier files plus the log. No rotation happened, the log kept growing, and no earlier
    // file was touched.
    EXPECT_EQ(FilesIn(folder_).size(), 11u);
    EXPECT_EQ(Get(logger->FLogFileName), std::string(300, '.') + "[INFO]x\r\n[INFO]y\r\n");
    for (const std::string& name : FilesIn(folder_)) {
        if (name != "Kalvora_Log.txt") {
            EXPECT_EQ(Get(folder_ / name), "earlier") << name;
        }
    }
}

// A log that takes no byte is told once on standard error, again only once it took a line and
// then failed anew; the caller goes on.
TEST_F(FileLoggerTest, ALogThatTakesNoLineSaysSoOnceOnStandardError) {
    auto logger = OpenLogger();
    logger->FTimeStamp = false;
    const std::string log = logger->FLogFileName;
    // Writes through a link to /dev/full fail with ENOSPC, whose system text ends this message.
    const std::string told = "Cannot write log file \"" + log + "\": No space left on device";
    struct Row {
        const char* name;
        bool full;  // the log file stands for a full disk
        int lines;
        const char* stderrText;
    };
    // The rows run in order on one logger, so the reported-or-not state carries over from row to
    // row.
    const Row rows[] = {
        {"full disk", true, 3, "once"},
        {"room again", false, 1, ""},
        {"full again", true, 2, "once"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Removing the path each round lets either the link or a fresh plain file take its place.
        fs::remove(log);
        if (row.full) {
            fs::create_symlink("/dev/full", log);
        }
        testing::internal::CaptureStderr();
        for (int line = 0; line < row.lines; ++line) {
            logger->LogInfo("x");
        }
        const std::string text = testing::internal::GetCapturedStderr();
        // Three failing lines give one message. After a line that succeeds, two new failures give
        // one message again.
        EXPECT_EQ(text, *row.stderrText ? told + ". Its lines are lost.\n" : "");
        if (!row.full) {
            EXPECT_EQ(Get(log), "[INFO]x\r\n");
        }
    }
}

TEST_F(FileLoggerTest, PurgeDeletesOnlyItsOwnOldFiles) {
    const auto now = fs::file_time_type::clock::now();
    // Writes a one-byte file and backdates its modification time by age, measured from one fixed
    // now.
    const auto aged = [&](const std::string& name, fs::file_time_type::duration age) {
        Put(folder_ / name, "x");
        fs::last_write_time(folder_ / name, now - age);
    };
    aged("Kalvora_Log.txt", 24h * 31);
    // One minute on each side of 30 days: the default limit deletes the first file and keeps the
    // second.
    aged("Kalvora_Log_010126_120000.txt", 24h * 30 + 1min);
    aged("Kalvora_Log_020126_120000.txt", 24h * 30 - 1min);
    aged("Kalvora_Log_030126_120000.txt", 24h * 2);
    aged("notes.txt", 24h * 400);            // someone else's text file
    aged("Ostrelin_Log.txt", 24h * 400);     // another module's log
    aged("Kalvora_Log_old.log", 24h * 400);  // not a text file

    auto logger = OpenLogger();
    // Opening purged the aged log and the 30-day-plus file, and created no new log. Names of other
    // modules, other base names and .log files survive at any age.
    EXPECT_EQ(FilesIn(folder_), (std::set<std::string>{"Kalvora_Log_020126_120000.txt",
                                                       "Kalvora_Log_030126_120000.txt", "notes.txt",
                                                       "Ostrelin_Log.txt", "Kalvora_Log_old.log"}));

    // A limit of 0 or below means the usual 30 days; destruction purges too.
    logger->FDaysToKeep = 0;
    aged("Kalvora_Log_040126_120000.txt", 24h * 31);
    // Destroying the logger purges with the 30-day default that FDaysToKeep = 0 stands for.
    logger.reset();
    EXPECT_FALSE(fs::exists(folder_ / "Kalvora_Log_040126_120000.txt"));
    EXPECT_TRUE(fs::exists(folder_ / "Kalvora_Log_020126_120000.txt"));

    auto another = OpenLogger();
    another->FDaysToKeep = 1;
    // With one day kept, the two dated files left (30 days less a minute, and 2 days) are both
    // older. The return value counts them.
    EXPECT_EQ(another->PurgeOldFiles(), 2);
}

TEST_F(FileLoggerTest, FirstWriteLogFixesTheFolder) {
    const fs::path first = folder_ / "logs";
    // The first call creates GlobalLogger in the folder of the given path. The file name
    // driver.log is not used: the log is named from GetModulePath(true) plus _Log.txt.
    WriteLog("first", (first / "driver.log").string(), lkInfo);
    ASSERT_NE(GlobalLogger, nullptr);
    const fs::path log = first / (GetModulePath(true) + "_Log.txt");
    EXPECT_EQ(GlobalLogger->FLogFileName, log.string());

    // Later calls keep the first folder, and the other folder is never created.
    WriteLog("second", (folder_ / "other" / "driver.log").string(), lkError);
    WriteLog("third", (first / "driver.log").string(), lkWarning);
    // Kind 3 writes nothing, since the regex allows only the three lines before it.
    WriteLog("never", (first / "driver.log").string(), static_cast<TLogKind>(3));
    EXPECT_FALSE(fs::exists(folder_ / "other"));
    EXPECT_TRUE(std::regex_match(Get(log), std::regex(R"(.{22}\[INFO\]first\r\n)"
                                                      R"(.{22}\[ERROR\]second\r\n)"
                                                      R"(.{22}\[WARNING\]third\r\n)")));

    // Started over, a path with a trailing "/" names the folder itself.
    GlobalLogger.reset();
    WriteLog("x", (folder_ / "named").string() + "/", lkInfo);
    // FLogDir keeps the trailing slash as given.
    EXPECT_EQ(GlobalLogger->FLogDir, (folder_ / "named").string() + "/");
    EXPECT_TRUE(fs::exists(folder_ / "named" / (GetModulePath(true) + "_Log.txt")));
}

TEST_F(FileLoggerTest, FirstWriteLogOfAnUnknownKindStillOpensTheLog) {
    // Even a kind that writes nothing creates the logger and its folder, but no file.
    WriteLogInFolder("nothing", (folder_ / "kept").string(), static_cast<TLogKind>(7));
    ASSERT_NE(GlobalLogger, nullptr);
    EXPECT_TRUE(fs::is_directory(folder_ / "kept"));
    EXPECT_TRUE(FilesIn(folder_ / "kept").empty());
}

TEST_F(FileLoggerTest, APathWithoutFolderLogsInTheCurrentFolder) {
    const fs::path before = fs::current_path();
    // The current folder is restored right after the call, before any assertion can end the test
    // early.
    fs::current_path(folder_);
    WriteLog("here", "driver.log", lkInfo);
    fs::current_path(before);
    // An empty FLogDir makes the log name relative to the current folder.
    EXPECT_EQ(GlobalLogger->FLogDir, "");
    EXPECT_EQ(FilesIn(folder_), std::set<std::string>{GetModulePath(true) + "_Log.txt"});
}

}  // namespace
