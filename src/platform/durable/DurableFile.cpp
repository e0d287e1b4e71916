#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <memory>

#include "Durable.h"

namespace platform {
namespace {

int OpenNew(const std::string& Path, TFileMode Mode) {
    return ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                  static_cast<mode_t>(Mode.Bits));
}

// Writes Bytes, sets an exact Mode, flushes and closes Fd; 0 or the first errno.
int FillAndClose(int Fd, std::string_view Bytes, TFileMode Mode) {
    int error = WriteWhole(Fd, Bytes);
    if (error == 0 && Mode.Exact && ::fchmod(Fd, static_cast<mode_t>(Mode.Bits)) != 0) {
        error = errno;
    }
    if (error == 0 && ::fsync(Fd) != 0) {
        error = errno;
    }
    if (::close(Fd) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

// Fills the file that OpenNew gave as Fd (errno tells why when it gave none).
TDurableWrite Fill(int Fd, const std::string& Path, std::string_view Bytes, TFileMode Mode) {
    const int openError = errno;
    TDurableWrite result;
    result.Temp = Path;
    if (Fd < 0) {
        result.Failed = TDurableWrite::Create;
        result.Error = openError;
        return result;
    }
    if (const int error = FillAndClose(Fd, Bytes, Mode); error != 0) {
        ::unlink(Path.c_str());
        result.Failed = TDurableWrite::Write;
        result.Error = error;
    }
    return result;
}

// Ends every temporary name of our own: a name ending in a dot is no receipt file, work file or
// answer, and no program of the shop's can make one.
constexpr std::string_view kTempEnding = ".tmp.";

std::string FolderOf(const std::string& Path) {
    return Path.substr(0, Path.rfind('/') + 1);
}

// Target's name, cut to leave room for the rest within the longest name a folder takes, then the
// process and a count of its writes: no two writes share a name, not even two threads of one
// process, and a leftover tells which process left it.
std::string TempNameFor(const std::string& Target) {
    static std::atomic<uint64_t> written{0};
    std::string rest = ".";
    rest += std::to_string(::getpid());
    rest += '.';
    rest += std::to_string(written.fetch_add(1));
    rest += kTempEnding;
    const size_t nameAt = Target.rfind('/') + 1;
    std::string path = Target.substr(
        0, nameAt + std::min(Target.size() - nameAt, static_cast<size_t>(NAME_MAX) - rest.size()));
    path += rest;
    return path;
}

// The process that wrote a temporary file named by TempNameFor; 0 for any other name.
pid_t TempWriter(std::string_view Name) {
    if (Name.size() <= kTempEnding.size() || !Name.ends_with(kTempEnding)) {
        return 0;
    }
    Name.remove_suffix(kTempEnding.size());
    const size_t countDot = Name.rfind('.');
    if (countDot == std::string_view::npos || countDot + 1 == Name.size() ||
        Name.find_first_not_of("0123456789", countDot + 1) != std::string_view::npos) {
        return 0;
    }
    Name = Name.substr(0, countDot);
    const size_t pidDot = Name.rfind('.');
    pid_t pid = 0;
    if (pidDot == std::string_view::npos) {
        return 0;
    }
    const auto [end, error] = std::from_chars(Name.data() + pidDot + 1, Name.end(), pid);
    return error == std::errc() && end == Name.end() && pid > 0 ? pid : 0;
}

// A new file beside Target with a name of its own; made by open(2) rather than by mkstemp, so
// that it gets the permissions of any new file.
TDurableWrite WriteBeside(const std::string& Target, std::string_view Bytes, TFileMode Mode) {
    std::string name;
    int fd = -1;
    // Only a leftover of a process that ran under our number before can be in the way.
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TempNameFor(Target);
        fd = OpenNew(name, Mode);
        if (fd >= 0 || errno != EEXIST) {
            break;
        }
    }
    return Fill(fd, name, Bytes, Mode);
}

}  // namespace

TDurableWrite FlushFolder(const std::string& Folder) {
    TDurableWrite result;
    const int dir =
        ::open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        result.FolderError = errno;
        return result;
    }
    const int error = ::fsync(dir) == 0 ? 0 : errno;
    ::close(dir);
    switch (error) {
        case 0:
            break;
        // Shared and network folders take no flush; an I/O error is a write that failed.
        case EINVAL:
        case EROFS:
        case EBADF:
        case ENOTSUP:
            result.FolderError = error;
            break;
        default:
            result.Failed = TDurableWrite::Flush;
            result.Error = error;
    }
    return result;
}

TDurableWrite WriteFileDurably(const std::string& Target, std::string_view Bytes,
                               const std::string& Temp, TFileMode Mode) {
    if (!Temp.empty()) {
        ::unlink(Temp.c_str());
    }
    // The temporary file's own entry need not reach the disk: only the rename's does.
    TDurableWrite result = Temp.empty() ? WriteBeside(Target, Bytes, Mode)
                                        : Fill(OpenNew(Temp, Mode), Temp, Bytes, Mode);
    if (result.Failed != TDurableWrite::Done) {
        return result;
    }
    if (::rename(result.Temp.c_str(), Target.c_str()) != 0) {
        result.Failed = TDurableWrite::Rename;
        result.Error = errno;
        ::unlink(result.Temp.c_str());
        return result;
    }
    // The rename itself lives in the folder.
    const TDurableWrite flushed = FlushFolder(FolderOf(Target));
    result.Failed = flushed.Failed;
    result.Error = flushed.Error;
    result.FolderError = flushed.FolderError;
    return result;
}

std::vector<TFileError> RemoveTempLeftovers(const std::string& Folder) {
    std::vector<TFileError> failed;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(Folder.empty() ? "." : Folder.c_str()),
                                                  ::closedir);
    if (!dir) {
        return failed;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const pid_t writer = TempWriter(entry->d_name);
        if (writer == 0 || ::kill(writer, 0) == 0 || errno != ESRCH) {
            continue;
        }
        const std::string path = Folder + entry->d_name;
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            failed.push_back({path, errno});
        }
    }
    return failed;
}

}  // namespace platform
