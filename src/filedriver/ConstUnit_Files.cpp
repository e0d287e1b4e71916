/*
 * Chooses, checks and deletes the files of the receipt folder. It checks the configured receipt
 * extension and lists receipt files as "stamp<TAB>name" lines, sorted as text. It probes a folder
 * for write access and deletes stale or leftover files. Names are compared without regard to ASCII
 * case through CompareText and SameText, and ScanFolder drives the per-entry checks through a
 * callback. Listing failures raise EAbort, while deletion failures are passed as reason texts to a
 * Failed callback.
 */
#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "AbortError.h"
#include "ConstUnit_Program.h"
#include "Durable.h"
#include "FolderScan.h"

namespace {

// Strict less-than for std::sort built on CompareText, so the sort ignores ASCII case.
bool LessText(const std::string& a, const std::string& b) {
    return CompareText(a, b) < 0;
}

// A name shorter than the suffix never matches; otherwise its tail is compared without regard to
// case.
bool EndsWithText(const std::string& name, const std::string& suffix) {
    return name.size() >= suffix.size() &&
           SameText(name.substr(name.size() - suffix.size()), suffix);
}

// Date in the high half (year - 1980, month, day), time in the low half (hour, minute, seconds
// halved), of the local time; years the format cannot hold are taken as its first or last one.
int32_t DosFileStamp(time_t t) {
    struct tm local {};
    ::localtime_r(&t, &local);
    int year = local.tm_year + 1900;
    // A year below 1980 becomes the first second of 1980 (month 0, day 1, time zero), and a year
    // above 2107 becomes the last second of 2107, so the 7-bit year field never overflows.
    if (year < 1980) {
        local = tm{};
        local.tm_mon = 0;
        local.tm_mday = 1;
        year = 1980;
    } else if (year > 2107) {
        local = tm{};
        local.tm_mon = 11;
        local.tm_mday = 31;
        local.tm_hour = 23;
        local.tm_min = 59;
        local.tm_sec = 59;
        year = 2107;
    }
    const uint32_t date =
        static_cast<uint32_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    // Seconds are halved, so an odd second loses one. For example, hour 10, minute 30 and second
    // 45 give (10 << 11) | (30 << 5) | 22 = 21462.
    const uint32_t time =
        static_cast<uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    // The date fills the upper 16 bits and the time fills the lower 16.
    return static_cast<int32_t>((date << 16) | time);
}

std::string CannotDeleteText(const std::string& Path, int Error) {
    return "Cannot delete file \"" + Path + "\". " + std::strerror(Error);
}

}  // namespace

bool IsValidBonFileExt(const std::string& Ext) {
    // Characters 0 through 32 (controls and the blank) rule an extension out, as do the listed
    // wildcard, separator and dot characters.
    if (Ext.empty() || Ext.find_first_of("*?[]/\\.") != std::string::npos ||
        std::any_of(Ext.begin(), Ext.end(), [](char c) { return c >= 0 && c <= ' '; })) {
        return false;
    }
    // The comparison ignores case, so "REP" or "Err" is refused too.
    for (const char* own : {"rep", "err", "$$$"}) {
        if (SameText(Ext, own)) {
            return false;
        }
    }
    return true;
}

std::string InvalidBonFileExtText(const std::string& Ext) {
    return "Invalid receipt file extension \"" + Ext + "\"";
}

void SelectBonFiles(const std::string& Folder, std::vector<std::string>& List) {
    List.clear();
    const std::string& ext = Settings().FileExt;
    if (!IsValidBonFileExt(ext)) {
        throw EAbort("[SelectBonFiles]" + InvalidBonFileExtText(ext));
    }
    // The dot is part of the suffix, so the extension "txt" matches "a.txt" but not "atxt".
    const std::string suffix = "." + ext;
    const int err = ScanFolder(Folder, [&](const std::string& name, const struct stat& info) {
        // Directories, links to nowhere and empty files are skipped. FPInfo.txt is left out even
        // when its extension matches.
        if (S_ISREG(info.st_mode) && info.st_size > 0 && EndsWithText(name, suffix) &&
            !SameText(name, FPInfoFileName)) {
            List.push_back(std::to_string(DosFileStamp(info.st_mtime)) + "\t" + name);
        }
    });
    // A missing folder, or a path that is not a folder, leaves the list empty; any other scan
    // error raises.
    if (err != 0 && err != ENOENT && err != ENOTDIR) {
        throw EAbort("[SelectBonFiles]" + std::string(std::strerror(err)));
    }
    // A sorted list that ignores an entry equal to one it holds, as text without regard to case.
    std::sort(List.begin(), List.end(), LessText);
    List.erase(std::unique(List.begin(), List.end(), SameText), List.end());
}

bool CanWriteToFolder(const std::string& Folder) {
    const std::string path = Folder + "chktmp.txt";
    // O_EXCL makes the open fail when chktmp.txt already exists, so a file already there is never
    // touched or removed.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // The result is true only when the new file can also be found by its path. The file is closed
    // and removed either way.
    const bool exists = ::access(path.c_str(), F_OK) == 0;
    ::close(fd);
    ::unlink(path.c_str());
    return exists;
}

std::string DeleteFileReason(const std::string& Path) {
    // A file that is already gone counts as deleted and gives empty text.
    if (::unlink(Path.c_str()) == 0 || errno == ENOENT) {
        return {};
    }
    return CannotDeleteText(Path, errno);
}

int DeleteOldFiles(const std::string& Folder, const std::string& Mask, int Days,
                   const std::function<bool(const std::string& Name)>& MayDelete,
                   const std::function<void(const std::string& Reason)>& Failed) {
    int count = 0;
    // Seconds since the epoch with a fraction, the same scale as the file's modification time
    // below.
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    ScanFolder(Folder, [&](const std::string& name, const struct stat& info) {
        // Mask is a shell pattern matched without regard to case; names that do not match are left
        // alone.
        if (::fnmatch(Mask.c_str(), name.c_str(), FNM_CASEFOLD) != 0) {
            return;
        }
        const double mtime = static_cast<double>(info.st_mtim.tv_sec) +
                             static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
        // Age is counted in fractional days, and a file exactly Days old stays. With Days 7, a
        // file 7.5 days old is deleted and one 7.0 days old is kept. Without MayDelete, every
        // matching file may go.
        if ((now - mtime) / 86400.0 <= Days || (MayDelete && !MayDelete(name))) {
            return;
        }
        // Folder must end in "/". A file removed meanwhile (ENOENT) is neither counted nor
        // reported.
        if (::unlink((Folder + name).c_str()) == 0) {
            ++count;
        } else if (errno != ENOENT) {
            Failed(CannotDeleteText(Folder + name, errno));
        }
    });
    // ScanFolder's result is not checked, so a folder that cannot be scanned gives 0 without
    // calling Failed.
    return count;
}

void DeleteTempLeftovers(const std::string& Folder,
                         const std::function<void(const std::string& Reason)>& Failed) {
    // Each leftover the platform could not remove is reported, and then the answer temporary file
    // is removed; an absent one is no failure.
    for (const platform::TFileError& left : platform::RemoveTempLeftovers(Folder)) {
        Failed(CannotDeleteText(left.Path, left.Error));
    }
    if (const std::string reason = DeleteFileReason(Folder + kResultTempName); !reason.empty()) {
        Failed(reason);
    }
}
