#include "FPAxUnit_Claims.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A descriptor of Path holding its lock, or -1; HeldElsewhere tells whether another program
// holds it. A file that cannot be opened is held by nobody: its run reports why it cannot be read.
int OpenLocked(const std::string& Path, bool& HeldElsewhere) {
    HeldElsewhere = false;
    const int fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        HeldElsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return -1;
    }
    return fd;
}

// The file held is the one at Path.
bool IsAt(int Fd, const std::string& Path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(Fd, &held) == 0 && ::stat(Path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

TWorkClaims::~TWorkClaims() {
    ReleaseAllBut([](const std::string&) { return false; });
}

bool TWorkClaims::ClaimReceipt(const std::string& Path, const std::string& Work) {
    Release(Work);
    bool elsewhere = false;
    const int fd = OpenLocked(Path, elsewhere);
    if (fd < 0) {
        return !elsewhere;
    }
    // Another program may have renamed it between the open and the lock.
    if (!IsAt(fd, Path)) {
        ::close(fd);
        return false;
    }
    FHeld[Work] = fd;
    return true;
}

bool TWorkClaims::Claim(const std::string& Work) {
    if (const auto it = FHeld.find(Work); it != FHeld.end()) {
        if (IsAt(it->second, Work)) {
            return true;
        }
        Drop(it);
    }
    bool elsewhere = false;
    const int fd = OpenLocked(Work, elsewhere);
    if (fd < 0) {
        return !elsewhere;
    }
    FHeld[Work] = fd;
    return true;
}

bool TWorkClaims::HeldElsewhere(const std::string& Work) const {
    if (const auto it = FHeld.find(Work); it != FHeld.end() && IsAt(it->second, Work)) {
        return false;
    }
    bool elsewhere = false;
    const int fd = OpenLocked(Work, elsewhere);
    if (fd >= 0) {
        ::close(fd);
    }
    return elsewhere;
}

void TWorkClaims::Release(const std::string& Work) {
    if (const auto it = FHeld.find(Work); it != FHeld.end()) {
        Drop(it);
    }
}

std::map<std::string, int>::iterator TWorkClaims::Drop(std::map<std::string, int>::iterator It) {
    ::close(It->second);
    return FHeld.erase(It);
}
