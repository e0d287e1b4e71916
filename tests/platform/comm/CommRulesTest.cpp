// The parts of the comm layer that need no line: time-out rules, port names, events, errors.

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "ComPortNames.h"
#include "Comm.h"
#include "ReadTimeouts.h"
#include "TempFolder.h"

using namespace platform;

namespace {

// Each row gives the COMMTIMEOUTS, the read's byte count, bytes received, the clock and the last
// byte's time, and the expected wait: 0 ends the read and none means no limit. With {50, 50, 50}
// and one byte, the total is 50 × 1 + 50 = 100 ms, so 10 remain at 90. With four bytes, one byte
// at 20 and the clock at 30, the 50 ms interval leaves 40, well before the 250 ms total.
TEST(ReadDeadline, FollowsTheWindowsRules) {
    struct Row {
        const char* what;
        COMMTIMEOUTS timeouts;
        DWORD count, received;
        uint64_t nowMs, lastByteMs;
        std::optional<uint64_t> wait;
    };
    const std::optional<uint64_t> none;
    const Row rows[] = {
        {"device, silent start", {50, 50, 50, 0, 0}, 1, 0, 0, 0, 100},
        {"device, total nearly over", {50, 50, 50, 0, 0}, 1, 0, 90, 0, 10},
        {"device, total over", {50, 50, 50, 0, 0}, 1, 0, 130, 0, 0},
        {"interval after a byte", {50, 50, 50, 0, 0}, 4, 2, 30, 20, 40},
        {"interval over", {50, 50, 50, 0, 0}, 4, 2, 80, 20, 0},
        {"all bytes in", {50, 50, 50, 0, 0}, 2, 2, 0, 0, 0},
        {"all-ones interval, zero totals", {MAXDWORD, 0, 0, 0, 0}, 5, 0, 0, 0, 0},
        {"first-byte mode waits", {MAXDWORD, MAXDWORD, 300, 0, 0}, 5, 0, 100, 0, 200},
        {"first-byte mode has one", {MAXDWORD, MAXDWORD, 300, 0, 0}, 5, 1, 100, 100, 0},
        {"no time-outs", {0, 0, 0, 0, 0}, 5, 3, 10000, 0, none},
        {"interval only, no byte yet", {20, 0, 0, 0, 0}, 5, 0, 10000, 0, none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A start time of 0 makes nowMs the time since the read began.
        ReadDeadline deadline(row.timeouts, row.count, 0);
        EXPECT_EQ(deadline.WaitMs(row.nowMs, row.received, row.lastByteMs), row.wait);
    }
    // The limit is multiplier × bytes + constant: 100 × 12 + 1000 = 2200 ms. All zeros set no
    // limit.
    EXPECT_EQ(WriteTimeLimitMs({0, 0, 0, 100, 1000}, 12), 2200u);
    EXPECT_EQ(WriteTimeLimitMs({0, 0, 0, 0, 0}, 12), std::nullopt);
}

TEST(ComPortNames, EnvironmentThenMapFileThenDevices) {
    PortMapSources sources;
    // COM0, the entry with no '=' and COM9 with an empty path are dropped. Spaces are trimmed, and
    // com2 becomes COM2.
    sources.environment = "COM7=/dev/pts/3, com2 = /dev/ttyUSB1 ,COM0=/dev/x,bad,COM9=";
    // Only the [ports] section counts, matched without regard to case, and its COM7 loses to the
    // environment's.
    sources.mapFile =
        "[Other]\nCOM4=/dev/no\n; comment\n[ports]\nCOM7=/dev/ignored\nCom3=/dev/ttyACM0\n";
    // Unmapped devices take the lowest free numbers in order: ttyS0 gets COM1, ttyUSB1 is skipped
    // because COM2 already holds it, and ttyUSB0 gets COM4. The result is sorted by number.
    sources.devices = {"/dev/ttyS0", "/dev/ttyUSB1", "/dev/ttyUSB0"};
    const std::vector<ComPortEntry> expected = {
        {"COM1", "/dev/ttyS0"},   {"COM2", "/dev/ttyUSB1"}, {"COM3", "/dev/ttyACM0"},
        {"COM4", "/dev/ttyUSB0"}, {"COM7", "/dev/pts/3"},
    };
    EXPECT_EQ(BuildPortMap(sources), expected);
    // The name is upper-cased; a leading zero or a non-digit suffix gives no name.
    EXPECT_EQ(CanonicalComName("com12"), "COM12");
    EXPECT_EQ(CanonicalComName("COM012"), std::nullopt);
    EXPECT_EQ(CanonicalComName("COMX"), std::nullopt);
}

// A tree of device and sysfs files, made file by file.
class TempDir : public TempFolder {
public:
    void Write(const std::string& name, const std::string& text) const {
        const std::filesystem::path path = dir_ / name;
        // Creates missing parent folders so a nested name such as sys/ttyS2/type can be written in
        // one call.
        std::filesystem::create_directories(path.parent_path());
        Put(path, text);
    }
};

TEST(ComPortNames, ScanKeepsOnlyTtySPortsWithAUart) {
    TempDir dir;
    for (const char* node : {"ttyS10", "ttyS2", "ttyS3", "ttyS", "ttyUSB1", "ttyUSB0", "ttyACM0",
                             "ttyAMA0", "ttyUSBx"}) {
        dir.Write(std::string("dev/") + node, "");
    }
    dir.Write("sys/ttyS2/type", "4\n");
    dir.Write("sys/ttyS3/type", "0\n");
    dir.Write("sys/ttyS10/type", "1\n");
    const std::string dev = dir.Root().string() + "/dev/";
    // The expected list groups ttyS, then ttyUSB, then ttyACM, each ordered by number. It leaves
    // out ttyS3, whose type reads 0, as well as the bare ttyS, ttyAMA0 and ttyUSBx.
    const std::vector<std::string> expected = {dev + "ttyS2", dev + "ttyS10", dev + "ttyUSB0",
                                               dev + "ttyUSB1", dev + "ttyACM0"};
    EXPECT_EQ(ScanSerialDevices(dir.Root().string() + "/dev", dir.Root().string() + "/sys"),
              expected);
}

TEST(ComPortNames, MapFileComesFromTheUsersConfigFolder) {
    TempDir dir;
    dir.Write("kalvora/ports.ini", "[Ports]\nCOM21=/dev/ttyUSB9\n");
    setenv("XDG_CONFIG_HOME", dir.Root().string().c_str(), 1);
    setenv("KALVORA_PORTS", "COM20=/dev/pts/99", 1);
    const std::vector<ComPortEntry> ports = ListComPorts();
    // Both variables are removed right after the scan so later tests do not see them.
    unsetenv("KALVORA_PORTS");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_NE(std::find(ports.begin(), ports.end(), ComPortEntry{"COM20", "/dev/pts/99"}),
              ports.end());
    EXPECT_NE(std::find(ports.begin(), ports.end(), ComPortEntry{"COM21", "/dev/ttyUSB9"}),
              ports.end());
}

TEST(Events, ManualAndAutoResetAndWaitForAny) {
    HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE automatic = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    const HANDLE both[] = {manual, automatic};
    // The automatic event was created set, so index 1 wins; the wait resets it, which causes the
    // time-out that follows.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 20), WAIT_TIMEOUT);  // auto reset took it
    std::thread setter([&] { SetEvent(manual); });
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0);
    setter.join();
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // stays set
    EXPECT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(manual));
    EXPECT_TRUE(CloseHandle(automatic));
    // After the close, the same handle value is refused by waits and by a second close.
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(manual));
    EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "named"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST(Errors, SystemTextsOfTheReportedNumbers) {
    EXPECT_EQ(SystemErrorMessage(ERROR_FILE_NOT_FOUND),
              "The system cannot find the file specified.");
    EXPECT_EQ(SystemErrorMessage(ERROR_ACCESS_DENIED), "Access is denied.");
    EXPECT_EQ(SystemErrorMessage(ERROR_IO_PENDING), "Overlapped I/O operation is in progress.");
    // An unknown number gives an empty text.
    EXPECT_EQ(SystemErrorMessage(123456), "");
    SetLastError(5);
    // The last error is per thread: a new thread starts at 0 and leaves this thread's 5 untouched.
    std::thread other([] { EXPECT_EQ(GetLastError(), 0u); });
    other.join();
    EXPECT_EQ(GetLastError(), 5u);
}

}  // namespace
