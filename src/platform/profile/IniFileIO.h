#pragma once

#include <string>

namespace platform::ini {

enum class ReadResult { Read, Missing, Failed };

// Reads the whole file; errorNumber holds errno when the result is Failed.
ReadResult ReadFileBytes(const std::string& path, std::string& bytes, int& errorNumber);

// Replaces the file's contents through a temporary file beside it, flushed to the disk, and a
// rename, so that neither a failure midway nor a power cut leaves it half written: where no such
// file can be made, the file stays as it was. A rewritten file keeps its permissions. Returns 0
// or errno.
int ReplaceFileBytes(const std::string& path, const std::string& bytes);

}  // namespace platform::ini
