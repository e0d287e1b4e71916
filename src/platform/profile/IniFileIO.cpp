#include "IniFileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "Durable.h"

namespace platform::ini {
namespace {

// Writing through a link must change the file it points at, not replace the link.
std::string ResolveLink(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) {
        return resolved;
    }
    return path;
}

// The new bytes go over the old ones before the file is cut to their length, so that a file
// that cannot take them all keeps at least its length.
int RewriteInPlace(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int err = WriteWhole(fd, bytes);
    if (err == 0 && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
        err = errno;
    }
    if (err == 0 && ::fsync(fd) != 0) {
        err = errno;
    }
    ::close(fd);
    return err;
}

}  // namespace

ReadResult ReadFileBytes(const std::string& path, std::string& bytes, int& errorNumber) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        errorNumber = errno;
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
    }
    errorNumber = ReadWhole(fd, bytes);
    ::close(fd);
    return errorNumber == 0 ? ReadResult::Read : ReadResult::Failed;
}

int ReplaceFileBytes(const std::string& path, const std::string& bytes) {
    const std::string target = ResolveLink(path);
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    const TFileMode mode =
        exists ? TFileMode{static_cast<int>(st.st_mode & 07777), true} : TFileMode{};
    // A folder that refuses the flush holds the new file all the same: no reason to fail.
    const TDurableWrite durable = WriteFileDurably(target, bytes, {}, mode);
    // A folder the user may not write in (as an installer leaves the program's) still lets a
    // writable file there be rewritten. Any other failure leaves the file as it was.
    const bool refused = durable.Error == EACCES || durable.Error == EPERM;
    if (exists && S_ISREG(st.st_mode) && refused &&
        (durable.Failed == TDurableWrite::Create || durable.Failed == TDurableWrite::Rename)) {
        return RewriteInPlace(target, bytes);
    }
    return durable.Error;
}

}  // namespace platform::ini
