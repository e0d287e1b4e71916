#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "Durable.h"
#include "Registry.h"
#include "RegistryFormat.h"

namespace platform {

namespace {

// The system's code travels with the text, so that a caller in another module can still tell
// the reason.
[[noreturn]] void FailOn(const std::string& what, const std::string& path, int error = errno) {
    throw std::system_error(error, std::generic_category(), what + " \"" + path + "\"");
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

RegistryTree ReadFile(const std::string& path) {
    // Writers replace the file by rename, so an open file is always one whole version.
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT) {
            return RegistryTree();
        }
        FailOn("Cannot open registry file", path);
    }
    std::string text;
    if (const int error = ReadWhole(file.get(), text); error != 0) {
        FailOn("Cannot read registry file", path, error);
    }
    return ParseRegistry(text, path);
}

// Readers and a crash see either the old or the new contents, never a mix. A folder that refuses
// the flush (network homes do) holds the new file all the same: that makes it less sure to
// survive a power cut, which is no reason to lose the keys written.
void ReplaceFile(const std::string& path, const std::string& text) {
    const TDurableWrite result = WriteFileDurably(path, text, {}, {0644, true});
    switch (result.Failed) {
        case TDurableWrite::Done:
            return;
        case TDurableWrite::Create:
            FailOn("Cannot create registry file", path, result.Error);
        case TDurableWrite::Write:
            FailOn("Cannot write registry file", path, result.Error);
        case TDurableWrite::Rename:
            FailOn("Cannot replace registry file", path, result.Error);
        case TDurableWrite::Flush:
            FailOn("Cannot flush the folder of registry file", path, result.Error);
    }
}

}  // namespace

std::string RegistryPath() {
    if (const char* path = std::getenv("KALVORA_REGISTRY"); path && *path) {
        return path;
    }
    std::string base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
        base = config;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.config";
    } else {
        throw std::runtime_error(
            "Cannot locate the registry: neither HOME nor XDG_CONFIG_HOME is set");
    }
    return base + "/kalvora/registry";
}

RegistryTree ReadRegistry() {
    return ReadFile(RegistryPath());
}

void UpdateRegistry(const std::function<void(RegistryTree&)>& edit) {
    const std::string path = RegistryPath();
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
    }
    // The lock lives in a file of its own: the registry file is replaced on every write, and a
    // lock on a replaced file would no longer exclude anyone.
    const std::string lockPath = path + ".lock";
    FileDescriptor lock(open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (lock.get() < 0) {
        FailOn("Cannot open registry lock", lockPath);
    }
    while (flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            FailOn("Cannot lock registry", lockPath);
        }
    }
    RegistryTree tree = ReadFile(path);
    edit(tree);
    ReplaceFile(path, FormatRegistry(tree));
}

}  // namespace platform
