/*
 * Tests TIniFile against real files in a folder of each test's own. Reads look sections and keys
 * up without regard to case, trim blanks and take the first match. A missing, unreadable or folder
 * path falls back to the caller's default. Writes change only the lines they must, keep each
 * file's own line ends, refuse names that could not be read back, and replace the file through a
 * temporary file beside it or, where the folder takes no new file, rewrite it in place.
 */
#include "IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "RefusingFolder.h"
#include "TestFolder.h"

namespace {

namespace fs = std::filesystem;
using platform::TIniFile;

class IniFileTest : public TestFolder {
protected:
    void Put(const std::string& bytes) { TempFolder::Put(path_, bytes); }
    std::string Get() const { return TempFolder::Get(path_); }

    // Bases are built before members, so Path can already use the folder the TestFolder base set
    // up.
    const std::string path_ = Path("Ostrelin.ini");
};

TEST_F(IniFileTest, ReadsByThePrivateProfileRules) {
    // The fixture mixes CRLF and LF ends and holds a key before any section, a second section
    // spelt "[ files ]" and bytes that are not UTF-8, each a case the rows below check.
    Put("orphan=before any section\r\n"
        "[Files]\r\n"
        "  Folder = /srv/bon/  \r\n"
        "folder=second copy\r\n"
        "; file_ext=commented\r\n"
        "no equals sign\r\n"
        "empty=\r\n"
        "[ files ]\r\n"
        "file_ext=first section wins\r\n"
        "[OTHER]\n"
        "cashier_pass=a=b\n"
        "name=\xC8\xE2\xE0\xED\n");
    const TIniFile ini(path_);
    struct Row {
        const char* section;
        const char* key;
        std::string expected;
    } rows[] = {
        {"FILES", "FOLDER", "/srv/bon/"},    // case-insensitive, blanks trimmed, first wins
        {"Files", "file_ext", "<default>"},  // commented out; the later section is not read
        {"Files", "no equals sign", "<default>"},
        {"Files", "empty", ""},  // present but empty is not missing
        {"Files", "orphan", "<default>"},
        {"other", "Cashier_Pass", "a=b"},       // the value runs past a second "="
        {"OTHER", "name", "\xC8\xE2\xE0\xED"},  // bytes as they are
        {"Missing", "folder", "<default>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.section) + "/" + row.key);
        EXPECT_EQ(ini.ReadString(row.section, row.key, "<default>"), row.expected);
    }
    EXPECT_TRUE(ini.ValueExists("files", "EMPTY"));
    EXPECT_FALSE(ini.ValueExists("files", "file_ext"));
    // Key names come back in file order with their own spelling, duplicates included, while the
    // commented line and the line without "=" are not keys.
    EXPECT_EQ(ini.ReadSection("files"), (std::vector<std::string>{"Folder", "folder", "empty"}));
    EXPECT_TRUE(ini.SectionExists("Other"));
    EXPECT_FALSE(ini.SectionExists("Missing"));
}

TEST_F(IniFileTest, MissingOrUnreadableFileGivesDefaults) {
    const TIniFile missing(path_);
    EXPECT_EQ(missing.ReadString("Files", "folder", "dflt"), "dflt");
    EXPECT_EQ(missing.ReadInteger("Files", "n", 7), 7);
    EXPECT_FALSE(missing.SectionExists("Files"));
    // Reading a missing file must not create it.
    EXPECT_FALSE(fs::exists(path_));

    // A path naming a folder reads like a missing file.
    const TIniFile folder(dir_.string());
    EXPECT_EQ(folder.ReadString("Files", "folder", "dflt"), "dflt");
}

TEST_F(IniFileTest, IntegersAndBooleansOfOddValues) {
    Put("[S]\nv=\n");
    // The object is built once, yet each row rewrites the file, so every read has to see the file
    // as it is at the time of the call.
    TIniFile ini(path_);
    struct Row {
        const char* stored;
        int32_t integer;  // read with default -7
        // ReadInteger takes only decimal digits with an optional sign and outer blanks, within
        // int32: "2147483648" overflows and gives the default. ReadBool gives false only for a
        // stored 0 and true for any other integer.
        bool boolean;     // read with default true
    } rows[] = {
        {"42", 42, true},
        {"-3", -3, true},
        {"+5", 5, true},
        {"0", 0, false},
        {"  12  ", 12, true},
        {"", -7, true},
        {"12abc", -7, true},
        {"1 2", -7, true},
        {"0x10", -7, true},
        {"yes", -7, true},
        {"1.5", -7, true},
        {"-", -7, true},
        {"2147483647", 2147483647, true},
        {"2147483648", -7, true},
        {"-2147483648", INT32_MIN, true},
        {"99999999999999999999", -7, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("stored \"") + row.stored + "\"");
        Put(std::string("[S]\nv=") + row.stored + "\n");
        EXPECT_EQ(ini.ReadInteger("S", "v", -7), row.integer);
        EXPECT_EQ(ini.ReadBool("S", "v", true), row.boolean);
    }
    Put("[S]\nv=zero\n");
    // "zero" is not an integer, so the default false comes back.
    EXPECT_FALSE(ini.ReadBool("S", "v", false));

    ini.WriteBool("S", "on", true);
    ini.WriteBool("S", "off", false);
    ini.WriteInteger("S", "n", -120);
    // New keys go after the section's last key with the file's own LF ends, and booleans are
    // stored as 1 and 0.
    EXPECT_EQ(Get(), "[S]\nv=zero\non=1\noff=0\nn=-120\n");
}

TEST_F(IniFileTest, WritingCreatesFileSectionAndKey) {
    TIniFile ini(path_);
    ini.WriteString("OTHER", "ax_logdir", "");
    // A file that does not exist yet is created with CRLF line ends.
    EXPECT_EQ(Get(), "[OTHER]\r\nax_logdir=\r\n");
    ini.WriteString("OTHER", "errtext_in_errfile", "0");
    ini.WriteString("Files", "folder", "/srv/bon/");
    // A new section goes at the end, after one blank line.
    EXPECT_EQ(
        Get(),
        "[OTHER]\r\nax_logdir=\r\nerrtext_in_errfile=0\r\n\r\n[Files]\r\nfolder=/srv/bon/\r\n");
}

TEST_F(IniFileTest, WritingKeepsEveryOtherLine) {
    const std::string before =
        "; settings\n"
        "[Files]\r\n"
        "  Folder = old   \r\n"
        "folder=duplicate\n"
        "\n"
        "[OTHER]\n"
        "log_enabled=1\n"
        "\n"
        "\n"
        "[Last]\n"
        "x=\xE0\xE1";  // no line end at the end of the file
    Put(before);
    TIniFile ini(path_);
    ini.WriteString("files", "FOLDER", "new");
    ini.WriteString("Other", "use_tcp", "1");
    ini.WriteString("last", "y", "\xC0");
    // Only the first "Folder" line changes: it keeps its stored spelling, loses its blanks and
    // keeps its CRLF. use_tcp goes after log_enabled, before the blank lines, and the last line
    // gains an LF before y is added.
    EXPECT_EQ(Get(),
              "; settings\n"
              "[Files]\r\n"
              "Folder=new\r\n"
              "folder=duplicate\n"
              "\n"
              "[OTHER]\n"
              "log_enabled=1\n"
              "use_tcp=1\n"
              "\n"
              "\n"
              "[Last]\n"
              "x=\xE0\xE1\n"
              "y=\xC0\n");
}

TEST_F(IniFileTest, RefusedWritesLeaveTheFileAlone) {
    Put("[S]\r\nk=v\r\n");
    TIniFile ini(path_);
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } rows[] = {
        {"S", "k", "two\r\nlines"}, {"S", "a=b", "v"}, {"S", "", "v"},
        {"S", "[k", "v"},           {"S", ";k", "v"},  {"S", " k", "v"},
        {"S]", "k", "v"},           {"", "k", "v"},    {"S\n", "k", "v"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.section) + "/" + row.key);
        EXPECT_THROW(ini.WriteString(row.section, row.key, row.value), platform::EIniFileException);
    }
    EXPECT_EQ(Get(), "[S]\r\nk=v\r\n");

    TIniFile folder(dir_.string());
    // A path naming a folder cannot be written either.
    EXPECT_THROW(folder.WriteString("S", "k", "v"), platform::EIniFileException);

    // A name this long still gets a temporary file beside it (of a shorter name): the file is
    // never overwritten in place, where a power cut could leave half of it.
    const std::string longName = (dir_ / std::string(250, 'n')).string();
    std::ofstream(longName, std::ios::binary) << "[S]\r\nk=v\r\n";
    TIniFile(longName).WriteString("S", "k", "w");
    EXPECT_EQ(TIniFile(longName).ReadString("S", "k", ""), "w");
    // Two entries: Ostrelin.ini and the long file, so no temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(IniFileTest, RewriteKeepsPermissionsAndLinks) {
    Put("[S]\nk=v\n");
    ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
    const std::string link = (dir_ / "link.ini").string();
    fs::create_symlink(path_, link);
    TIniFile(link).WriteString("S", "k", "w");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Get(), "[S]\nk=w\n");
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Writing through the link updates the target, keeps the link and mode 0640, and leaves no
    // third entry in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);

    // A folder that takes no new file, as an installer leaves the program's: the file is
    // rewritten in place.
    TRefusingFolder refusing(dir_.string());
    if (!refusing.Holds()) {
        GTEST_SKIP() << "SKIPPED: this system lets every new file into the folder";
    }
    TIniFile(link).WriteString("S", "longer", "value");
    // In-place rewrites must both grow and shrink the file; the second rewrite checks that no old
    // bytes are left past the new end.
    EXPECT_EQ(Get(), "[S]\nk=w\nlonger=value\n");
    TIniFile(link).WriteString("S", "longer", "");
    EXPECT_EQ(Get(), "[S]\nk=w\nlonger=\n");
}

}  // namespace
