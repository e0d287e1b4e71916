#include "Durable.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <thread>

#include "TempFolder.h"

namespace {
// While set, an fsync of a folder fails with this errno, as shared and network folders refuse it.
std::atomic<int> gFolderFsyncError{0};
}  // namespace

extern "C" int fsync(int fd) {
    struct stat st {};
    if (gFolderFsyncError != 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = gFolderFsyncError;
        return -1;
    }
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

namespace {

namespace fs = std::filesystem;
using platform::TDurableWrite;

// A temporary folder of its own for each test.
class Durable : public ::testing::Test, protected TempFolder {
protected:
    void TearDown() override { gFolderFsyncError = 0; }

    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
};

// Whatever step fails, the target keeps its old bytes and no temporary file stays behind; a
// folder that refuses the flush still gets the file.
TEST_F(Durable, TheTargetIsReplacedWholeOrLeftAsItWas) {
    struct Row {
        const char* name;
        std::function<void()> before;
        const char* temp;  // empty: a name of its own
        TDurableWrite::TStep failed;
        int error;
        int folderError;
        const char* target;  // its bytes afterwards
    };
    const auto old = [this] { Put(Path("a.ini"), "old"); };
    const Row rows[] = {
        {"new file", {}, "", TDurableWrite::Done, 0, 0, "new"},
        {"old file", old, "", TDurableWrite::Done, 0, 0, "new"},
        {"left-over temporary file", [&] { old(), Put(Path("tmp.$$$."), "half"); }, "tmp.$$$.",
         TDurableWrite::Done, 0, 0, "new"},
        {"folder that refuses the flush", [] { gFolderFsyncError = EINVAL; }, "",
         TDurableWrite::Done, 0, EINVAL, "new"},
        {"folder that fails the flush", [] { gFolderFsyncError = EIO; }, "", TDurableWrite::Flush,
         EIO, 0, "new"},
        {"folder in the target's place", [this] { fs::create_directories(Path("a.ini/keep")); },
         "tmp.$$$.", TDurableWrite::Rename, EISDIR, 0, ""},
        {"temporary file that cannot be made", old, "gone/tmp.$$$.", TDurableWrite::Create, ENOENT,
         0, "old"},
        {"disk that takes no more bytes",
         [&] {
             old();
             ::signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{2, RLIM_INFINITY};
             ::setrlimit(RLIMIT_FSIZE, &limit);
         },
         "tmp.$$$.", TDurableWrite::Write, EFBIG, 0, "old"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        gFolderFsyncError = 0;
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        if (row.before) {
            row.before();
        }
        const std::string temp = *row.temp ? Path(row.temp) : "";
        const TDurableWrite result = platform::WriteFileDurably(Path("a.ini"), "new", temp);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_EQ(result.Failed, row.failed);
        EXPECT_EQ(result.Error, row.error);
        EXPECT_EQ(result.FolderError, row.folderError);
        EXPECT_EQ(Names(), std::set<std::string>{"a.ini"});
        if (fs::is_regular_file(Path("a.ini"))) {
            EXPECT_EQ(Get(Path("a.ini")), row.target);
        }
    }
}

// A process that has ended.
pid_t EndedProcess() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

// Each write names its temporary file itself, and only those names of a process that ended are
// leftovers: a running writer's file and a shop's file of a like name stay.
TEST_F(Durable, LeftoversOfEndedWritersAreRemoved) {
    const TDurableWrite first = platform::WriteFileDurably(Path("a.ini"), "1");
    const TDurableWrite second = platform::WriteFileDurably(Path("a.ini"), "2");
    const std::string own = std::to_string(::getpid());
    EXPECT_NE(first.Temp, second.Temp);
    EXPECT_TRUE(
        std::regex_match(first.Temp, std::regex(".*/a\\.ini\\." + own + "\\.\\d+\\.tmp\\.")))
        << first.Temp;

    const std::string ended = std::to_string(EndedProcess());
    for (const std::string& name :
         std::vector<std::string>{"FPInfo.txt." + ended + ".7.tmp.", "b.ini." + own + ".9.tmp.",
                                  "shop." + ended + ".7.tmp", std::string("tmp.$$$."),
                                  "x." + ended + ".tmp.", "y.z" + ended + ".7.tmp."}) {
        Put(Path(name), "left");
    }
    fs::create_directories(Path("d." + ended + ".1.tmp./in"));
    const std::vector<platform::TFileError> failed =
        platform::RemoveTempLeftovers(dir_.string() + "/");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].Path, Path("d." + ended + ".1.tmp."));
    EXPECT_EQ(failed[0].Error, EISDIR);
    EXPECT_EQ(Names(),
              (std::set<std::string>{"a.ini", "b.ini." + own + ".9.tmp.",
                                     "shop." + ended + ".7.tmp", "tmp.$$$.", "x." + ended + ".tmp.",
                                     "y.z" + ended + ".7.tmp.", "d." + ended + ".1.tmp."}));
}

std::atomic<int> gSignals{0};
void CountSignal(int) {
    ++gSignals;
}

// Whether thread Tid sleeps in a system call now.
bool Sleeping(pid_t Tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(Tid) + "/stat");
    const std::string text(std::istreambuf_iterator<char>(stat), {});
    const size_t end = text.rfind(") ");
    return end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'S';
}

// A signal that comes while a write waits for room cuts it short; one that comes before a write
// took any byte fails it with EINTR. Every byte still arrives, in order.
TEST_F(Durable, InterruptedWritesGoOnWithTheRest) {
    struct sigaction action {};
    action.sa_handler = CountSignal;  // no SA_RESTART
    struct sigaction saved {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &saved), 0);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const int capacity = ::fcntl(pipe[1], F_GETPIPE_SZ);
    std::string bytes(capacity * 4, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    }
    const pthread_t writer = ::pthread_self();
    const pid_t writerTid = ::gettid();
    std::string read;
    std::thread reader([&] {
        // The first signal cuts a write short; the write made next finds the pipe still full,
        // and the second signal fails it before it took a byte.
        for (int round = 0; round < 2; ++round) {
            int queued = 0;
            while (::ioctl(pipe[0], FIONREAD, &queued) != 0 || queued < capacity ||
                   !Sleeping(writerTid)) {
                std::this_thread::yield();
            }
            const int before = gSignals;
            ::pthread_kill(writer, SIGUSR1);
            while (gSignals == before) {
                std::this_thread::yield();
            }
        }
        char chunk[4096];
        for (ssize_t n; (n = ::read(pipe[0], chunk, sizeof chunk)) > 0;) {
            read.append(chunk, static_cast<size_t>(n));
        }
    });
    EXPECT_EQ(platform::WriteWhole(pipe[1], bytes), 0);
    ::close(pipe[1]);
    reader.join();
    EXPECT_EQ(gSignals, 2);
    EXPECT_TRUE(read == bytes);
    std::string rest = "kept ";
    EXPECT_EQ(platform::ReadWhole(pipe[0], rest), 0);
    EXPECT_EQ(rest, "kept ");
    ::close(pipe[0]);
    ::sigaction(SIGUSR1, &saved, nullptr);
}

}  // namespace
