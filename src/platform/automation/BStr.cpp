/*
 * Allocates BSTRs as heap blocks that hold a 4-byte byte count before the characters and a zero
 * character after them, and converts them to and from 8-bit ANSI text. TWideText owns one for the
 * length of a call and frees it when it goes.
 */
#include "BStr.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "CodePage.h"

namespace platform {

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);

uint32_t& LengthPrefix(BSTR text) {
    return *reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(text) - kPrefix);
}

}  // namespace

BSTR SysAllocStringLen(LPCOLESTR text, UINT length) {
    const size_t bytes = size_t(length) * sizeof(OLECHAR);
    // The byte count must fit the 32-bit prefix with room to spare. For length 3, bytes is 6 and
    // the block is 4 + 6 + 2 = 12 bytes.
    if (bytes > 0xFFFFFFF0u) {
        return nullptr;
    }
    char* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
    if (!block) {
        return nullptr;
    }
    // The caller gets a pointer past the prefix; SysFreeString steps back by kPrefix to free the
    // whole block.
    BSTR result = reinterpret_cast<BSTR>(block + kPrefix);
    LengthPrefix(result) = static_cast<uint32_t>(bytes);
    if (text) {
        std::memcpy(result, text, bytes);
    } else {
        std::memset(result, 0, bytes);
    }
    result[length] = u'\0';
    return result;
}

BSTR SysAllocString(LPCOLESTR text) {
    if (!text) {
        return nullptr;
    }
    return SysAllocStringLen(text, static_cast<UINT>(std::char_traits<char16_t>::length(text)));
}

void SysFreeString(BSTR text) {
    if (text) {
        std::free(reinterpret_cast<char*>(text) - kPrefix);
    }
}

UINT SysStringLen(BSTR text) {
    // The prefix counts bytes, so 6 bytes give 3 characters; null gives 0.
    return text ? LengthPrefix(text) / sizeof(OLECHAR) : 0;
}

std::u16string_view BSTRView(BSTR text) {
    return {text ? text : u"", SysStringLen(text)};
}

BSTR AnsiToBSTR(std::string_view text) {
    const std::u16string wide = AnsiToUtf16(text);
    BSTR result = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (!result) {
        // A failed allocation becomes std::bad_alloc rather than a null BSTR.
        throw std::bad_alloc();
    }
    return result;
}

std::string BSTRToAnsi(BSTR text) {
    return Utf16ToAnsi(BSTRView(text));
}

BSTR* TWideText::Receive() {
    // Any text already held is freed first, so calling Receive twice leaks nothing.
    SysFreeString(std::exchange(text_, nullptr));
    return &text_;
}

std::string TakeText(BSTR text) {
    TWideText owner;  // frees it also when the conversion fails
    *owner.Receive() = text;
    return owner.Ansi();
}

}  // namespace platform
