/*
 * Holds the text conversions used at the automation boundary, the formatting helpers for the
 * driver's messages and receipt lines, and the creation of data objects through the server's class
 * factories; the frame templates in the header build on them.
 */
#include "TavrinoFprnRO_Frame.h"

#include <cstdio>

#include "CodePage.h"
#include "ConstUnit.h"
#include "KalvoraServer.h"

std::string AnsiText(BSTR Text) {
    return platform::BSTRToAnsi(Text);
}

std::string Utf8Text(BSTR Text) {
    return platform::Utf16ToUtf8(platform::BSTRView(Text));
}

BSTR WideText(const std::string& Text) {
    return platform::AnsiToBSTR(Text);
}

std::string QuotedStr(const std::string& S) {
    // Example: O'Neil becomes 'O''Neil'.
    std::string Result = "'";
    for (char C : S) {
        Result += C;
        if (C == '\'') {
            Result += C;
        }
    }
    return Result + "'";
}

std::string UpperCase(const std::string& S) {
    std::string Result = S;
    for (char& C : Result) {
        // Only ASCII a to z change; any other byte of the ANSI text stays as it is.
        if (C >= 'a' && C <= 'z') {
            C = static_cast<char>(C - 'a' + 'A');
        }
    }
    return Result;
}

std::string AmountText(double Amount) {
    // Example: 12.5 formats as "12.50" and becomes "12,50".
    return DecimalCommas(FormatFloat("0.00", Amount));
}

std::string DecimalCommas(std::string Line) {
    for (char& C : Line) {
        if (C == '.') {
            C = ',';
        }
    }
    return Line;
}

bool CentsAbove(double A, double B) {
    return RoundMoney(A) > RoundMoney(B);
}

int32_t TaxLetterNumber(char Letter) {
    // H maps to 8 here; every other letter goes to TaxGroupNumber.
    return Letter == 'H' ? 8 : TaxGroupNumber(Letter);
}

void* NewDataObject(const platform::CLSID& Class, const platform::IID& Iid) {
    platform::IClassFactory* Factory = KalvoraServer().Factory(Class);
    void* Object = nullptr;
    // A class with no kept factory fails as CLASS_E_CLASSNOTAVAILABLE, and the failing HRESULT
    // appears in hex in the EAbort message.
    const HRESULT Result = Factory ? Factory->CreateInstance(nullptr, Iid, &Object)
                                   : platform::CLASS_E_CLASSNOTAVAILABLE;
    if (platform::FAILED(Result)) {
        char Text[64];
        std::snprintf(Text, sizeof Text, "Data object not created (0x%08X).",
                      static_cast<unsigned>(Result));
        throw EAbort(Text);
    }
    return Object;
}

void Put(HRESULT Result) {
    if (platform::FAILED(Result)) {
        char Text[64];
        std::snprintf(Text, sizeof Text, "Data object property not set (0x%08X).",
                      static_cast<unsigned>(Result));
        throw EAbort(Text);
    }
}
