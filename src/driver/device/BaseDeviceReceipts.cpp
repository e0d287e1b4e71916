// Receipt commands: open, sell, pay, close and inspect receipts, cash in and out, the drawer.

#include <cmath>
#include <string>

#include "BaseDeviceCommands.h"
#include "BaseDeviceUnitRO.h"
#include "ConstUnit.h"

namespace {

constexpr TStatusBitCheck OpenNonFiscalChecks[] = {NoPaper, PrinterFault, NonFiscalNotOpen,
                                                   FiscalOpen, ClockNotSet};
constexpr TStatusBitCheck PrintChecks[] = {NoPaper, PrinterFault};
constexpr TStatusBitCheck OpenFiscalChecks[] = {NoPaper,
                                                PrinterFault,
                                                NonFiscalOpen,
                                                FiscalNotOpen,
                                                FiscalMemoryError,
                                                FiscalMemoryFull,
                                                FiscalMemoryEntryFailed,
                                                FiscalMemoryLocked,
                                                ClockNotSet,
                                                TaxTerminalSilent,
                                                JournalEnd};
constexpr TStatusBitCheck SellItemChecks[] = {NoPaper, PrinterFault, NonFiscalOpen, FiscalNotOpen,
                                              JournalEnd};
constexpr TStatusBitCheck SellOtherChecks[] = {NoPaper, NonFiscalOpen, FiscalNotOpen, JournalEnd,
                                               PrinterFault};
constexpr TStatusBitCheck FiscalTextChecks[] = {NoPaper, PrinterFault, NonFiscalOpen,
                                                FiscalNotOpen};
constexpr TStatusBitCheck PaymentChecks[] = {NoPaper, PrinterFault, NonFiscalOpen};
constexpr TStatusBitCheck ClientDataChecks[] = {NoPaper, FiscalNotOpen, NonFiscalOpen};
constexpr TStatusBitCheck CashInOutChecks[] = {NonFiscalOpen, FiscalOpen, NoPaper};
constexpr TStatusBitCheck ReceiptCopyChecks[] = {NoPaper, FiscalOpen, NonFiscalOpen};

constexpr TCommandRule OpenNonFiscalRule{OpenNonFiscalChecks};
constexpr TCommandRule PrintRule{PrintChecks};
constexpr TCommandRule OpenFiscalRule{OpenFiscalChecks};
constexpr TCommandRule SellItemRule{SellItemChecks};
constexpr TCommandRule SellOtherRule{SellOtherChecks};
constexpr TCommandRule FiscalTextRule{FiscalTextChecks};
constexpr TCommandRule PaymentRule{PaymentChecks};
constexpr TCommandRule ClientDataRule{ClientDataChecks};
// Quiet, and its bit checks run after the general check.
constexpr TCommandRule CashInOutRule{CashInOutChecks, TGeneralCheck::Full, false, true};
constexpr TCommandRule ReceiptCopyRule{ReceiptCopyChecks};

// Payment letters the printer's payment command accepts.
constexpr char PayModesRO[] = "CDIJKLNP";
// Used by TBaseDevice::Payment; TBaseDeviceRO::Payment uses the shorter set above.
constexpr char PayModesBase[] = "CDIJKLMNOPQ";

// EIK sent in the client block that FPR_CancelAllRec prints to close an invoice.
constexpr char EIKOfUnknownClient[] = "111111110";

std::string Amount2(double Value) {
    // Two decimals, so 12.5 gives "12.50".
    return FormatFloat("0.00", Value);
}

// [Text1] [LF Text2]: one or two printed lines before the TAB of a sale or payment.
std::string TwoLineText(const std::string& Text1, const std::string& Text2) {
    std::string Text = OneLineField(Text1);
    // Without Text2 only one line is sent: "Milk" and "1L" give "Milk" LF "1L", while "Milk" alone
    // gives "Milk".
    if (!Text2.empty()) {
        Text += '\n' + OneLineField(Text2);
    }
    return Text;
}

// Price ["*" quantity] ["," percent] of a sale line.
std::string SaleTail(double Price, double Qty, double Percent) {
    // Price 2.5, quantity 3 and percent -10 give "2.50*3.000,-10.00". Quantity 1 and percent 0
    // leave their parts out.
    std::string Tail = Amount2(Price);
    if (Qty != 1) {
        Tail += '*' + FormatFloat("0.000", Qty);
    }
    if (Percent != 0) {
        Tail += ',' + Amount2(Percent);
    }
    return Tail;
}

// The answers of the commands that open or close a receipt: the receipt counters.
void ReadAllReceiptNo(TAnswer& Answer, int32_t& AllReceiptNo) {
    // An answer with no fields raises 200, and an unreadable counter raises 201.
    Answer.RequireFields(1);
    AllReceiptNo = Answer.Int("[AllReceipt]");
}

void ReadReceiptNumbers(TAnswer& Answer, int32_t& AllReceiptNo, int32_t& FiscReceiptNo) {
    Answer.RequireFields(2);
    AllReceiptNo = Answer.Int("[AllReceipt]");
    FiscReceiptNo = Answer.Int("[FiscReceipt]");
}

// One field of the client block: its text and the width the printer takes.
struct TClientField {
    // Read through Client.*Field. Width caps the text after TAB and LF have become blanks.
    std::string TClientData::*Field;  // nullptr: an empty field
    size_t Width;
};

constexpr TClientField ClientFieldsRO[] = {{&TClientData::CustEIK, 14},
                                           {&TClientData::SellerName, 26},
                                           {&TClientData::CustReciever, 26},
                                           {&TClientData::CustName, 26}};
// The empty second slot still gets its TAB, so it goes out as two TABs in a row. Spare1 comes
// last.
constexpr TClientField ClientFieldsBase[] = {{&TClientData::CustEIK, 14},
                                             {nullptr, 0},
                                             {&TClientData::CustReciever, 26},
                                             {&TClientData::CustName, 26},
                                             {&TClientData::Spare1, 14}};

// The client block: the fields in their order, TAB between them, then TAB and the address
// ("town LF street") when there is one.
std::string ClientDataText(const TClientData& Client, std::span<const TClientField> Fields) {
    std::string Text;
    // TAB goes only between fields, never before the first.
    for (size_t i = 0; i < Fields.size(); ++i) {
        if (i > 0) {
            Text += '\t';
        }
        if (Fields[i].Field != nullptr) {
            Text += OneLineField(Client.*Fields[i].Field).substr(0, Fields[i].Width);
        }
    }
    // The address can be the town alone, the street alone, or both as town LF street. With
    // neither, no trailing TAB is added.
    std::string Address = Trim(OneLineField(Client.CustTown));
    if (!Client.CustAddress.empty()) {
        const std::string Street = Trim(OneLineField(Client.CustAddress));
        Address = Address.empty() ? Street : Address + "\n" + Street;
    }
    if (!Address.empty()) {
        Text += "\t" + Address;
    }
    return Text;
}

}  // namespace

bool TBaseDevice::OpenNonFiscalReceipt(int32_t& AllReceiptNo, int32_t& FiscReceiptNo) {
    // Set to 0 here, because this answer carries only the all-receipts counter.
    FiscReceiptNo = 0;
    return Recording(
        [&] {
            return Execute(cmdOpenNonFiscalReceipt, "", OpenNonFiscalRule, [&](TAnswer& Answer) {
                // An empty answer raises errNonFiscalOpen instead of the 200 that RequireFields
                // would give.
                if (Answer.Text().empty()) {
                    throw ECmdException(errNonFiscalOpen, "[2/5]");
                }
                ReadAllReceiptNo(Answer, AllReceiptNo);
            });
        },
        [this] { FReceiptWire.NewReceipt(); });
}

bool TBaseDevice::CloseNonFiscalReceipt(int32_t& AllReceiptNo) {
    return Execute(cmdCloseNonFiscalReceipt, "", PrintRule,
                   [&](TAnswer& Answer) { ReadAllReceiptNo(Answer, AllReceiptNo); });
}

bool TBaseDevice::PrintNonFiscalText(const std::string& Text) {
    return Execute(cmdPrintNonFiscalText, Text, PrintRule);
}

bool TBaseDevice::OpenFiscalReceipt(uint16_t OperNo, const std::string& OperPwd, int32_t TillNo,
                                    bool Invoice, int32_t& AllReceiptNo, int32_t& FiscReceiptNo) {
    int32_t Password = 0;
    // The password must read as a number when given, but it is sent as typed, so "0001" stays
    // "0001".
    if (!OperPwd.empty() && !TryReadInt(OperPwd, Password)) {
        return Refuse("[OperPwd]");
    }
    // Operator 1, password "0000", till 1 and an invoice give "1,0000,1,I".
    std::string Payload = std::to_string(OperNo) + "," + OperPwd + "," + std::to_string(TillNo);
    if (Invoice) {
        Payload += ",I";
    }
    return Recording(
        [&] {
            return Execute(cmdOpenFiscalReceipt, Payload, OpenFiscalRule, [&](TAnswer& Answer) {
                if (Answer.Text().empty()) {
                    throw ECmdException(errFiscalOpen, "[2/3]");
                }
                ReadReceiptNumbers(Answer, AllReceiptNo, FiscReceiptNo);
            });
        },
        [this] { FReceiptWire.NewReceipt(); });
}

bool TBaseDeviceRO::SellItem(const std::string& Text1, const std::string& Text2, char TaxLetter,
                             double Price, double Qty, double Percent) {
    // Letters outside A to H are refused before anything is sent.
    if (TaxLetter < 'A' || TaxLetter > 'H') {
        return Refuse("[VatGrp]");
    }
    // The letter is followed directly by the price, as in "Milk" TAB "A2.50*3.000".
    return Execute(cmdSellItem,
                   TwoLineText(Text1, Text2) + "\t" + TaxLetter + SaleTail(Price, Qty, Percent),
                   SellItemRule);
}

bool TBaseDeviceRO::SellByDepartment(const std::string& Text1, const std::string& Text2,
                                     uint8_t DepartNo, double Price, double Qty, double Percent) {
    // Quantity 0, department 0 and percents beyond plus or minus 99 are refused; the price is not
    // checked.
    if (Qty == 0) {
        return Refuse("[Qtty]");
    }
    if (DepartNo == 0) {
        return Refuse("[DepartNo]");
    }
    if (Percent < -99 || Percent > 99) {
        return Refuse("[Perc]");
    }
    // The department goes between two TABs, as in "Milk" TAB "2" TAB "2.50".
    return Execute(cmdSellItem,
                   TwoLineText(Text1, Text2) + "\t" + std::to_string(DepartNo) + "\t" +
                       SaleTail(Price, Qty, Percent),
                   SellOtherRule);
}

bool TBaseDevice::SellProgrammedItem(bool DPrefix, int32_t PluNo, int32_t DepartNo, double Qty,
                                     double Percent, bool IsAmount) {
    // The range applies only to a percent; an amount discount has no limit here.
    if (!IsAmount && (Percent < -99.99 || Percent > 99.99)) {
        return Refuse("[Perc]");
    }
    std::string Payload = DPrefix ? "D" : "";
    Payload += std::to_string(PluNo);
    // With DepartNo 0 or less no TABs are sent, so PLU 12 with quantity 2 gives "12*2.000". With
    // the prefix and department 3 it gives "D12" TAB "3" TAB "*2.000".
    if (DepartNo > 0) {
        Payload += "\t" + std::to_string(DepartNo) + "\t";
    }
    if (Qty != 1) {
        Payload += "*" + FormatFloat("0.000", Qty);
    }
    if (Percent != 0) {
        // ';' marks an amount and ',' a percent, so an amount of 1.5 adds ";1.50".
        Payload += (IsAmount ? ';' : ',') + Amount2(Percent);
    }
    return Execute(cmdSellProgrammedItem, Payload, SellOtherRule);
}

bool TBaseDevice::Subtotal(bool Print, bool IsAmount, bool WithSums, double Value, double& SubTotal,
                           TTaxSums& TaxSums) {
    SubTotal = 0;
    TaxSums = {};
    // Two flag digits: printing with sums sends "11", and neither sends "00".
    std::string Payload = std::string(Print ? "1" : "0") + (WithSums ? "1" : "0");
    if (Value != 0) {
        Payload += (IsAmount ? ';' : ',') + Amount2(Value);
    }
    TAnswerDecoder Decode;
    // Without sums no decoder is set, so only the status is checked.
    if (WithSums) {
        Decode = [&](TAnswer& Answer) {
            Answer.RequireFields(8);
            SubTotal = Answer.Amount("[SubTotal]");
            // Reading stops at the end of the answer, and the remaining sums keep their 0.
            for (size_t i = 0; i < TaxSums.size() && Answer.HasMore(); ++i) {
                TaxSums[i] = Answer.Amount("[VatGRP" + std::to_string(i + 1) + "]");
            }
        };
    }
    return Execute(cmdSubtotal, Payload, FiscalTextRule, Decode);
}

bool TBaseDevice::SendPayment(const char* PayModes, const std::string& Text1,
                              const std::string& Text2, char PayMode, double Amount,
                              char& AnswerCode, double& AnswerAmount) {
    AnswerAmount = 0;
    // The letter must be in PayModes, and which set applies depends on the Payment that calls.
    if (std::string(PayModes).find(PayMode) == std::string::npos) {
        return Refuse("[PaidMode]");
    }
    // Non-negative amounts get a "+": 10 in mode 'P' sends "P+10.00", while -5 sends "P-5.00".
    const std::string Payload =
        TwoLineText(Text1, Text2) + "\t" + PayMode + (Amount >= 0 ? "+" : "") + Amount2(Amount);
    return Execute(cmdPayment, Payload, PaymentRule, [&](TAnswer& Answer) {
        std::string& Rest = Answer.Rest();
        if (Rest.empty()) {
            throw ECmdException(errAnswerShape, "");
        }
        // AnswerCode is set before any failure below, so a caller still sees the refusing code.
        AnswerCode = Rest[0];
        // Drops the code and the character after it, leaving the amount field at the front.
        Rest.erase(0, 2);
        if (AnswerCode == 'E' || AnswerCode == 'F' || AnswerCode == 'I') {
            throw ECmdException(errPayment, std::string("[") + AnswerCode + "]");
        }
        if (Answer.HasMore()) {
            // Converts hundredths to units.
            AnswerAmount = Answer.Amount("[Amount2]");
        }
    });
}

bool TBaseDevice::Payment(const std::string& Text1, const std::string& Text2, char PayMode,
                          double Amount, char& AnswerCode, double& AnswerAmount) {
    return SendPayment(PayModesBase, Text1, Text2, PayMode, Amount, AnswerCode, AnswerAmount);
}

bool TBaseDeviceRO::Payment(const std::string& Text1, const std::string& Text2, char PayMode,
                            double Amount, char& AnswerCode, double& AnswerAmount) {
    return SendPayment(PayModesRO, Text1, Text2, PayMode, Amount, AnswerCode, AnswerAmount);
}

bool TBaseDevice::PrintFiscalText(const std::string& Text) {
    return Execute(cmdPrintFiscalText, Text, FiscalTextRule);
}

bool TBaseDevice::CloseFiscalReceipt(int32_t& AllReceiptNo, int32_t& FiscReceiptNo) {
    // Closing uses the payment bit checks.
    return Execute(cmdCloseFiscalReceipt, "", PaymentRule, [&](TAnswer& Answer) {
        ReadReceiptNumbers(Answer, AllReceiptNo, FiscReceiptNo);
    });
}

bool TBaseDevice::SendClientData(const TClientData& Client, bool RO) {
    // A blank EIK is refused before the block is built.
    if (Trim(Client.CustEIK).empty()) {
        return Refuse("EIK");
    }
    const std::span<const TClientField> Fields =
        RO ? std::span<const TClientField>(ClientFieldsRO) : ClientFieldsBase;
    return Execute(cmdPrintClientData, ClientDataText(Client, Fields), ClientDataRule);
}

bool TBaseDevice::PrintClientData(TClientData Client) {
    return SendClientData(Client, false);
}

bool TBaseDeviceRO::PrintClientData(TClientData Client) {
    // Recording gets the exchange with the RO field table and a step that sets OwnClientBlock in
    // FReceiptWire.
    return Recording([&] { return SendClientData(Client, true); },
                     [this] { FReceiptWire.OwnClientBlock = true; });
}

bool TBaseDevice::CancelFiscalReceipt() {
    return Execute(cmdCancelFiscalReceipt, "", PrintRule);
}

bool TBaseDevice::GetReceiptState(bool TFlag, bool& IsOpen, int32_t& ItemsCount, double& Amount,
                                  double& Tender) {
    return Execute(cmdGetReceiptState, TFlag ? "T" : "", FullCheck, [&](TAnswer& Answer) {
        Answer.RequireFields(3);
        // Only 1 gives true; any other number counts as closed.
        IsOpen = Answer.Int("[Open]") == 1;
        ItemsCount = Answer.Int("[ItemsCount]");
        Amount = Answer.Amount("[Amount]");
        // Tender is optional and is 0 when the answer ends after Amount.
        Tender = Answer.HasMore() ? Answer.Amount("[Tender]") : 0;
    });
}

bool TBaseDevice::OpenCashDrawer(uint16_t Value) {
    return Execute(cmdOpenCashDrawer, std::to_string(Value), FullCheck);
}

bool TBaseDevice::CashInOut(double Amount) {
    // A negative amount is cash out, so -50 sends "-50.00".
    return Execute(cmdCashInOut, Amount2(Amount), CashInOutRule, [&](TAnswer& Answer) {
        Answer.RequireFields(4);
        // Only "F" in this field raises below.
        const std::string Code = Answer.Next();
        // The cash figures are compared and shown as the printer sends them.
        const double CashSum = Answer.Number("[CashSum]");
        // Both are read only so that an unreadable figure raises 201. This happens before the code
        // is looked at.
        Answer.Number("[ServIn]");
        Answer.Number("[ServOut]");
        if (Code == "F") {
            // Cash out of 50 against a cash sum of 30 raises errLackOfFunds with "30.00". Any
            // other refusal raises errDenied.
            if (Amount < 0 && std::fabs(Amount) > CashSum) {
                throw ECmdException(errLackOfFunds, Amount2(CashSum));
            }
            throw ECmdException(errDenied, "");
        }
    });
}

bool TBaseDevice::PrintBarcode(uint32_t BarcodeType, const std::string& Data, bool ShowText) {
    // Only types 1 to 6 are sent. ShowText puts ',' before the data, otherwise ';', so type 3
    // shown gives "3,12345".
    if (BarcodeType < 1 || BarcodeType > 6) {
        return Refuse("[BarcodeType]");
    }
    return Execute(cmdPrintBarcode, std::to_string(BarcodeType) + (ShowText ? "," : ";") + Data,
                   PrintRule);
}

bool TBaseDevice::SetOperatorName(uint16_t OperNo, const std::string& OperPwd,
                                  const std::string& OpName) {
    // The name is trimmed and a blank one refused; the password is sent as given.
    const std::string Name = Trim(OpName);
    if (Name.empty()) {
        return Refuse("[OpName]");
    }
    return Execute(cmdSetOperatorName, std::to_string(OperNo) + "," + OperPwd + "," + Name,
                   FullCheckQuiet);
}

bool TBaseDevice::GetReceiptInfo(bool& CanVoid, TTaxSums& TaxSums, bool& Invoice,
                                 int64_t& NextInvNo) {
    return Execute(cmdGetReceiptInfo, "", FullCheck, [&](TAnswer& Answer) {
        // Fewer than 11 comma fields raise 200.
        Answer.RequireFields(11);
        // Only "1" counts as true, here and for Invoice.
        CanVoid = Answer.Next() == "1";
        for (size_t i = 0; i < TaxSums.size(); ++i) {
            TaxSums[i] = Answer.Amount("[Tax" + std::to_string(i + 1) + "]");
        }
        Invoice = Answer.Next() == "1";
        NextInvNo = Answer.Int64("[NextInvNo]");
    });
}

bool TBaseDevice::GetReceiptTaxTotal(bool& CanVoid, double& Total, bool& Invoice) {
    Total = 0;
    // Only CanVoid, Invoice and the total of the tax sums are kept; NextInvNo is dropped.
    TTaxSums TaxSums{};
    int64_t NextInvNo = 0;
    if (!GetReceiptInfo(CanVoid, TaxSums, Invoice, NextInvNo)) {
        return false;
    }
    for (double Sum : TaxSums) {
        Total += Sum;
    }
    return true;
}

bool TBaseDevice::PrintReceiptCopy() {
    return Execute(cmdPrintReceiptCopy, "1", ReceiptCopyRule);
}

bool TBaseDevice::GetLastReceiptNo(int32_t& ReceiptNo) {
    ReceiptNo = 0;
    return Execute(cmdGetLastReceiptNo, "", BasicCheck, [&](TAnswer& Answer) {
        // The whole answer is read as one number.
        if (!TryReadInt(Answer.Text(), ReceiptNo)) {
            throw ECmdException(errInvalidInput, "");
        }
    });
}

bool TBaseDevice::CancelOpenReceipt() {
    TDataBuffer Status;
    // A failure here stops before anything is changed.
    if (!GetStatus(true, Status)) {
        return false;
    }
    if (IsFlagSet(Status, FiscalOpen)) {
        // The cancel's own result is not used; the fresh status below decides.
        CancelFiscalReceipt();
        // Without a fresh status nobody knows whether the receipt is still open.
        if (!GetStatus(true, Status)) {
            return false;
        }
        if (!IsFlagSet(Status, FiscalOpen)) {
            return true;
        }
        int32_t AllReceiptNo = 0;
        int32_t FiscReceiptNo = 0;
        // The close runs first, and FPR_CancelAllRec runs only when the close fails.
        return CloseFiscalReceipt(AllReceiptNo, FiscReceiptNo) || FPR_CancelAllRec();
    }
    // A fiscal receipt takes precedence; an open non-fiscal one is simply closed.
    if (IsFlagSet(Status, NonFiscalOpen)) {
        int32_t AllReceiptNo = 0;
        return CloseNonFiscalReceipt(AllReceiptNo);
    }
    return true;
}

bool TBaseDevice::FPR_CancelAllRec() {
    auto Failed = [this] {
        // Keeps the failing step's message and puts this marker in front of it.
        FLastErrorMsg = "[FPR_CancelAllRecFailed]" + FLastErrorMsg;
        return false;
    };
    // Cleared on every call, so only a payment made below leaves a rest.
    FReceiptWire.CashRest = 0;
    bool IsOpen = false;
    int32_t ItemsCount = 0;
    double Amount = 0;
    double Tender = 0;
    if (!GetReceiptState(true, IsOpen, ItemsCount, Amount, Tender)) {
        return Failed();
    }
    if (!IsOpen) {
        return true;
    }
    int32_t AllReceiptNo = 0;
    int32_t FiscReceiptNo = 0;
    const double Difference = Amount - Tender;
    // Paid means within half a hundredth: amount 10.00 and tender 9.996 leave 0.004, which counts
    // as paid.
    const bool Paid = std::fabs(Difference) <= 0.005;
    if (Paid && CloseFiscalReceipt(AllReceiptNo, FiscReceiptNo)) {
        return true;
    }
    // Some printers close an invoice only once its client block is printed: a paid one whose
    // close was refused gets the block an unpaid one gets. Any other keeps the close's refusal.
    const int32_t ClosingCode = FLastErrorCode;
    const std::string ClosingMsg = FLastErrorMsg;
    bool CanVoid = false;
    bool Invoice = false;
    double Total = 0;
    if (!GetReceiptTaxTotal(CanVoid, Total, Invoice)) {
        return Failed();
    }
    // A paid receipt that is not an invoice gets no further steps, and the close error saved above
    // is restored.
    if (Paid && !Invoice) {
        FLastErrorCode = ClosingCode;
        FLastErrorMsg = ClosingMsg;
        return false;
    }
    // Voiding is tried only for an unpaid receipt that can be voided. If the void fails, payment
    // and closing follow.
    if (!Paid && CanVoid && CancelFiscalReceipt()) {
        return true;
    }
    // What the payment and the client block answer does not matter: the close below decides.
    char AnswerCode = 0;
    double AnswerAmount = 0;
    if (!Paid) {
        Recording(
            [&] { return TBaseDevice::Payment("", "", 'P', Difference, AnswerCode, AnswerAmount); },
            [&] {
                // The rest is kept in hundredths, rounded, so 3.456 gives 346.
                FReceiptWire.CashRest = std::llround(Difference * 100);
                SettleLog("FPR_CancelAllRec. The rest of " + FormatFloat("0.00", Difference) +
                          " paid in cash to close the receipt");
            });
    }
    if (Invoice) {
        TClientData Client;
        Client.CustEIK = EIKOfUnknownClient;
        // The qualified call selects TBaseDevice::PrintClientData, so the base field table is used
        // and OwnClientBlock is not set by it.
        Recording([&] { return TBaseDevice::PrintClientData(Client); },
                  [this] {
                      FReceiptWire.UnknownClientBlock = true;
                      SettleLog("FPR_CancelAllRec. The client block of an unknown client (EIK " +
                                std::string(EIKOfUnknownClient) + ") printed to close the invoice");
                  });
    }
    // Whatever happened before, this close decides the result.
    if (!CloseFiscalReceipt(AllReceiptNo, FiscReceiptNo)) {
        return Failed();
    }
    return true;
}
