/*
 * Reads and writes the receipt folder's files through the platform's durable write, which renames
 * a temporary file into place and flushes the folder. Each stage that fails becomes an EAbort
 * naming the target. A folder that only refuses the flush yields a warning text the caller can log
 * instead. FolderTakesWrites asks the file system without writing anything to the folder.
 */
#include "FPAxUnit_Files.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ConstUnit.h"
#include "ConstUnit_Program.h"
#include "Durable.h"
#include "FPAxUnit_Parser.h"

namespace {

std::string Reason(int Error) {
    return std::strerror(Error);
}

std::string FolderOf(const std::string& Path) {
    // The trailing "/" is kept: "/srv/bon/a.rep" gives "/srv/bon/". A path with no "/" gives an
    // empty folder, because rfind's npos plus one is 0.
    return Path.substr(0, Path.rfind('/') + 1);
}

// A failed write of Target as EAbort; Target is then as it was, unless the folder's flush failed
// after the rename.
[[noreturn]] void RaiseWriteFailure(const platform::TDurableWrite& Result,
                                    const std::string& Target, const std::string& RenameFailed) {
    // Each stage of the write gets its own text. Only Rename uses the caller's RenameFailed, and
    // only when one is given.
    switch (Result.Failed) {
        case platform::TDurableWrite::Create:
            throw EAbort("Cannot create file \"" + Target + "\". " + Reason(Result.Error));
        case platform::TDurableWrite::Rename:
            throw EAbort(
                (RenameFailed.empty() ? "Cannot write file \"" + Target + "\"." : RenameFailed) +
                " " + Reason(Result.Error));
        case platform::TDurableWrite::Flush:
            throw EAbort("Cannot flush folder \"" + FolderOf(Target) +
                         "\" to the disk: " + Reason(Result.Error));
        default:
            throw EAbort("Cannot write file \"" + Target + "\". " + Reason(Result.Error));
    }
}

// Target in place: the warning of a folder that refused the flush, or nothing.
std::string RefusedFlushText(const platform::TDurableWrite& Result, const std::string& Target) {
    // A folder error of 0 means the flush was done, or was not refused, so there is no warning.
    if (Result.FolderError == 0) {
        return {};
    }
    return "Cannot flush folder \"" + FolderOf(Target) +
           "\" to the disk: " + Reason(Result.FolderError) + ". Its files are written without it.";
}

}  // namespace

std::string LoadFileBytes(const std::string& Path) {
    // Never wait on a pipe put in a receipt's place.
    const int fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw EAbort("Cannot open file \"" + Path + "\". " + Reason(errno));
    }
    std::string bytes;
    // The descriptor is closed before the error is looked at, so a failed read does not leave it
    // open.
    const int error = platform::ReadWhole(fd, bytes);
    ::close(fd);
    if (error != 0) {
        throw EAbort("Cannot read file \"" + Path + "\". " + Reason(error));
    }
    return bytes;
}

std::vector<std::string> LoadTextLines(const std::string& Path) {
    return SplitTextLines(LoadFileBytes(Path));
}

std::string SaveFileDurably(const std::string& Bytes, const std::string& Target,
                            const std::string& RenameFailed, const std::string& Temp,
                            bool* InPlace) {
    const platform::TDurableWrite result = platform::WriteFileDurably(Target, Bytes, Temp, {0644});
    // A Flush failure comes after the rename, so Target already holds the bytes: InPlace is true
    // for it, as for Done, even though the call still throws.
    if (InPlace != nullptr) {
        *InPlace = result.Failed == platform::TDurableWrite::Done ||
                   result.Failed == platform::TDurableWrite::Flush;
    }
    if (result.Failed != platform::TDurableWrite::Done) {
        RaiseWriteFailure(result, Target, RenameFailed);
    }
    return RefusedFlushText(result, Target);
}

std::string SaveResultFile(const std::vector<std::string>& Lines, const std::string& Target,
                           bool& InPlace) {
    std::string bytes;
    // Every line, the last one included, ends in CR LF. An empty list writes an empty file.
    for (const std::string& line : Lines) {
        bytes += line;
        bytes += "\r\n";
    }
    // All answers written to one folder go through the same temporary name there.
    return SaveFileDurably(bytes, Target, "Failed to rename report file.",
                           FolderOf(Target) + kResultTempName, &InPlace);
}

std::string FlushPlacedFile(const std::string& Target) {
    const platform::TDurableWrite result = platform::FlushFolder(FolderOf(Target));
    if (result.Failed != platform::TDurableWrite::Done) {
        RaiseWriteFailure(result, Target, {});
    }
    return RefusedFlushText(result, Target);
}

bool FolderTakesWrites(const std::string& Folder) {
    // Asked without a write: a query leaves the folder as it was.
    struct statvfs disk {};
    // W_OK with X_OK asks for write and search permission on the folder. f_bavail counts the
    // blocks free to unprivileged users. A file system that reports f_files as 0 gives no inode
    // count, so the inode check is skipped for it.
    return ::access(Folder.c_str(), W_OK | X_OK) == 0 && ::statvfs(Folder.c_str(), &disk) == 0 &&
           (disk.f_flag & ST_RDONLY) == 0 && disk.f_bavail > 0 &&
           (disk.f_files == 0 || disk.f_favail > 0);
}
