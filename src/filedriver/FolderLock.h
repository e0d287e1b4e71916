#pragma once

#include <string>

// Keeps a second program off the receipt folder: a lock on "Ostrelin.lock." in the folder, held
// until the folder changes or the object goes, and released by the system when the process ends
// however it ends. A lock file that is no longer the one at the folder's path (the folder removed
// and made again, the file deleted) holds nothing, and the lock is taken again.
class TFolderLock {
public:
    enum class TResult {
        Locked,       // this object holds the folder
        HeldByOther,  // another process holds it
        NoLock,       // no lock can be had (no folder, or none writable and no lock file yet)
    };

    TFolderLock() = default;
    ~TFolderLock();
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

    // Takes the lock of Folder (with its trailing "/"), giving up the lock of another folder;
    // cheap when the lock held is still the folder's.
    TResult Lock(const std::string& Folder);
    // The folder may be worked on as Lock last found it: its lock is still the folder's, or the
    // folder allows none at all. False once another program holds it or the lock file held is
    // no longer the folder's. A query that takes nothing, safe on another thread while no Lock
    // runs.
    bool MayWork() const;

private:
    void Release();
    // The file locked is the one at the lock file's path.
    bool Holds() const;

    // What Lock last found.
    TResult Found(TResult Result) {
        FLast = Result;
        return Result;
    }

    std::string FFolder;
    std::string FPath;
    int FFd = -1;
    TResult FLast = TResult::NoLock;
};
