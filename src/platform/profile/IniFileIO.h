#pragma once

#include <string>

namespace platform::ini {

enum class ReadResult { Read, Missing, Failed };

// Reads the whole file; errorNumber holds errno when the result is Failed.
ReadResult ReadFileBytes(const std::string& path, std::string& bytes, int& errorNumber);

// Replaces the file's contents through a temporary file beside it, flushed to the disk, and a
// rename, so that neither a failure midway nor a power cut leaves it half written. Where the
// folder takes no such file, an existing file is rewritten in place and flushed instead. A
// rewritten file keeps its permissions. Returns 0 or errno.
int ReplaceFileBytes(const std::string& path, const std::string& bytes);

}  // namespace platform::ini
