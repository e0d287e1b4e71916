#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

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
    TDurableWrite result;
    result.Temp = Path;
    if (Fd < 0) {
        result.Failed = TDurableWrite::Create;
        result.Error = errno;
        return result;
    }
    if (const int error = FillAndClose(Fd, Bytes, Mode); error != 0) {
        ::unlink(Path.c_str());
        result.Failed = TDurableWrite::Write;
        result.Error = error;
    }
    return result;
}

std::string RandomSuffix() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string suffix(6, ' ');
    for (char& c : suffix) {
        c = kLetters[pick(engine)];
    }
    return suffix;
}

// A new file beside Target, named Target + "." and six letters; made by open(2) rather than by
// mkstemp, so that it gets the permissions of any new file.
TDurableWrite WriteBeside(const std::string& Target, std::string_view Bytes, TFileMode Mode) {
    std::string name;
    int fd = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = Target + "." + RandomSuffix();
        fd = OpenNew(name, Mode);
        if (fd >= 0 || errno != EEXIST) {
            break;
        }
    }
    return Fill(fd, name, Bytes, Mode);
}

// Flushes the entries of Folder (a rename, a new file) to the disk; 0 or errno.
int FlushFolder(const std::string& Folder) {
    const int dir =
        ::open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return errno;
    }
    const int error = ::fsync(dir) == 0 ? 0 : errno;
    ::close(dir);
    return error;
}

}  // namespace

TDurableWrite WriteNewFile(const std::string& Path, std::string_view Bytes, TFileMode Mode) {
    const int fd = OpenNew(Path, Mode);
    return Fill(fd, Path, Bytes, Mode);
}

TDurableWrite WriteFileDurably(const std::string& Target, std::string_view Bytes,
                               const std::string& Temp, TFileMode Mode) {
    if (!Temp.empty()) {
        ::unlink(Temp.c_str());
    }
    TDurableWrite result =
        Temp.empty() ? WriteBeside(Target, Bytes, Mode) : WriteNewFile(Temp, Bytes, Mode);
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
    result.FolderError = FlushFolder(Target.substr(0, Target.rfind('/') + 1));
    return result;
}

}  // namespace platform
