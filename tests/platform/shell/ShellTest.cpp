/*
 * Tests platform::ShellOpen against a handler script named by KALVORA_SHELL_OPEN, given either as
 * a path or as a bare name looked up on PATH. Each test gets a fresh folder holding the script and
 * a FIFO. The script writes its argument count, its first argument and whether a chosen descriptor
 * reached it into the FIFO, and Report reads that text back. A missing or non-executable handler
 * must make ShellOpen return false.
 */
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "Shell.h"
#include "TestFolder.h"

namespace fs = std::filesystem;

namespace {

// A stand-in for the desktop's handler: it reports its arguments, and whether it inherited the
// descriptor named by LEAK_FD, through a FIFO the test waits on.
class ShellOpenTest : public TestFolder {
protected:
    void SetUp() override {
        fifo_ = folder_ / "report";
        // The FIFO makes Report wait until the handler has actually run, rather than polling a
        // plain file that may not exist yet.
        ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
        handler_ = folder_ / "handler";
        // The report has the form count|first argument|yes or no, so "1|target|no" means exactly
        // one argument, passed unchanged, and no inherited descriptor.
        std::ofstream(handler_) << "#!/bin/sh\n"
                                   "leaked=no\n"
                                   "[ -e /proc/$$/fd/$LEAK_FD ] && leaked=yes\n"
                                   "printf '%s|%s|%s' \"$#\" \"$1\" \"$leaked\" > \"$REPORT\"\n";
        fs::permissions(handler_, fs::perms::owner_all);
        // The handler runs as a child process, so it finds the FIFO through this inherited
        // variable.
        setenv("REPORT", fifo_.c_str(), 1);
    }
    // What the handler wrote, once it has closed the FIFO; empty if it never came.
    std::string Report() {
        // O_NONBLOCK lets the read end open before any writer exists. The loop then reads until
        // the handler closes its end (read returns 0) or until 10 s pass with nothing to read.
        const int fd = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        std::string text;
        pollfd waiting{fd, POLLIN, 0};
        char buffer[512];
        while (poll(&waiting, 1, 10'000) > 0) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            text.append(buffer, static_cast<size_t>(n));
        }
        close(fd);
        return text;
    }

    const fs::path& folder_ = Root();
    fs::path fifo_;
    fs::path handler_;
};

TEST_F(ShellOpenTest, PassesTheTargetAsOneArgumentWithoutAShell) {
    setenv("KALVORA_SHELL_OPEN", handler_.c_str(), 1);
    // Opened without O_CLOEXEC, so a child started by ShellOpen inherits it unless ShellOpen
    // closes it. LEAK_FD passes its number to the script.
    const int inherited = open("/dev/null", O_RDONLY);  // no close-on-exec
    setenv("LEAK_FD", std::to_string(inherited).c_str(), 1);

    // Spaces, a quote, $(...), backticks and a redirection would be split or expanded if they
    // passed through a shell; the report must show them verbatim as one argument.
    const std::string target = "/home/a b/it's $(here); `x` > y";
    ASSERT_TRUE(platform::ShellOpen(target));
    EXPECT_EQ(Report(), "1|" + target + "|no");
    close(inherited);
}

TEST_F(ShellOpenTest, FindsTheHandlerOnThePath) {
    setenv("KALVORA_SHELL_OPEN", "handler", 1);
    // The first PATH entry does not exist, so the lookup must skip it and go on to find "handler"
    // in the test folder.
    setenv("PATH", ("/nonexistent::" + folder_.string()).c_str(), 1);
    setenv("LEAK_FD", "999", 1);
    ASSERT_TRUE(platform::ShellOpen("https://example.invalid/"));
    EXPECT_EQ(Report(), "1|https://example.invalid/|no");
}

TEST_F(ShellOpenTest, AMissingHandlerIsReported) {
    setenv("KALVORA_SHELL_OPEN", (folder_ / "missing").c_str(), 1);
    EXPECT_FALSE(platform::ShellOpen("/tmp"));
    setenv("KALVORA_SHELL_OPEN", "no-such-handler-anywhere", 1);
    setenv("PATH", folder_.c_str(), 1);
    EXPECT_FALSE(platform::ShellOpen("/tmp"));
    // Present but not executable.
    fs::permissions(handler_, fs::perms::owner_read | fs::perms::owner_write);
    setenv("KALVORA_SHELL_OPEN", handler_.c_str(), 1);
    EXPECT_FALSE(platform::ShellOpen("/tmp"));
}

}  // namespace
