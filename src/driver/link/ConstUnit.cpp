/*
 * Text, file-name, module-path and printer-letter helpers. The path functions split only on "/",
 * IsValidIP is built on NonEmptyPieces and TryStrToInt, and PadBetween is built on Trim. The
 * letter mappings raise EAbort for any value outside their ranges.
 */
#include "ConstUnit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Version.h"

std::string Trim(const std::string& S) {
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    size_t first = 0;
    size_t last = S.size();
    while (first < last && blank(S[first])) {
        ++first;
    }
    while (last > first && blank(S[last - 1])) {
        --last;
    }
    return S.substr(first, last - first);
}

std::string ExtractFileName(const std::string& FileName) {
    const size_t slash = FileName.rfind('/');
    return slash == std::string::npos ? FileName : FileName.substr(slash + 1);
}

std::string ExtractFileDir(const std::string& FileName) {
    const size_t slash = FileName.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    // For "/x.log" the slash is at 0, so a length of 1 keeps the root "/" rather than returning an
    // empty folder.
    return FileName.substr(0, slash == 0 ? 1 : slash);
}

std::string ChangeFileExt(const std::string& FileName, const std::string& Extension) {
    const size_t slash = FileName.rfind('/');
    const size_t dot = FileName.rfind('.');
    // A dot before the last slash belongs to a folder name, so "a.b/c" gets Extension appended
    // instead of being cut at "a".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return FileName + Extension;
    }
    return FileName.substr(0, dot) + Extension;
}

std::string GetModuleVersion() {
    return platform::ModuleFileVersion();
}

std::string GetModulePath(bool StripPath) {
    const std::string path = platform::ModuleFileName();
    return StripPath ? ExtractFileName(path) : path;
}

std::vector<std::string> NonEmptyPieces(const std::string& S, char Separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // The loop runs while start <= size, so a text that ends in a separator still ends cleanly.
    // Empty pieces are skipped by end > start, so "1..2." gives "1" and "2".
    while (start <= S.size()) {
        size_t end = S.find(Separator, start);
        if (end == std::string::npos) {
            end = S.size();
        }
        if (end > start) {
            pieces.push_back(S.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

bool IsValidIP(const std::string& S) {
    const std::vector<std::string> words = NonEmptyPieces(S, '.');
    if (words.size() != 4) {
        return false;
    }
    for (const std::string& word : words) {
        int32_t value = -1;
        if (!TryStrToInt(word, value) || value < 0 || value > 255) {
            return false;
        }
    }
    return true;
}

std::string PadBetween(const std::string& Left, const std::string& Right, int Width) {
    const std::string left = Trim(Left);
    const std::string right = Trim(Right);
    const int length = static_cast<int>(left.size() + 1 + right.size());
    // Left "Cash", Right "5.00", Width 12: length is 9, so blanks is 1 + 3 = 4, and the
    // 12-character result ends at column 12.
    const size_t blanks = 1 + static_cast<size_t>(Width > length ? Width - length : 0);
    return left + std::string(blanks, ' ') + right;
}

std::string PayTypeLetter(int PayType) {
    static constexpr char kLetters[] = "PPNCDIJKLMQR";
    if (PayType < 0 || PayType > 11) {
        throw EAbort("Invalid pay type nom: " + std::to_string(PayType) + ".");
    }
    return std::string(1, kLetters[PayType]);
}

char TaxGroupLetter(int TaxGroup) {
    if (TaxGroup < 0 || TaxGroup > 7) {
        throw EAbort("Invalid TAX nom: " + std::to_string(TaxGroup) + ".");
    }
    // Group 0 is folded into group 1, so 0 and 1 both give 'A' and 7 gives 'G'. This is the same A
    // to G range TaxGroupNumber reads back.
    return TaxGroup == 0 ? 'A' : static_cast<char>('A' + TaxGroup - 1);
}

int TaxGroupNumber(char TaxChar) {
    if (TaxChar < 'A' || TaxChar > 'G') {
        throw EAbort("Invalid TAX char: " + std::string(1, TaxChar) + ".");
    }
    return TaxChar - 'A' + 1;
}
