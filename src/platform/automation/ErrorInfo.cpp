/*
 * Turns errno values into HRESULTs of a private facility and back, gives a readable text for any
 * HRESULT, and keeps one failure description per thread.
 */
#include "ErrorInfo.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

namespace platform {

namespace {
// Thread-local, so a description set on one thread is never taken on another.
thread_local std::string t_description;

// Severity "failure" with the customer bit set: no code of the system's own has it.
constexpr uint32_t kErrnoFacility = 0xAFFF0000;
constexpr uint32_t kFacilityMask = 0xFFFF0000;
}  // namespace

HRESULT HResultFromErrno(int Error) {
    // Only the low 16 bits of Error survive: errno 13 gives 0xAFFF000D, which ErrnoFromHResult
    // turns back into 13.
    return static_cast<HRESULT>(kErrnoFacility | (static_cast<uint32_t>(Error) & ~kFacilityMask));
}

int ErrnoFromHResult(HRESULT Result) {
    const auto code = static_cast<uint32_t>(Result);
    return (code & kFacilityMask) == kErrnoFacility ? static_cast<int>(code & ~kFacilityMask) : 0;
}

std::string HResultText(HRESULT Result) {
    // HResultFromErrno(0) maps back to 0, so it is shown as an OLE error code rather than a system
    // text.
    if (const int error = ErrnoFromHResult(Result); error != 0) {
        return std::strerror(error);
    }
    char code[16];
    std::snprintf(code, sizeof code, "%08" PRIX32, static_cast<uint32_t>(Result));
    return "OLE error " + std::string(code);
}

void SetErrorDescription(std::string text) {
    t_description = std::move(text);
}

std::string TakeErrorDescription() {
    return std::exchange(t_description, std::string());
}

}  // namespace platform
