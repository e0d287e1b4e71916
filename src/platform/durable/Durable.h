#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A read or write interrupted by a signal is made again, and a write that took only part of the
// bytes goes on with the rest. Each returns 0 or the errno of the call that failed.
int WriteWhole(int Fd, std::string_view Bytes);
// Appends everything up to the end of the file to Bytes.
int ReadWhole(int Fd, std::string& Bytes);

// Permissions of a file written by the calls below: Bits less the umask, as open(2) gives any
// new file; or exactly Bits, as a file that is rewritten keeps its own.
struct TFileMode {
    int Bits = 0666;
    bool Exact = false;
};

// How a write of a whole file went. Failed names the step that failed, with its errno in Error;
// up to Rename the target is then as it was and no temporary file is left. Flush: the file is in
// place, but the disk failed to take its folder (an I/O error), so a power cut may still lose it.
struct TDurableWrite {
    enum TStep { Done, Create, Write, Rename, Flush };
    TStep Failed = Done;
    int Error = 0;
    // Set when the folder refused to be flushed at all (shared and network folders do): the file
    // is in place, and no flush there will ever tell more.
    int FolderError = 0;
    // The temporary file that was written.
    std::string Temp;
};

// Replaces Target with Bytes so that neither a reader nor a power cut ever sees half of it:
// writes them to a temporary file beside it (Temp, removed first when it exists, or a name of
// this write's own when Temp is empty), flushes that, renames it to Target and flushes the folder.
TDurableWrite WriteFileDurably(const std::string& Target, std::string_view Bytes,
                               const std::string& Temp = {}, TFileMode Mode = {});

// Flushes the entries of Folder (a rename, a new file) to the disk: Done, with FolderError when
// the folder refused it, or Flush.
TDurableWrite FlushFolder(const std::string& Folder);

// A file that could not be removed, with the errno of the attempt.
struct TFileError {
    std::string Path;
    int Error = 0;
};

// Removes the temporary files that WriteFileDurably named itself in Folder (with its trailing
// "/") and that a process no longer running left behind, as a crash does. The files it could not
// remove.
std::vector<TFileError> RemoveTempLeftovers(const std::string& Folder);

}  // namespace platform
