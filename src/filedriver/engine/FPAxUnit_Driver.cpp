/*
 * Wraps the driver's automation interface so that every failure becomes an EAbort. A call can fail
 * at the COM level (checked by CheckHResult) or succeed there and still leave a nonzero driver
 * error code (checked by CheckLastError), so most reads check both in that order. WithContext puts
 * each step's context in front of the message. The optional facts interface is asked for once, at
 * construction. Each fact read falls back to a default when that interface is missing or its
 * getter fails.
 */
#include "FPAxUnit_Driver.h"

#include <cmath>
#include <utility>

#include "DeviceProtocol.h"
#include "ErrorInfo.h"
#include "FPAxUnit_Wide.h"

using platform::BSTR;
using platform::HRESULT;

// An error description taken from the platform is preferred; when it is empty, the HRESULT's own
// text is used instead.
std::string FailureText(HRESULT Result) {
    std::string text = platform::TakeErrorDescription();
    return text.empty() ? platform::HResultText(Result) : text;
}

// Only std::exception is caught, so nested contexts stack up: an inner "No X report data." reaches
// the caller as "Failed to read the day's fiscal sums: No X report data."
void WithContext(const std::string& Context, const std::function<void()>& Body) {
    try {
        Body();
    } catch (const std::exception& e) {
        throw EAbort(Context + e.what());
    }
}

TDriverCalls::TDriverCalls(platform::ComPtr<ITavrinoFprnRO> Driver, TSettings Settings)
    : FDriver(std::move(Driver)), FSettings(std::move(Settings)) {
    // A refused query leaves FFacts empty, and every ReadFact then returns its fallback.
    if (FDriver &&
        platform::FAILED(FDriver->QueryInterface(IID_IKalvoraWireFacts, FFacts.ReceiveVoid()))) {
        FFacts.Reset();  // an older driver
    }
}

void TDriverCalls::DoMessage(const std::string& Text) {
    if (FOnMessage) {
        FOnMessage(Text);
    }
}

void TDriverCalls::NoteFlush(const std::string& Warning) {
    // A folder that refuses the flush refuses it for every file written there: the warning is
    // given once, until another one comes.
    if (!Warning.empty() && FFlushWarning.IsNew(Warning)) {
        DoMessage(Warning);
    }
}

void TDriverCalls::CheckInitialized() {
    if (!FDriver) {
        throw EAbort("Printer not initialized.");
    }
}

ITavrinoFprnRO* TDriverCalls::Driver() {
    CheckInitialized();
    return FDriver.Get();
}

void TDriverCalls::CheckHResult(HRESULT Result) {
    if (platform::FAILED(Result)) {
        throw EAbort(FailureText(Result));
    }
}

// LastErrorMsg can itself raise when its getter fails, and that message then replaces the
// driver's.
void TDriverCalls::CheckLastError() {
    int32_t code = 0;
    CheckHResult(Driver()->Get_LastErrorCode(&code));
    if (code != 0) {
        throw EAbort(LastErrorMsg());
    }
}

std::string TDriverCalls::LastErrorMsg() {
    return ReadText(&ITavrinoFprnRO::Get_LastErrorMsg);
}

// Unlike CheckLastError, this never raises on a failed read: it reports 0, as if there were no
// error.
int32_t TDriverCalls::LastErrorCode() {
    int32_t code = 0;
    return platform::SUCCEEDED(Driver()->Get_LastErrorCode(&code)) ? code : 0;
}

// The text is taken over before the result is checked, so a value the getter handed back is still
// taken when the call fails.
std::string TDriverCalls::ReadText(HRESULT (ITavrinoFprnRO::*Getter)(BSTR*)) {
    BSTR value = nullptr;
    const HRESULT result = (Driver()->*Getter)(&value);
    std::string text = TakeText(value);
    CheckHResult(result);
    return text;
}

int32_t TDriverCalls::ReadLastRecieptNo() {
    int32_t number = 0;
    WithContext("Failed to read reciept number: ", [&] {
        CheckHResult(Driver()->Get_LastRecieptNo(&number));
        CheckLastError();
    });
    return number;
}

TFiscalSums TDriverCalls::ReadFiscalSums() {
    using TGetter = HRESULT (IXReportData::*)(double*);
    // Twelve getters, the total and then payment sums 1 to 11, pushed in this order. Rounding
    // rather than truncating matters: 19.99 * 100 is 1998.999..., and llround gives 1999 cents.
    static const TGetter kGetters[] = {
        &IXReportData::Get_Total,   &IXReportData::Get_TotPay1,  &IXReportData::Get_TotPay2,
        &IXReportData::Get_TotPay3, &IXReportData::Get_TotPay4,  &IXReportData::Get_TotPay5,
        &IXReportData::Get_TotPay6, &IXReportData::Get_TotPay7,  &IXReportData::Get_TotPay8,
        &IXReportData::Get_TotPay9, &IXReportData::Get_TotPay10, &IXReportData::Get_TotPay11};
    TFiscalSums sums;
    WithContext("Failed to read the day's fiscal sums: ", [&] {
        platform::ComPtr<IXReportData> data;
        CheckHResult(Driver()->GetXReportData(data.Receive()));
        CheckLastError();
        // A call that succeeds can still return no object.
        if (!data) {
            throw EAbort("No X report data.");
        }
        for (const TGetter getter : kGetters) {
            double value = 0;
            CheckHResult((data.Get()->*getter)(&value));
            sums.push_back(std::llround(value * 100));
        }
    });
    return sums;
}

std::optional<TFiscalSums> TDriverCalls::TryReadFiscalSums() {
    try {
        return ReadFiscalSums();
    } catch (const std::exception&) {
        // Any failure, context included, is dropped here; the caller sees only that no sums came
        // back.
        return std::nullopt;
    }
}

std::pair<double, double> TDriverCalls::ReceiptAmounts() {
    platform::ComPtr<IRecieptData> data;
    CheckHResult(Driver()->GetRecieptStatus(data.Receive()));
    CheckLastError();
    if (!data) {
        throw EAbort("No reciept data.");
    }
    double total = 0;
    double payed = 0;
    CheckHResult(data->Get_TotalAmnt(&total));
    CheckHResult(data->Get_TotalPayed(&payed));
    return {total, payed};
}

// For example, a total of 50 with 20 paid leaves 30 still due.
double TDriverCalls::ReceiptRest() {
    const auto [total, payed] = ReceiptAmounts();
    return total - payed;
}

template <class T>
T TDriverCalls::ReadFact(platform::HRESULT (IKalvoraWireFacts::*Get)(T*), T Otherwise) {
    T value = Otherwise;
    // The value starts as Otherwise, so a failed getter cannot leave a partial value behind.
    return FFacts && platform::SUCCEEDED((FFacts.Get()->*Get)(&value)) ? value : Otherwise;
}

TFramesSent TDriverCalls::FramesSent() {
    return static_cast<TFramesSent>(
        ReadFact<int32_t>(&IKalvoraWireFacts::Get_FramesSent, fsMayHaveRun));
}

// A driver without the facts interface reports fsMayHaveRun, so for it this is always false.
bool TDriverCalls::NeverTaken() {
    return FramesSent() != fsMayHaveRun;
}

bool TDriverCalls::LinkFault() {
    // A code of the printer's answer: the printer itself refused the command.
    return FramesSent() == fsMayHaveRun && LastErrorCode() < errAnswerShape;
}

int32_t TDriverCalls::ClientBlocks() {
    // Without the facts interface, cbOwn is assumed.
    return ReadFact<int32_t>(&IKalvoraWireFacts::Get_ClientBlocks, cbOwn);
}

// Only a change from the last reading is recorded as routine cash, so the same rest is not taken
// twice.
void TDriverCalls::NoteCashRest() {
    const int64_t rest = CashRest();
    if (rest != FCashRestSeen) {
        FCashRestSeen = rest;
        FRoutineCash = rest;
    }
}

// Hands out the value once: a second call before the next change returns 0.
int64_t TDriverCalls::TakeRoutineCash() {
    return std::exchange(FRoutineCash, 0);
}

int64_t TDriverCalls::CashRest() {
    return ReadFact<int64_t>(&IKalvoraWireFacts::Get_CashRest, 0);
}
