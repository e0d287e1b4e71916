/*
 * Helpers for the program: ASCII case-blind text comparison, matching a printer's serial number
 * against the preferred devices, reading a TCP port number and spotting repeated failures. It also
 * keeps the process-wide settings and gives the names of the files beside the program.
 */
#include "ConstUnit_Program.h"

#include <algorithm>

#include "ConstUnit.h"
#include "IntegerText.h"

namespace {

// Only A to Z are lowered; every other byte, those above 127 included, is kept and compared as
// unsigned.
unsigned char LowerAscii(char c) {
    return static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
}

}  // namespace

// The first differing byte decides; when one string is a prefix of the other, the shorter comes
// first. "abc" against "ABD" gives -1, and "ab" against "AB" gives 0.
int CompareText(const std::string& A, const std::string& B) {
    const size_t n = std::min(A.size(), B.size());
    for (size_t i = 0; i < n; ++i) {
        if (LowerAscii(A[i]) != LowerAscii(B[i])) {
            return LowerAscii(A[i]) < LowerAscii(B[i]) ? -1 : 1;
        }
    }
    return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

bool SameText(const std::string& A, const std::string& B) {
    return CompareText(A, B) == 0;
}

bool IsWantedDevice(const std::string& Serial, const std::string& DevicesToWorkWith) {
    const auto same = [](char a, char b) { return LowerAscii(a) == LowerAscii(b); };
    // The serial number is searched for as a substring without regard to case. For example, "ab12"
    // is found in "x,AB12,y".
    return !Serial.empty() &&
           std::search(DevicesToWorkWith.begin(), DevicesToWorkWith.end(), Serial.begin(),
                       Serial.end(), same) != DevicesToWorkWith.end();
}

bool ReadTCPPort(const std::string& Text, int32_t& Port) {
    // Blanks around the number are trimmed. A number outside 1 to 65535 still returns true, since
    // the range is for IsValidTCPPort to check.
    if (!platform::TryStrToInt(Trim(Text), Port)) {
        Port = 0;
        return false;
    }
    return true;
}

bool TLastFailure::IsNew(const std::string& Text) {
    // The same text twice in a row gives true and then false; after Clear, it gives true again.
    if (FText == Text) {
        return false;
    }
    FText = Text;
    return true;
}

TSettings& Settings() {
    // Created on the first call and shared by the whole process from then on.
    static TSettings settings;
    return settings;
}

void ResetSettings() {
    Settings() = TSettings{};
}

std::string AppIniFileName() {
    return ChangeFileExt(GetModulePath(false), ".ini");
}

std::string AppLngFileName() {
    return ChangeFileExt(GetModulePath(false), ".Lng");
}
