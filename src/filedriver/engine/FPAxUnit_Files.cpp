#include "FPAxUnit_Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "ConstUnit.h"
#include "Durable.h"
#include "FPAxUnit_Parser.h"

namespace {

std::string Reason(int Error) {
    return std::strerror(Error);
}

// A failed write of the temporary file as EAbort; the temporary file is gone by then.
[[noreturn]] void RaiseTempFailure(const platform::TDurableWrite& Result) {
    throw EAbort((Result.Failed == platform::TDurableWrite::Create ? "Cannot create file \""
                                                                   : "Cannot write file \"") +
                 Result.Temp + "\". " + Reason(Result.Error));
}

// A folder that refuses the flush refuses it for every file written there, answers and the
// device file alike: the warning is given once, until another one comes.
std::string NewFlushWarning(const std::string& Warning) {
    static std::mutex lock;
    static std::string last;
    const std::lock_guard<std::mutex> hold(lock);
    if (Warning == last) {
        return {};
    }
    last = Warning;
    return Warning;
}

std::string FolderOf(const std::string& Path) {
    return Path.substr(0, Path.rfind('/') + 1);
}

}  // namespace

std::string LoadFileBytes(const std::string& Path) {
    // Never wait on a pipe put in a receipt's place.
    const int fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw EAbort("Cannot open file \"" + Path + "\". " + Reason(errno));
    }
    std::string bytes;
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

std::string DeleteFileReason(const std::string& Path) {
    if (::unlink(Path.c_str()) == 0 || errno == ENOENT) {
        return {};
    }
    return "Cannot delete file \"" + Path + "\". " + Reason(errno);
}

std::string ResultTempPath(const std::string& Folder) {
    return Folder + "tmp.$$$.";
}

std::string SaveFileDurably(const std::string& Bytes, const std::string& Target,
                            const std::string& RenameFailed) {
    const std::string folder = FolderOf(Target);
    const std::string temp = ResultTempPath(folder);
    const platform::TDurableWrite result = platform::WriteFileDurably(Target, Bytes, temp, {0644});
    if (result.Failed == platform::TDurableWrite::Rename) {
        throw EAbort((RenameFailed.empty()
                          ? "Cannot rename file \"" + temp + "\" to \"" + Target + "\"."
                          : RenameFailed) +
                     " " + Reason(result.Error));
    }
    if (result.Failed != platform::TDurableWrite::Done) {
        RaiseTempFailure(result);
    }
    if (result.FolderError == 0) {
        return {};
    }
    return NewFlushWarning("Cannot flush folder \"" + folder + "\" to the disk: " +
                           Reason(result.FolderError) + ". Its files are written without it.");
}

std::string SaveResultFile(const std::vector<std::string>& Lines, const std::string& Target) {
    std::string bytes;
    for (const std::string& line : Lines) {
        bytes += line;
        bytes += "\r\n";
    }
    return SaveFileDurably(bytes, Target, "Failed to rename report file.");
}

bool FolderTakesWrites(const std::string& Folder) {
    const std::string temp = ResultTempPath(Folder);
    ::unlink(temp.c_str());
    if (platform::WriteNewFile(temp, "probe\r\n", {0644}).Failed != platform::TDurableWrite::Done) {
        return false;
    }
    ::unlink(temp.c_str());
    return true;
}
