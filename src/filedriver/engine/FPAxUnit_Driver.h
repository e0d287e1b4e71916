#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "AbortError.h"
#include "ComPtr.h"
#include "ConstUnit_Program.h"
#include "FPAxUnit_Work.h"
#include "KalvoraWireFacts.h"
#include "Kalvora_TLB.h"
#include "PrinterAccess.h"

// The engine's one way to the driver object, and what its units share with it: the settings
// in force, the log and what was last learned about the printer. Failures are EAbort with the
// driver's LastErrorMsg.
class TDriverCalls {
public:
    using TMessageEvent = TPrinterAccess::TMessageEvent;

    // nullptr: every call reports "Printer not initialized.". Settings: the copy the calls work
    // with until another is handed over.
    TDriverCalls(platform::ComPtr<ITavrinoFprnRO> Driver, TSettings Settings);

    void SetOnMessage(TMessageEvent OnMessage) { FOnMessage = std::move(OnMessage); }
    void DoMessage(const std::string& Text);
    // Logs a folder's refusal of the flush to the disk (none when Warning is empty), unless it
    // was the last one logged.
    void NoteFlush(const std::string& Warning);

    // The copy handed over: never the process-wide settings, which another thread writes.
    const TSettings& Config() const { return FSettings; }
    void UseSettings(const TSettings& Copy) { FSettings = Copy; }
    TPrnInfo& PrnInfo() { return FPrnInfo; }
    const TPrnInfo& PrnInfo() const { return FPrnInfo; }
    bool HasDriver() const { return static_cast<bool>(FDriver); }

    ITavrinoFprnRO* Driver();
    void CheckInitialized();
    // A failed call at the interface: EAbort with its reason.
    void CheckHResult(platform::HRESULT Result);
    // Calls a member with the result Res; a Res other than 0 is EAbort with LastErrorMsg.
    template <class Member>
    void Run(Member&& Call) {
        int32_t res = 500;
        const platform::HRESULT result = Call(&res);
        NoteCashRest();
        CheckHResult(result);
        if (res != 0) {
            throw EAbort(LastErrorMsg());
        }
    }
    void CheckLastError();
    std::string LastErrorMsg();
    int32_t LastErrorCode();
    // Reads a text property of the driver.
    std::string ReadText(platform::HRESULT (ITavrinoFprnRO::*Getter)(platform::BSTR*));

    int32_t ReadLastRecieptNo();
    TFiscalSums ReadFiscalSums();
    // None when they cannot be read.
    std::optional<TFiscalSums> TryReadFiscalSums();
    // TotalAmnt and TotalPayed of the open receipt.
    std::pair<double, double> ReceiptAmounts();
    double ReceiptRest();

    // The printer took no frame of the failed call: none was written whole, or NAK answered each.
    bool NeverTaken();
    // The failed call may have reached the printer: a frame of it was taken, and no answer of
    // the printer refused it.
    bool LinkFault();
    // What the driver wrote for the receipt opened last, and the cash its cancel routine paid to
    // close one it could not void. A driver that cannot tell wrote the file's own client block
    // and paid nothing.
    int32_t ClientBlocks();
    // In hundredths: the rest the cancel routine paid in a call since the last take; the next
    // take gets none.
    int64_t TakeRoutineCash();

private:
    // Of the last member call; a driver that cannot tell may have run it.
    TFramesSent FramesSent();
    // Every call that may run the cancel routine comes through Run: a rest it paid shows as a
    // new value (the driver clears it when a receipt opens).
    void NoteCashRest();
    int64_t CashRest();
    // A fact of the driver, or Otherwise from an older driver that cannot tell.
    template <class T>
    T ReadFact(platform::HRESULT (IKalvoraWireFacts::*Get)(T*), T Otherwise);

    platform::ComPtr<ITavrinoFprnRO> FDriver;
    platform::ComPtr<IKalvoraWireFacts> FFacts;  // none from an older driver
    int64_t FCashRestSeen = 0;
    int64_t FRoutineCash = 0;
    TMessageEvent FOnMessage;
    TPrnInfo FPrnInfo;
    TSettings FSettings;
    TLastFailure FFlushWarning;
};

// The reason a call failed at the interface itself (server gone, bad argument).
std::string FailureText(platform::HRESULT Result);

// Runs Body; a failure becomes EAbort(Context + its message).
void WithContext(const std::string& Context, const std::function<void()>& Body);
