#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

// A folder in which no new file can be made while the object lives, as an installer leaves the
// program's folder: without write permission, and, since permissions do not bind root, with the
// immutable flag where the file system and the rights allow it. Files already in it stay
// writable. Holds() tells whether the folder refuses indeed.
class TRefusingFolder {
public:
    explicit TRefusingFolder(std::string Folder) : FFolder(std::move(Folder)) {
        ::chmod(FFolder.c_str(), 0555);
        SetImmutable(true);
    }
    ~TRefusingFolder() {
        SetImmutable(false);
        ::chmod(FFolder.c_str(), 0755);
    }
    TRefusingFolder(const TRefusingFolder&) = delete;
    TRefusingFolder& operator=(const TRefusingFolder&) = delete;

    bool Holds() const {
        const std::string probe = FFolder + "/refusal.probe";
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            return true;
        }
        ::close(fd);
        ::unlink(probe.c_str());
        return false;
    }

private:
    void SetImmutable(bool On) const {
        const int fd = ::open(FFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return;
        }
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = On ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }

    std::string FFolder;
};
