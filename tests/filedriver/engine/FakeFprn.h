/*
 * Fakes the printer driver object for the engine's tests. The action members go through Act, which
 * appends the member and its arguments as text to Calls, sets Res to 0 or 500 from FailWith, runs
 * any After hook on success and sets the frames fact. Property getters go through Read, which
 * applies the same failure table without recording, and returns E_FAIL for names in Broken. The
 * receipt members keep Total and Payed for the open receipt and move them into the day sums when
 * EndBon succeeds. GetRecieptStatus and GetXReportData hand those sums back as data objects.
 */
#pragma once

// A driver object for the engine's tests: it records every action call as a line of text, keeps
// a small receipt (sales and payments) for GetRecieptStatus, fails the members it is told to
// with the driver's result convention (Res 500, LastErrorCode, LastErrorMsg), and tells what it
// wrote through the in-process facts.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ConstUnit.h"
#include "DepatmentDataUnit.h"
#include "KalvoraWireFacts.h"
#include "Kalvora_TLB.h"
#include "RecieptDataUnit.h"
#include "XRepDataUnit.h"

class TFakeFprn final : public platform::TAutoObject<ITavrinoFprnRO> {
public:
    TFakeFprn() : TAutoObject(ITavrinoFprnRODesc) {}

    std::vector<std::string> Calls;
    // Member name -> message: that member fails with FailCode and this message.
    std::map<std::string, std::string> FailWith;
    // Only LastErrorCode shows this code: Act writes 500 to Res whatever FailCode holds.
    LONG FailCode = 500;
    // Properties whose call itself fails (the server is gone).
    std::set<std::string> Broken;
    // Runs after a member named here succeeded (to change files in the middle of a receipt).
    std::map<std::string, std::function<void()>> After;
    std::string Model = "FP-700", Serial = "DT123456", FiscalNo = "02123456", InvoiceNo = "0";
    LONG LineLength = 42, RecieptNo = 17;
    DATE Clock = 45000.5;
    // With this set, GetRecieptStatus is still recorded and still sets Res to 0, but it hands back
    // no data object.
    bool NoReceiptData = false;
    // Total grows by price times quantity before the call's outcome is known, so a sale that fails
    // still counts. Payed grows only when AddPayment's Res is 0. For example, AddPlu at 1.05 times
    // 2 adds 2.10.
    double Total = 0, Payed = 0;
    // The day's sums: what the receipts closed so far sold and took in.
    double DayTotal = 0, DayPayed = 0;
    // GetFPStatus writes this before the outcome is known, so a failed status read still hands it
    // out.
    LONG FPStatus = 0;  // 1: a fault, an open cover or no paper
    // The facts: FramesSent after a member that failed (one that succeeded ran), the client
    // blocks of the receipt opened last (an invoice's own block at its close) and the cash rest
    // of the last cancel. NoFacts: an older driver, which answers no facts.
    int32_t FailFrames = fsMayHaveRun;
    // Bit flags. A successful EndBon of a receipt whose StartBon type was 3 or more ORs in cbOwn.
    int32_t ClientBlocks = cbNone;
    // Tests set this directly. StartBon and VoidCurrReciept zero it before their call is recorded,
    // so a failed void still clears it.
    int64_t CashRest = 0;
    bool NoFacts = false;

    // clang-format off
    HRESULT InitRS232(LONG a, LONG b, BSTR c, BSTR d, LONG* Res) override { return Act(Res, "InitRS232", a, b, c, d); }
    // The receipt state is reset before Act, so even a failed StartBon clears Total, Payed and
    // ClientBlocks. The first argument is kept as the receipt type for EndBon.
    HRESULT StartBon(LONG a, LONG b, BSTR c, BSTR d, BSTR e, BSTR f, BSTR g, BSTR h, BSTR i, BSTR j, BSTR k, LONG* Res) override { ClientBlocks = cbNone; CashRest = 0; FBonType = a; Total = Payed = 0; return Act(Res, "StartBon", a, b, c, d, e, f, g, h, i, j, k); }
    HRESULT AddPlu(BSTR a, BSTR b, double c, double d, LONG e, double f, LONG* Res) override { Total += c * d; return Act(Res, "AddPlu", a, b, c, d, e, f); }
    HRESULT AddDiscount(LONG a, double b, LONG* Res) override { return Act(Res, "AddDiscount", a, b); }
    HRESULT AddPayment(LONG a, BSTR b, double c, double d, LONG* Res) override { HRESULT r = Act(Res, "AddPayment", a, b, c, d); if (*Res == 0) { Payed += c; } return r; }
    HRESULT AddLine(BSTR a, BSTR b, LONG c, LONG* Res) override { return Act(Res, "AddLine", a, b, c); }
    // The day sums are assigned, not added to, so they hold the last receipt closed. After 62.75
    // and then 10.00, DayTotal is 10.00.
    HRESULT EndBon(LONG* Res) override { HRESULT r = Act(Res, "EndBon"); if (*Res == 0) { DayTotal = Total; DayPayed = Payed; ClientBlocks |= FBonType >= 3 ? cbOwn : cbNone; } return r; }
    HRESULT VoidCurrReciept(LONG* Res) override { CashRest = 0; return Act(Res, "VoidCurrReciept"); }
    // The day sums are zeroed before Act, so an After hook on RunZReport already sees them
    // cleared. They come back only if the report fails: with 62.75 and a FailWith entry, DayTotal
    // ends at 62.75 again.
    HRESULT RunZReport(LONG* Res) override {
        const double total = DayTotal, payed = DayPayed;
        DayTotal = DayPayed = 0;
        const HRESULT r = Act(Res, "RunZReport");
        if (*Res != 0) {
            DayTotal = total, DayPayed = payed;
        }
        return r;
    }
    HRESULT RunXReport(LONG* Res) override { return Act(Res, "RunXReport"); }
    HRESULT RunFMBlockReport(LONG a, LONG b, LONG c, LONG* Res) override { return Act(Res, "RunFMBlockReport", a, b, c); }
    // The dates are recorded as dd.mm.yy, so the time of day in a DATE does not show in Calls.
    HRESULT RunFMDateReport(DATE a, DATE b, LONG c, LONG* Ress) override { return Act(Ress, "RunFMDateReport", Day(a), Day(b), c); }
    HRESULT AddBarcode(LONG a, BSTR b, LONG c, LONG* Res) override { return Act(Res, "AddBarcode", a, b, c); }
    HRESULT CopyLastReciept(LONG* Res) override { return Act(Res, "CopyLastReciept"); }
    HRESULT RunPluReport(LONG* Res) override { return Act(Res, "RunPluReport"); }
    HRESULT RunDepartReport(LONG a, LONG* Res) override { return Act(Res, "RunDepartReport", a); }
    HRESULT SetPluData(LONG a, BSTR b, LONG c, LONG d, LONG e, BSTR f, double g, double h, BSTR i, LONG* Res) override { return Act(Res, "SetPluData", a, b, c, d, e, f, g, h, i); }
    // No Res reaches the caller, so a failure here shows only through LastErrorCode. The data is
    // always null.
    HRESULT GetPluData(LONG a, IConfPLUData** Res) override { *Res = nullptr; LONG r; return Act(&r, "GetPluData", a); }
    HRESULT SetDepartData(LONG a, BSTR b, LONG c, BSTR d, LONG* Res) override { return Act(Res, "SetDepartData", a, b, c, d); }
    // The E_NOTIMPL members are neither recorded nor touched by FailWith, and they leave
    // LastErrorCode as it was.
    HRESULT GetAdvLine(LONG, BSTR* Res) override { *Res = nullptr; return platform::E_NOTIMPL; }
    HRESULT SetAdvLine(LONG, BSTR, LONG*) override { return platform::E_NOTIMPL; }
    HRESULT GetFPStatus(LONG* Status, LONG* Res) override { *Status = FPStatus; return Act(Res, "GetFPStatus"); }
    HRESULT GetRecieptStatus(IRecieptData** Res) override;
    HRESULT GetXReportData(IXReportData** Res) override;
    HRESULT OpenCashDrw(LONG* Res) override { return Act(Res, "OpenCashDrw"); }
    // The value is written before Read, so a Broken property still hands out its value along with
    // E_FAIL.
    HRESULT Get_FPDateTime(DATE* Value) override { *Value = Clock; return Read("FPDateTime"); }
    HRESULT Set_FPDateTime(DATE) override { return platform::E_NOTIMPL; }
    HRESULT Get_FPLineLength(LONG* Value) override { *Value = LineLength; return Read("FPLineLength"); }
    HRESULT Get_FPModel(BSTR* Value) override { return Text(Value, Model, "FPModel"); }
    HRESULT Get_FPSerial(BSTR* Value) override { return Text(Value, Serial, "FPSerial"); }
    // These reflect the most recent Act or Read, property reads included. They are never recorded
    // and never fail.
    HRESULT Get_LastErrorCode(LONG* Res) override { *Res = FCode; return platform::S_OK; }
    HRESULT Get_LastErrorMsg(BSTR* Value) override { *Value = platform::AnsiToBSTR(FMsg); return platform::S_OK; }
    HRESULT Get_LastRecieptNo(LONG* Value) override { *Value = RecieptNo; return Read("LastRecieptNo"); }
    HRESULT GetDepartData(LONG a, IDepatmentData** Res) override;
    HRESULT InitTCP(BSTR a, LONG b, BSTR c, BSTR d, LONG* Res) override { return Act(Res, "InitTCP", a, b, c, d); }
    HRESULT AddProgPLU(LONG a, LONG b, double c, double d, LONG e, double f, LONG* Res) override { Total += c * d; return Act(Res, "AddProgPLU", a, b, c, d, e, f); }
    HRESULT AddDepartPLU(BSTR a, BSTR b, LONG c, double d, double e, LONG f, double g, LONG* Res) override { Total += d * e; return Act(Res, "AddDepartPLU", a, b, c, d, e, f, g); }
    HRESULT InOutAmnt(double a, LONG b, LONG* Res) override { return Act(Res, "InOutAmnt", a, b); }
    HRESULT CloseConnection(LONG* Res) override { return Act(Res, "CloseConnection"); }
    HRESULT Get_FPFiscalNo(BSTR* Value) override { return Text(Value, FiscalNo, "FPFiscalNo"); }
    HRESULT Get_LastInvoiceNo(BSTR* Value) override { return Text(Value, InvoiceNo, "LastInvoiceNo"); }
    HRESULT RunOtherReport(LONG a, LONG* Res) override { return Act(Res, "RunOtherReport", a); }
    HRESULT PrintDiagReciept(LONG* Res) override { return Act(Res, "PrintDiagReciept"); }
    HRESULT Get_DriverVersion(BSTR* Value) override { return Text(Value, "Lib. version: 2.6", "DriverVersion"); }
    HRESULT Get_DriverVendor(BSTR* Value) override { return Text(Value, "Maker, example.org", "DriverVendor"); }
    HRESULT Get_NextInvNom(BSTR* Value) override { *Value = nullptr; return platform::E_NOTIMPL; }
    HRESULT Close(LONG* Res) override { return Act(Res, "Close"); }
    HRESULT Get_FPDateAsString(BSTR* Value) override { *Value = nullptr; return platform::E_NOTIMPL; }
    HRESULT Set_FPDateAsString(BSTR) override { return platform::E_NOTIMPL; }
    // clang-format on

protected:
    // The facts are handed out only for their interface ID. NoFacts makes the fake look like a
    // driver without them.
    void* InProcessInterface(platform::REFIID riid) override {
        return riid == IID_IKalvoraWireFacts && !NoFacts ? static_cast<IKalvoraWireFacts*>(&FFacts)
                                                         : nullptr;
    }

private:
    // The facts, counted with the object that holds them.
    struct TFacts final : IKalvoraWireFacts {
        // The fake owns this object, so the reference must not outlive it.
        TFakeFprn& F;
        explicit TFacts(TFakeFprn& Fake) : F(Fake) {}
        // Identity and the reference count are delegated to the fake, so holding the facts keeps
        // the whole fake alive.
        HRESULT QueryInterface(platform::REFIID riid, void** ppv) override {
            return F.QueryInterface(riid, ppv);
        }
        platform::ULONG AddRef() override { return F.AddRef(); }
        platform::ULONG Release() override { return F.Release(); }
        // Act sets this value: fsMayHaveRun after success, FailFrames after a failure, and fsNone
        // before the first call.
        HRESULT Get_FramesSent(int32_t* Value) override {
            *Value = F.FFrames;
            return platform::S_OK;
        }
        HRESULT Get_ClientBlocks(int32_t* Value) override {
            *Value = F.ClientBlocks;
            return platform::S_OK;
        }
        HRESULT Get_CashRest(int64_t* Value) override {
            *Value = F.CashRest;
            return platform::S_OK;
        }
    };

    // LONG values are written in decimal, doubles through FloatToStr, and BSTRs in single quotes,
    // so that AddLine('Hi','',0) tells texts from numbers.
    static std::string Arg(LONG V) { return std::to_string(V); }
    static std::string Arg(double V) { return FloatToStr(V); }
    static std::string Arg(const std::string& V) { return V; }
    static std::string Arg(BSTR V) {
        std::string quoted(1, '\'');
        quoted += platform::BSTRToAnsi(V);
        quoted += '\'';
        return quoted;
    }
    static std::string Day(DATE V) { return FormatDateTime("dd.mm.yy", V); }

    // Records the call and answers with the failure it was told to give, if any.
    template <class... Args>
    HRESULT Act(LONG* Res, const char* Name, Args... args) {
        std::string call;
        ((call += ',', call += Arg(args)), ...);
        Calls.push_back(std::string(Name) + "(" + (call.empty() ? "" : call.substr(1)) + ")");
        *Res = Outcome(Name) ? 0 : 500;
        FFrames = *Res == 0 ? fsMayHaveRun : FailFrames;
        // The HRESULT is always S_OK: failures reach the caller only through Res and
        // LastErrorCode.
        return platform::S_OK;
    }
    // Properties fail like members but are not recorded.
    HRESULT Read(const char* Name) {
        // The outcome only sets LastErrorCode, LastErrorMsg and the After hook. A FailWith entry
        // for a property leaves its HRESULT S_OK; only Broken gives E_FAIL.
        Outcome(Name);
        return Broken.count(Name) != 0 ? platform::E_FAIL : platform::S_OK;
    }
    HRESULT Text(BSTR* Value, const std::string& Shown, const char* Name) {
        *Value = platform::AnsiToBSTR(Shown);
        return Read(Name);
    }
    bool Outcome(const char* Name) {
        const auto fail = FailWith.find(Name);
        // A member absent from FailWith clears the previous error, so LastErrorCode always
        // describes this call alone.
        FCode = fail == FailWith.end() ? 0 : FailCode;
        FMsg = fail == FailWith.end() ? "" : fail->second;
        // After runs only on success. operator[] is safe here because count has just found the
        // name.
        if (FCode == 0 && After.count(Name) != 0) {
            After[Name]();
        }
        return FCode == 0;
    }

    LONG FCode = 0;
    std::string FMsg;
    LONG FBonType = 0;
    int32_t FFrames = fsNone;
    // This is declared last, after the fields it reads, and holds a reference back to this fake.
    TFacts FFacts{*this};
};

inline HRESULT TFakeFprn::GetRecieptStatus(IRecieptData** Res) {
    *Res = nullptr;
    LONG res = 0;
    // The local res keeps the interface's shape, and only its 0 or 500 decides whether data is
    // built.
    Act(&res, "GetRecieptStatus");
    if (res == 0 && !NoReceiptData) {
        auto* data = new TRecieptData();
        // The open receipt's sums, for example 62.75 sold and 70.00 paid once the bench receipt's
        // payments are in.
        data->Set_TotalAmnt(Total);
        data->Set_TotalPayed(Payed);
        *Res = data;
    }
    return platform::S_OK;
}

// A read, not recorded among the calls.
inline HRESULT TFakeFprn::GetXReportData(IXReportData** Res) {
    *Res = nullptr;
    // The day sums are handed out only if this read has no FailWith entry and is not Broken;
    // otherwise Res stays null.
    const HRESULT result = Read("GetXReportData");
    if (FCode == 0 && result == platform::S_OK) {
        auto* data = new TXReportData();
        data->Set_Total(DayTotal);
        data->Set_TotPay1(DayPayed);
        *Res = data;
    }
    return result;
}

// A department whose text getters named in Broken fail after they handed out their text.
class TFailingDepartment final : public TDepatmentData {
public:
    // The set is copied, so later changes to the fake's Broken do not reach a department already
    // handed out.
    explicit TFailingDepartment(std::set<std::string> Broken) : FBroken(std::move(Broken)) {}
    // The base getter runs first, so Value holds the text even when E_FAIL is returned.
    HRESULT Get_DepName(BSTR* Value) override {
        return Outcome(TDepatmentData::Get_DepName(Value), "DepName");
    }
    HRESULT Get_Description(BSTR* Value) override {
        return Outcome(TDepatmentData::Get_Description(Value), "Description");
    }

private:
    HRESULT Outcome(HRESULT Result, const char* Name) const {
        return FBroken.count(Name) != 0 ? platform::E_FAIL : Result;
    }
    std::set<std::string> FBroken;
};

inline HRESULT TFakeFprn::GetDepartData(LONG DepNo, IDepatmentData** Res) {
    *Res = nullptr;
    LONG res = 0;
    Act(&res, "GetDepartData", DepNo);
    if (res == 0) {
        // The department fails the text getters that the fake's Broken set names at the moment it
        // is created, DepName or Description.
        auto* data = new TFailingDepartment(Broken);
        data->Set_DepNom(DepNo);
        // Every department reports tax group 3 and exists, whatever number was asked for.
        data->Set_TaxGroup(3);
        data->Set_DepExists(1);
        *Res = data;
    }
    return platform::S_OK;
}
