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
    const TFileMode mode = ::stat(target.c_str(), &st) == 0
                               ? TFileMode{static_cast<int>(st.st_mode & 07777), true}
                               : TFileMode{};
    // A folder that refuses the flush holds the new file all the same: no reason to fail.
    return WriteFileDurably(target, bytes, {}, mode).Error;
}

}  // namespace platform::ini
