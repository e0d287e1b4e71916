#pragma once

#include <string>
#include <vector>

// Files of the receipt folder: bytes in the ANSI code page, lines ended by CR LF.

// The whole file; EAbort when it cannot be read.
std::string LoadFileBytes(const std::string& Path);
// The lines of a text file (ended by CR LF, CR or LF); EAbort when it cannot be read.
std::vector<std::string> LoadTextLines(const std::string& Path);

// Writes Bytes to a temporary file beside Target (Temp, or a name of this write's own when
// empty), flushes it to the disk, renames it to Target and flushes the folder, so that neither a
// reader nor a power cut ever sees half of it. EAbort, naming Target, when the file cannot be put
// in place (Target is then untouched; a refused rename is RenameFailed, by default a text that
// names Target, and the system's reason), or when the folder's flush failed after the rename
// (Target is then in place but may not survive a power cut). A folder that refuses the flush
// (shared and network folders do) is no failure: the result then says why, and is empty
// otherwise. InPlace, when given, is set when Target holds Bytes, failed flush or not.
std::string SaveFileDurably(const std::string& Bytes, const std::string& Target,
                            const std::string& RenameFailed = {}, const std::string& Temp = {},
                            bool* InPlace = nullptr);

// SaveFileDurably of Lines, each ended by CR LF, through the answers' temporary file.
std::string SaveResultFile(const std::vector<std::string>& Lines, const std::string& Target,
                           bool& InPlace);

// Flushes the folder of Target, a file already in place, to the disk: as SaveFileDurably after
// its rename.
std::string FlushPlacedFile(const std::string& Target);

// Folder (with its trailing "/") takes new files now, as far as can be told without writing one:
// the folder may be written, and its disk is neither read-only nor full.
bool FolderTakesWrites(const std::string& Folder);
