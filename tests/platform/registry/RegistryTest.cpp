/*
 * Tests the registry tree in memory and its store on disk. Keys and values are found without
 * regard to case but keep the spelling they were first given, and paths are backslash-separated.
 * UpdateRegistry reads the file, runs an edit on the tree and writes the result back; ReadRegistry
 * only reads. The tests check that every kind of value reads back as written, that failed edits
 * and damaged files leave the bytes as they were, that writers in several processes lose no
 * update, and how the file's place is chosen from the environment.
 */
#include "Registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "TestFolder.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

class RegistryStore : public TestFolder {
protected:
    void SetUp() override {
        // The "sub" folder does not exist yet, so the first update must create it.
        path_ = folder_ / "sub" / "registry";
        setenv("KALVORA_REGISTRY", path_.c_str(), 1);
    }
    void TearDown() override { unsetenv("KALVORA_REGISTRY"); }

    const fs::path& folder_ = Root();
    fs::path path_;
};

TEST(RegistryTree, KeysAndValuesIgnoreCaseAndKeepTheirSpelling) {
    RegistryTree tree;
    RegKey& hkcr = tree.Root(HKEY_CLASSES_ROOT);
    RegKey& server = hkcr.CreateKey("CLSID\\{AB}\\InprocServer32");
    server.SetValue("", std::string("/lib/x.so"));
    server.SetValue("ThreadingModel", std::string("Apartment"));
    // Asking again in another case gives the same key object, not a new one.
    EXPECT_EQ(&hkcr.CreateKey("clsid\\{ab}\\INPROCSERVER32"), &server);
    EXPECT_EQ(hkcr.OpenKey("Clsid\\{aB}\\inprocserver32"), &server);
    EXPECT_EQ(hkcr.OpenKey("CLSID")->SubKeyNames(), std::vector<std::string>{"{AB}"});
    EXPECT_EQ(server.StringValue("threadingmodel"), "Apartment");
    EXPECT_EQ(server.StringValue(""), "/lib/x.so");

    // Setting a value under another case replaces it and its type but keeps the first spelling, so
    // the string is gone once an integer takes its place.
    server.SetValue("THREADINGMODEL", 5);
    EXPECT_EQ(server.ValueNames(), (std::vector<std::string>{"", "ThreadingModel"}));
    EXPECT_EQ(server.IntegerValue("ThreadingModel"), 5);
    EXPECT_EQ(server.StringValue("ThreadingModel"), std::nullopt);
    EXPECT_TRUE(server.DeleteValue("threadingModel"));
    EXPECT_FALSE(server.DeleteValue("threadingModel"));
    EXPECT_EQ(server.Value("ThreadingModel"), nullptr);

    EXPECT_EQ(hkcr.OpenKey("CLSID\\{AB}\\Missing"), nullptr);
    // Deleting a key takes its subkeys with it but leaves its parent; deleting it a second time
    // reports false.
    EXPECT_TRUE(hkcr.DeleteKey("clsid\\{ab}"));  // with its subkeys
    EXPECT_EQ(hkcr.OpenKey("CLSID\\{AB}\\InprocServer32"), nullptr);
    EXPECT_NE(hkcr.OpenKey("CLSID"), nullptr);
    EXPECT_FALSE(hkcr.DeleteKey("CLSID\\{AB}"));
    EXPECT_EQ(tree.Root(HKEY_CURRENT_USER).OpenKey("CLSID"), nullptr);

    for (const char* bad : {"A\\\\B", "\\A", "A\\", "A\nB"}) {
        SCOPED_TRACE(bad);
        // Empty path parts, a leading or trailing backslash and a line break are all refused.
        EXPECT_THROW(hkcr.CreateKey(bad), std::invalid_argument);
    }
}

TEST_F(RegistryStore, UpdatesPersistEveryKindOfValue) {
    EXPECT_EQ(ReadRegistry(), RegistryTree());  // no file yet
    UpdateRegistry([](RegistryTree& tree) {
        RegKey& key = tree.Root(HKEY_CURRENT_USER).CreateKey("Software\\Odd [name]]");
        // Quotes, backslashes, line breaks, a bracket inside a key name and bytes that are not
        // UTF-8 must all survive the round trip.
        key.SetValue("", std::string("quote \" back \\ line\nfeed\r ] end"));
        key.SetValue("neg", -2);
        key.SetValue("=\"", std::string("\xCA\xE0"));
        tree.Root(HKEY_LOCAL_MACHINE).SetValue("top", 7);
        tree.Root(HKEY_CLASSES_ROOT).CreateKey("Empty");
    });
    const RegistryTree tree = ReadRegistry();
    const RegKey* key = tree.Root(HKEY_CURRENT_USER).OpenKey("software\\odd [NAME]]");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->StringValue(""), "quote \" back \\ line\nfeed\r ] end");
    EXPECT_EQ(key->IntegerValue("neg"), -2);
    EXPECT_EQ(key->StringValue("=\""), "\xCA\xE0");
    EXPECT_EQ(tree.Root(HKEY_LOCAL_MACHINE).IntegerValue("top"), 7);
    EXPECT_NE(tree.Root(HKEY_CLASSES_ROOT).OpenKey("Empty"), nullptr);

    UpdateRegistry([](RegistryTree& tree) { tree.Root(HKEY_CURRENT_USER).DeleteKey("Software"); });
    EXPECT_EQ(ReadRegistry().Root(HKEY_CURRENT_USER).SubKeyNames().size(), 0u);
}

TEST_F(RegistryStore, FailedEditOrDamagedFileChangesNothing) {
    UpdateRegistry([](RegistryTree& tree) { tree.Root(HKEY_CLASSES_ROOT).CreateKey("Kept"); });
    const std::string before = Get(path_);
    EXPECT_THROW(UpdateRegistry([](RegistryTree& tree) {
                     tree.Root(HKEY_CLASSES_ROOT).DeleteKey("Kept");
                     throw std::logic_error("stop");
                 }),
                 std::logic_error);
    // An edit that throws leaves the file byte for byte as it was.
    EXPECT_EQ(Get(path_), before);

    // Damaged cases: a value before any key, an unknown root, a line without "=", a dword of nine
    // hex digits and an unclosed string.
    for (const char* damaged : {"@=\"no key\"\n", "[NOWHERE\\x]\n", "[HKEY_CLASSES_ROOT\\a]\nx\n",
                                "[HKEY_CLASSES_ROOT\\a]\n\"v\"=dword:123456789\n",
                                "[HKEY_CLASSES_ROOT\\a]\n@=\"open\n"}) {
        SCOPED_TRACE(damaged);
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << damaged;
        EXPECT_THROW(ReadRegistry(), std::runtime_error);
        EXPECT_THROW(UpdateRegistry([](RegistryTree&) {}), std::runtime_error);
        // A failed read also stops the update, so a damaged file is never replaced.
        EXPECT_EQ(Get(path_), damaged);
    }
}

TEST_F(RegistryStore, WritesReplaceTheFileAndLeaveNoTemporaries) {
    UpdateRegistry([](RegistryTree& tree) { tree.Root(HKEY_CLASSES_ROOT).SetValue("a", 1); });
    // A reader that opened the old version keeps reading it whole while a writer replaces it.
    std::ifstream oldReader(path_, std::ios::binary);
    UpdateRegistry([](RegistryTree& tree) { tree.Root(HKEY_CLASSES_ROOT).SetValue("a", 2); });
    std::stringstream old;
    old << oldReader.rdbuf();
    // The old reader still sees value 1, which holds only if the writer puts a new file in place
    // rather than overwriting the old one.
    EXPECT_NE(old.str().find("dword:00000001"), std::string::npos);
    EXPECT_EQ(ReadRegistry().Root(HKEY_CLASSES_ROOT).IntegerValue("a"), 2);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_.parent_path())) {
        names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    // Only the file and its lock file remain.
    EXPECT_EQ(names, (std::vector<std::string>{"registry", "registry.lock"}));
}

TEST_F(RegistryStore, ConcurrentWritersInSeveralProcessesLoseNothing) {
    constexpr int kProcesses = 6;
    constexpr int kKeysEach = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int status = 0;
            try {
                for (int k = 0; k < kKeysEach; ++k) {
                    // Each update reads, changes and writes the whole file, so all 150 keys are
                    // there at the end only if no two writers run this cycle at once.
                    UpdateRegistry([&](RegistryTree& tree) {
                        tree.Root(HKEY_CURRENT_USER)
                            .CreateKey("P" + std::to_string(p) + "\\K" + std::to_string(k))
                            .SetValue("", k);
                    });
                }
            } catch (...) {
                status = 1;
            }
            // _exit ends the child without running atexit handlers or static destructors, and
            // status 1 reports any exception.
            _exit(status);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const RegistryTree tree = ReadRegistry();
    for (int p = 0; p < kProcesses; ++p) {
        for (int k = 0; k < kKeysEach; ++k) {
            const std::string path = "P" + std::to_string(p) + "\\K" + std::to_string(k);
            const RegKey* key = tree.Root(HKEY_CURRENT_USER).OpenKey(path);
            ASSERT_NE(key, nullptr) << path;
            EXPECT_EQ(key->IntegerValue(""), k);
        }
    }
}

TEST(RegistryLocation, EnvironmentChoosesTheFile) {
    setenv("HOME", "/home/someone", 1);
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    setenv("KALVORA_REGISTRY", "/tmp/r", 1);
    // The variable wins over every other setting.
    EXPECT_EQ(RegistryPath(), "/tmp/r");
    unsetenv("KALVORA_REGISTRY");
    // Without it, an absolute XDG_CONFIG_HOME gives the folder, with "kalvora/registry" added.
    EXPECT_EQ(RegistryPath(), "/cfg/kalvora/registry");
    setenv("XDG_CONFIG_HOME", "relative", 1);  // ignored, as the base directory rules say
    // A relative XDG_CONFIG_HOME falls back to HOME plus "/.config".
    EXPECT_EQ(RegistryPath(), "/home/someone/.config/kalvora/registry");
}

}  // namespace
