/*
 * Reads and writes keys of an ini file through a parsed document, loading the file afresh on every
 * call so that nothing is kept between calls. Reads treat an unreadable file as empty and fall
 * back to their defaults, and the integer and boolean calls go through the string ones. A write
 * checks the names and the value, rereads the file, sets the key and replaces the file only when
 * the serialized text differs. Any failure of a write throws EIniFileException with the path and
 * the reason.
 */
#include "IniFile.h"

#include <cstring>

#include "IniFileIO.h"
#include "IniText.h"
#include "IntegerText.h"

namespace platform {
namespace {

// An unreadable file reads like a missing one: every key gives its default.
ini::Document LoadForReading(const std::string& path) {
    std::string bytes;
    int err = 0;
    // Anything but a full read, whether the file is missing or failed to read, parses as empty
    // text.
    if (ini::ReadFileBytes(path, bytes, err) != ini::ReadResult::Read) {
        bytes.clear();
    }
    return ini::Document::Parse(bytes);
}

[[noreturn]] void WriteFailed(const std::string& path, const std::string& reason) {
    throw EIniFileException("Unable to write to " + path + ": " + reason);
}

bool HasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

bool HasOuterBlank(const std::string& s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return !s.empty() && (blank(s.front()) || blank(s.back()));
}

// Names that would not read back as the same section or key are refused rather than written
// into a file that then means something else.
void CheckWritable(const std::string& path, const std::string& section, const std::string& ident,
                   const std::string& value) {
    if (section.empty() || HasLineBreak(section) || HasOuterBlank(section) ||
        section.find(']') != std::string::npos) {
        WriteFailed(path, "invalid section name \"" + section + "\"");
    }
    if (ident.empty() || HasLineBreak(ident) || HasOuterBlank(ident) ||
        ident.find('=') != std::string::npos || ident.front() == '[' || ident.front() == ';') {
        WriteFailed(path, "invalid key name \"" + ident + "\"");
    }
    if (HasLineBreak(value)) {
        WriteFailed(path, "line break in the value of \"" + ident + "\"");
    }
}

}  // namespace

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const {
    return LoadForReading(FFileName).Value(Section, Ident).value_or(Default);
}

int32_t TIniFile::ReadInteger(const std::string& Section, const std::string& Ident,
                              int32_t Default) const {
    int32_t value = Default;
    // A missing key reads as empty text here, so it and any text that TryStrToInt rejects both
    // give Default.
    return TryStrToInt(ReadString(Section, Ident, ""), value) ? value : Default;
}

bool TIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) const {
    // Any nonzero integer is true, and a value that is not an integer falls back to Default,
    // passed through as 1 or 0.
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident,
                           const std::string& Value) {
    CheckWritable(FFileName, Section, Ident, Value);
    std::string bytes;
    int err = 0;
    const ini::ReadResult read = ini::ReadFileBytes(FFileName, bytes, err);
    if (read == ini::ReadResult::Failed) {
        // Rewriting a file we could not read would lose its other lines.
        WriteFailed(FFileName, std::strerror(err));
    }
    ini::Document doc = ini::Document::Parse(bytes);
    doc.Set(Section, Ident, Value);
    const std::string out = doc.Serialize();
    // An unchanged file is left alone, but a file that was missing is still written even when the
    // output is empty.
    if (read == ini::ReadResult::Read && out == bytes) {
        return;
    }
    err = ini::ReplaceFileBytes(FFileName, out);
    if (err != 0) {
        WriteFailed(FFileName, std::strerror(err));
    }
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value) {
    WriteString(Section, Ident, std::to_string(Value));
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
    WriteString(Section, Ident, Value ? "1" : "0");
}

std::vector<std::string> TIniFile::ReadSection(const std::string& Section) const {
    return LoadForReading(FFileName).Keys(Section);
}

bool TIniFile::SectionExists(const std::string& Section) const {
    // A section counts as present only when it has at least one key, so a header with no keys
    // under it reads as absent.
    return !ReadSection(Section).empty();
}

bool TIniFile::ValueExists(const std::string& Section, const std::string& Ident) const {
    // Unlike ReadString, this tells an empty value apart from a missing key.
    return LoadForReading(FFileName).Value(Section, Ident).has_value();
}

}  // namespace platform
