/*
 * Implements the status, identity and data-object members of the driver object. Device reads run
 * inside the member frame, so a missing device or a False answer from the device ends the member
 * with LastErrorCode and LastErrorMsg set. In each data-object member, the object is created only
 * after all of its device reads have succeeded, and it is then filled property by property through
 * Put. The identity properties serve fields that Init filled, but still pass through the frame.
 * The error, invoice, version and vendor properties skip the frame and leave the error state
 * unchanged.
 */
#include <array>

#include "ConstUnit.h"
#include "TavrinoFprnRO.h"
#include "TavrinoFprnRO_Frame.h"

namespace {

const char* const DriverVendorText = "Kalvora Fiscal Systems, www.kalvora.example";

// Printer status as GetFPStatus reports it: 1 a fault that stops printing, 2 a warning.
int32_t StatusClass(const TDataBuffer& Status) {
    // Faults take precedence: a status with both NoPaper and LowBattery set is classed as 1.
    static const TStatusBitCheck Faults[] = {PrinterFault, NoPaper};
    static const TStatusBitCheck Warnings[] = {
        FiscalMemoryFull,  FiscalMemoryLocked, FiscalMemoryEntryFailed,
        FiscalMemoryError, RamDamaged,         RamCleared,
        JournalEnd,        LowBattery};
    auto AnySet = [&](const auto& Flags) {
        for (const TStatusBitCheck& Flag : Flags) {
            if (TBaseDevice::IsFlagSet(Status, Flag)) {
                return true;
            }
        }
        return false;
    };
    return AnySet(Faults) ? 1 : AnySet(Warnings) ? 2 : 0;
}

}  // namespace

HRESULT TTavrinoFprnRO::GetFPStatus(int32_t* Status, int32_t* Res) {
    // Status is checked and zeroed before the frame runs, so it reads 0 when the device is missing
    // or the read fails.
    if (Status == nullptr) {
        return platform::E_POINTER;
    }
    *Status = 0;
    return Method(Res, "GetFPStatus fail", [&](std::string&) {
        // The read refreshes the shared FStatusBytes, which later members such as Init's receipt
        // cancel also read.
        DeviceCheck(FDevice->GetStatus(false, FStatusBytes));
        *Status = StatusClass(FStatusBytes);
    });
}

HRESULT TTavrinoFprnRO::GetRecieptStatus(IRecieptData** Res) {
    return DataObject(
        Res, CLASS_RecieptData, IID_IRecieptData, "GetRecieptStatus fail", [&](auto Create) {
            bool CanVoid = false, Invoice = false;
            TTaxSums TaxSums{};
            int64_t NextInvNo = 0;
            DeviceCheck(FDevice->GetReceiptInfo(CanVoid, TaxSums, Invoice, NextInvNo));
            int32_t ReceiptNo = 0;
            DeviceCheck(FDevice->GetLastReceiptNo(ReceiptNo));
            bool IsOpen = false;
            int32_t ItemsCount = 0;
            double Amount = 0, Tender = 0;
            DeviceCheck(FDevice->GetReceiptState(true, IsOpen, ItemsCount, Amount, Tender));
            // Every device read above has already succeeded, so a failed read hands out no object
            // and Res stays null.
            IRecieptData* Data = Create();
            Put(Data->Set_DocNom(ReceiptNo));
            Put(Data->Set_IvoiceNo(static_cast<int32_t>(NextInvNo)));
            Put(Data->Set_TotalAmnt(Amount));
            Put(Data->Set_TotalPayed(Tender));
            Put(Data->Set_IsOpen(IsOpen ? 1 : 0));
        });
}

HRESULT TTavrinoFprnRO::GetXReportData(IXReportData** Res) {
    return DataObject(
        Res, CLASS_XReportData, IID_IXReportData, "GetXReportData fail", [&](auto Create) {
            TDailyPayTotals Totals{};
            DeviceCheck(FDevice->GetDailyTaxTotals(Totals));
            TTaxSums Sums{}, Vat{};
            DeviceCheck(FDevice->GetDailySums(true, Sums));
            DeviceCheck(FDevice->GetDailySums(false, Vat));
            IXReportData* Data = Create();
            using TPut = HRESULT (IXReportData::*)(double);
            static const TPut PayPuts[] = {
                &IXReportData::Set_TotPay1,  &IXReportData::Set_TotPay2, &IXReportData::Set_TotPay3,
                &IXReportData::Set_TotPay4,  &IXReportData::Set_TotPay5, &IXReportData::Set_TotPay6,
                &IXReportData::Set_TotPay7,  &IXReportData::Set_TotPay8, &IXReportData::Set_TotPay9,
                &IXReportData::Set_TotPay10, &IXReportData::Set_TotPay11};
            // The seven tax properties take Vat[0] through Vat[6], in the order A to G.
            static const TPut TaxPuts[] = {&IXReportData::Set_TotTAXA, &IXReportData::Set_TotTAXB,
                                           &IXReportData::Set_TotTAXC, &IXReportData::Set_TotTAXD,
                                           &IXReportData::Set_TotTAXE, &IXReportData::Set_TotTAXF,
                                           &IXReportData::Set_TotTAXG};
            for (size_t I = 0; I < std::size(PayPuts); ++I) {
                Put((Data->*PayPuts[I])(Totals.PayTotals[I]));
            }
            for (size_t I = 0; I < std::size(TaxPuts); ++I) {
                // The TotTAX properties and TotalVAT come from the GetDailySums(false) read, while
                // Total comes from the GetDailySums(true) read.
                Put((Data->*TaxPuts[I])(Vat[I]));
            }
            // The eighth group has no property of its own but still counts in the totals.
            double Total = 0, TotalVAT = 0;
            // Both totals add every entry of the arrays, including any entry beyond the seven that
            // have a TotTAX property.
            for (size_t I = 0; I < Sums.size(); ++I) {
                Total += Sums[I];
                TotalVAT += Vat[I];
            }
            Put(Data->Set_Total(Total));
            Put(Data->Set_TotalVAT(TotalVAT));
        });
}

HRESULT TTavrinoFprnRO::GetPluData(int32_t PluNo, IConfPLUData** Res) {
    return DataObject(
        Res, CLASS_ConfPLUData, IID_IConfPLUData, "GetPluData fail", [&](auto Create) {
            TPluData Plu{};
            DeviceCheck(FDevice->GetFPR_Plu(PluNo, Plu));
            IConfPLUData* Data = Create();
            Put(Data->Set_PluNo(Plu.PluNo));
            Put(Data->Set_PluGroup(Plu.PluGroup));
            Put(Data->Set_PluName(platform::TWideText(Plu.PluName)));
            Put(Data->Set_AltePrc(Plu.AltePrc));
            Put(Data->Set_AlteName(platform::TWideText(Plu.AlteName)));
            Put(Data->Set_Barcode(platform::TWideText(Plu.Barcode)));
            // An unknown PLU has no letter; its group then reads 0.
            Put(Data->Set_PluTaxGrp(
                Plu.TaxLetter >= 'A' && Plu.TaxLetter <= 'H' ? TaxLetterNumber(Plu.TaxLetter) : 0));
            Put(Data->Set_Price(Plu.Price));
            Put(Data->Set_UnitNm(platform::TWideText(Plu.UnitNm)));
            Put(Data->Set_AlteID(Plu.AlteID));
        });
}

HRESULT TTavrinoFprnRO::GetDepartData(int32_t DepNo, IDepatmentData** Res) {
    return DataObject(
        Res, CLASS_DepatmentData, IID_IDepatmentData, "GetDepartData fail", [&](auto Create) {
            std::string Name, Description;
            char TaxLetter = 0;
            DeviceCheck(FDevice->GetDepartmentName(DepNo, Name, Description, TaxLetter));
            TDepartmentSum Sum{};
            DeviceCheck(FDevice->GetDepartmentInfo(DepNo, Sum));
            // A department reply without a tax letter counts as a malformed answer
            // (errAnswerShape), and no object is created.
            if (TaxLetter == 0) {
                throw ECmdException(errAnswerShape,
                                    TBaseDevice::ErrorText(errAnswerShape, "[TaxGroup]"));
            }
            const int32_t TaxGroup = TaxLetterNumber(TaxLetter);
            IDepatmentData* Data = Create();
            Put(Data->Set_DepNom(DepNo));
            Put(Data->Set_DepName(platform::TWideText(Name)));
            Put(Data->Set_Description(platform::TWideText(Description)));
            Put(Data->Set_TaxGroup(TaxGroup));
            Put(Data->Set_LastSum(Sum.LastSum));
            Put(Data->Set_CountSales(static_cast<int32_t>(Sum.CountSales)));
            // DepExists is 1 only when the reply's flag is 'P'.
            Put(Data->Set_DepExists(Sum.Flag == 'P' ? 1 : 0));
            Put(Data->Set_TotalSum(Sum.TotalSum));
        });
}

HRESULT TTavrinoFprnRO::Get_LastRecieptNo(int32_t* Value) {
    return Getter(Value, "Get_LastRecieptNo fail", [&](std::string&) {
        int32_t ReceiptNo = 0;
        DeviceCheck(FDevice->GetLastReceiptNo(ReceiptNo));
        return ReceiptNo;
    });
}

HRESULT TTavrinoFprnRO::Get_NextInvNom(BSTR* Value) {
    return TextGetter(Value, "Get next invnom fail", [&](std::string&) {
        int64_t Start = 0, End = 0, Current = 0;
        // The number comes from the device's current invoice counter, not from FLastInvoiceNo.
        DeviceCheck(FDevice->GetInvoiceRange(false, Start, End, Current));
        return std::to_string(Current);
    });
}

// The identity read by Init; still framed, so a missing device is reported.
HRESULT TTavrinoFprnRO::Get_FPLineLength(int32_t* Value) {
    return Getter(Value, "Get_FPLineLength fail", [&](std::string&) { return FCharPerLine; });
}

HRESULT TTavrinoFprnRO::Get_FPModel(BSTR* Value) {
    // Before Init, or after a failed Init, the frame fails, the text comes back empty and
    // LastErrorMsg says why.
    return TextGetter(Value, "Get_FPModel fail", [&](std::string&) { return FModel; });
}

HRESULT TTavrinoFprnRO::Get_FPSerial(BSTR* Value) {
    return TextGetter(Value, "Get_FPSerial fail", [&](std::string&) { return FSerial; });
}

HRESULT TTavrinoFprnRO::Get_FPFiscalNo(BSTR* Value) {
    return TextGetter(Value, "Get_FiscalNo fail", [&](std::string&) { return FFiscalNo; });
}

// The driver's own properties touch neither the device nor the error state.
HRESULT TTavrinoFprnRO::Get_LastErrorCode(int32_t* Res) {
    return Slot(Res, [&] { *Res = FLastErrorCode; });
}

HRESULT TTavrinoFprnRO::Get_LastErrorMsg(BSTR* Value) {
    return Slot(Value, [&] { *Value = WideText(FLastErrorMsg); });
}

HRESULT TTavrinoFprnRO::Get_LastInvoiceNo(BSTR* Value) {
    return Slot(Value, [&] { *Value = WideText(FLastInvoiceNo); });
}

HRESULT TTavrinoFprnRO::Get_DriverVersion(BSTR* Value) {
    return Slot(Value, [&] {
        *Value =
            WideText("Lib. version: " + std::to_string(KalvoraMajorVersion) + "." +
                     std::to_string(KalvoraMinorVersion) + ", Dll version:" + GetModuleVersion());
    });
}

HRESULT TTavrinoFprnRO::Get_DriverVendor(BSTR* Value) {
    return Slot(Value, [&] { *Value = WideText(DriverVendorText); });
}
