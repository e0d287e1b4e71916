#pragma once

#include <string>
#include <string_view>

#include "AutoTypes.h"

namespace platform {

// A BSTR points at UTF-16 text that is preceded by its length in bytes and followed by a zero.
BSTR SysAllocString(LPCOLESTR text);
// Copies length characters; text may be null, which leaves them zero.
BSTR SysAllocStringLen(LPCOLESTR text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);

std::u16string_view BSTRView(BSTR text);

// The boundary conversions between 8-bit text in the ANSI code page and BSTR.
BSTR AnsiToBSTR(std::string_view text);
std::string BSTRToAnsi(BSTR text);

// A BSTR owned for the length of a call and freed when it goes: an argument made from 8-bit
// text, or an out-parameter that the callee fills (Receive), read back as 8-bit text.
class TWideText {
public:
    TWideText() = default;
    explicit TWideText(std::string_view text) : text_(AnsiToBSTR(text)) {}
    ~TWideText() { SysFreeString(text_); }
    TWideText(const TWideText&) = delete;
    TWideText& operator=(const TWideText&) = delete;

    operator BSTR() const { return text_; }
    // For an out-parameter of type BSTR*; frees what was held first.
    BSTR* Receive();
    std::string Ansi() const { return BSTRToAnsi(text_); }

private:
    BSTR text_ = nullptr;
};

// The 8-bit text of a BSTR that a callee handed out; frees it.
std::string TakeText(BSTR text);

}  // namespace platform
