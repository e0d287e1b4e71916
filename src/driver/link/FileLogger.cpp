/*
 * Writes log lines into one file per module inside a log folder. LogError, LogWarning and LogInfo
 * go through their Ex forms, which trim, to LogLine; LogLine builds the text and AppendLine opens,
 * appends, measures and closes the file for each line, then rotates it once it is too big. Open
 * must run first: it sets FLogDir and FLogFileName, which the other methods read, and until then
 * AppendLine drops every line. PurgeOldFiles runs at Open and again at destruction. NoteAppend
 * keeps the set of files whose last append failed, so that each run of failures is reported once.
 */
#include "FileLogger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "ConstUnit.h"
#include "Durable.h"

namespace fs = std::filesystem;

namespace {

// Unit in which file size is measured for rotation: with FMaxBlocks 600, a file rotates once it
// reaches 601 whole blocks, that is 76928 bytes.
constexpr uint64_t kBlockSize = 128;

// How an append went: the errno of the step that failed (0 when the line is in), and the file's
// size in whole blocks.
struct TAppended {
    int Error = 0;
    uint64_t Blocks = 0;
};

// O_APPEND puts each write at the current end of the file. The size comes from the same descriptor
// after the write; when fstat fails, Blocks stays 0 and no rotation follows.
TAppended AppendToFile(const std::string& Path, const std::string& Text) {
    const int fd = open(Path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return {errno, 0};
    }
    TAppended result{platform::WriteWhole(fd, Text), 0};
    struct stat info {};
    if (fstat(fd, &info) == 0) {
        result.Blocks = static_cast<uint64_t>(info.st_size) / kBlockSize;
    }
    close(fd);
    return result;
}

// A plain rename would replace a file rotated earlier in the same second; this one leaves both
// files alone instead, and the log grows on until a later rename succeeds.
void RenameUnlessTargetExists(const std::string& From, const std::string& To) {
    // Success ends here, and so does any failure other than EINVAL, such as EEXIST. EINVAL means
    // the file system does not support RENAME_NOREPLACE.
    if (renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0 ||
        errno != EINVAL) {
        return;
    }
    // The file system cannot refuse to replace; a hard link can, and the old name then goes.
    if (link(From.c_str(), To.c_str()) == 0) {
        // The old name is removed only after the link exists; if link fails (for example EEXIST),
        // both names stay.
        unlink(From.c_str());
    }
}

// Keeps each entry on one physical line: CR becomes a tab and LF is dropped, so "a\r\nb" gives
// "a\tb".
std::string Flattened(const std::string& Text) {
    std::string result;
    result.reserve(Text.size());
    for (const char c : Text) {
        if (c == '\r') {
            result += '\t';
        } else if (c != '\n') {
            result += c;
        }
    }
    return result;
}

}  // namespace

std::string LogKindName(TLogKind Kind) {
    switch (Kind) {
        case lkError:
            return "ERROR";
        case lkWarning:
            return "WARNING";
        case lkInfo:
            return "INFO";
    }
    // Reached only for a value outside the three kinds; the tag is then empty, giving "[]".
    return {};
}

TFileLogger::TFileLogger(uint8_t Mode) : FMode(Mode) {}

TFileLogger::~TFileLogger() {
    PurgeOldFiles();
}

void TFileLogger::Open(bool Active) {
    if (!FLogDir.empty() && FLogDir.back() != '/') {
        FLogDir += '/';
    }
    FActive = Active;
    // For example, FLogDir "logs" and a base name "mod.so" give "logs/mod_Log.txt".
    FLogFileName = FLogDir + ChangeFileExt(ExtractFileName(FBaseName), "_Log.txt");
    PurgeOldFiles();
}

void TFileLogger::LogError(const std::string& Msg) {
    LogErrorEx({}, Msg);
}
void TFileLogger::LogWarning(const std::string& Msg) {
    LogWarningEx({}, Msg);
}
void TFileLogger::LogInfo(const std::string& Msg) {
    LogInfoEx({}, Msg);
}

void TFileLogger::LogErrorEx(const std::string& Prefix, const std::string& Msg) {
    LogLine(FLogFileName, Trim(Prefix), Trim(Msg), lkError);
}
void TFileLogger::LogWarningEx(const std::string& Prefix, const std::string& Msg) {
    LogLine(FLogFileName, Trim(Prefix), Trim(Msg), lkWarning);
}
void TFileLogger::LogInfoEx(const std::string& Prefix, const std::string& Msg) {
    LogLine(FLogFileName, Trim(Prefix), Trim(Msg), lkInfo);
}

// The separator is added only in flatten mode and only after a prefix that is not blank; prefix
// "Port" and msg "open" give "[INFO]Port. open", with the time stamp before it. The length
// returned leaves out the CR LF.
int TFileLogger::LogLine(const std::string& FileName, const std::string& Prefix,
                         const std::string& Msg, TLogKind Kind) {
    if (!FActive) {
        return 0;
    }
    std::string prefix = Prefix;
    std::string msg = Msg;
    if (FFlattenText) {
        prefix = Flattened(prefix);
        if (!Trim(prefix).empty()) {
            prefix += FSeparator;
        }
        msg = Flattened(msg);
    }
    std::string line = '[' + LogKindName(Kind) + ']' + prefix + msg;
    if (FTimeStamp) {
        line = FormatDateTime("DD.MM.YY HH:NN:SS.zzz ", Now()) + line;
    }
    AppendLine(FileName, line);
    return static_cast<int>(line.size());
}

void TFileLogger::AppendLine(const std::string& FileName, const std::string& Line) {
    // An empty file name means Open has not run.
    if (FileName.empty() || Line.empty()) {
        return;
    }
    try {
        // The file written, measured and renamed is the one in the log folder.
        const std::string target = FLogDir + ExtractFileName(FileName);
        const TAppended appended = AppendToFile(target, Line + "\r\n");
        NoteAppend(target, appended.Error);
        // FMaxBlocks 0 turns rotation off.
        if (FMaxBlocks > 0 && appended.Blocks > FMaxBlocks) {
            RenameUnlessTargetExists(
                target,
                ChangeFileExt(target, '_' + FormatDateTime("DDMMYY_HHNNSS", Now()) + ".txt"));
        }
    } catch (const std::exception& error) {
        throw EAbort(std::string("Fail post log to file: ") + error.what());
    }
}

void TFileLogger::NoteAppend(const std::string& Target, int Error) {
    if (Error == 0) {
        // A success clears the mark, so a later failure is reported again.
        FRefusingFiles.erase(Target);
        return;
    }
    // The log cannot say that it takes no line; the terminal or the service's journal can.
    if (FRefusingFiles.insert(Target).second) {
        std::fprintf(stderr, "Cannot write log file \"%s\": %s. Its lines are lost.\n",
                     Target.c_str(), std::strerror(Error));
    }
}

bool TFileLogger::IsOwnFile(const std::string& Name) const {
    const std::string logName = ExtractFileName(FLogFileName);
    if (logName.empty()) {
        return false;
    }
    const std::string rotatedStart = ChangeFileExt(logName, "_");
    const std::string ending = ".txt";
    // Either the log name itself or the log name with "_" in place of ".txt", followed by anything
    // and ending in ".txt".
    return Name == logName ||
           (Name.size() >= rotatedStart.size() + ending.size() &&
            Name.compare(0, rotatedStart.size(), rotatedStart) == 0 &&
            Name.compare(Name.size() - ending.size(), ending.size(), ending) == 0);
}

int TFileLogger::PurgeOldFiles() {
    // A non-positive setting is reset to 30 and kept.
    if (FDaysToKeep <= 0) {
        FDaysToKeep = 30;
    }
    int deleted = 0;
    // The purge is housekeeping: whatever goes wrong ends it quietly with what it has done.
    try {
        std::error_code error;
        if (FLogDir.empty() || !fs::is_directory(FLogDir, error)) {
            return 0;
        }
        const auto now = fs::file_time_type::clock::now();
        const std::chrono::duration<double, std::ratio<86'400>> limit(FDaysToKeep);
        for (fs::directory_iterator it(FLogDir, error), end; !error && it != end;
             it.increment(error)) {
            if (!IsOwnFile(it->path().filename().string())) {
                continue;
            }
            const auto written = fs::last_write_time(it->path(), error);
            // Each entry's error is cleared afterwards, so a file that cannot be inspected or
            // removed is skipped. An error while iterating ends the loop.
            if (!error && now - written > limit && fs::remove(it->path(), error)) {
                ++deleted;
            }
            error.clear();
        }
    } catch (const std::exception&) {
    }
    return deleted;
}
