#include "FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Ends in a dot, so it is never a receipt file.
const char* const kLockFileName = "Ostrelin.lock.";
const int kAttempts = 3;

}  // namespace

TFolderLock::~TFolderLock() {
    Release();
}

void TFolderLock::Release() {
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    FFolder.clear();
    FPath.clear();
}

bool TFolderLock::Holds() const {
    struct stat held {};
    struct stat named {};
    // The file held stays open, so its inode is never given to another file meanwhile.
    return ::fstat(FFd, &held) == 0 && ::stat(FPath.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool TFolderLock::MayWork() const {
    switch (FLast) {
        case TResult::Locked:
            return Holds();
        case TResult::HeldByOther:
            return false;
        case TResult::NoLock:
            break;
    }
    return true;
}

TFolderLock::TResult TFolderLock::Lock(const std::string& Folder) {
    if (FFd >= 0 && Folder == FFolder && Holds()) {
        return Found(TResult::Locked);
    }
    Release();
    const std::string path =
        Folder + (Folder.empty() || Folder.back() == '/' ? "" : "/") + kLockFileName;
    // The folder can be replaced between the open and the lock; the file locked then is not the
    // folder's, and another try opens the new one.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Read-only, so that the lock never keeps the folder's file system from going read-only.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            return Found(TResult::NoLock);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool held = errno == EWOULDBLOCK;
            ::close(fd);
            return Found(held ? TResult::HeldByOther : TResult::NoLock);
        }
        FFd = fd;
        FFolder = Folder;
        FPath = path;
        if (Holds()) {
            return Found(TResult::Locked);
        }
        Release();
    }
    return Found(TResult::NoLock);
}
