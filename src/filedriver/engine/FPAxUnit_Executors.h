#pragma once

#include <cstdint>

#include "FPAxUnit_Driver.h"
#include "FPAxUnit_Parser.h"

// The executors of the command objects that print or read, each under its own context text,
// and the steps that pay and close a receipt.
class TReceiptCommands {
public:
    explicit TReceiptCommands(TDriverCalls& Calls) : C(Calls) {}

    void PrintPlu(const TPluObj& Plu);
    void PrintDiscount(const TDiscountObject& Discount);
    void PrintLine(const TLineObject& Line);
    // Returns the amount sent.
    double PrintPayment(const TPaymentObject& Payment);
    void PrintCopyBon(const TCopyBon& Copy);
    void PrintInOutAmount(const TInOutAmount& InOut);
    // A report or a copy is not sent while the printer reports a fault, an open cover or no
    // paper.
    void CheckReportCanRun(const TReportObject& Report);
    void CheckCopyCanRun(const TCopyBon& Copy);
    void PrintReport(const TReportObject& Report);
    void GetStatus(const TStatusObject& Status);
    // Pays Rest in cash, when there is any; returns what it paid.
    double PayTheRest(double Rest);
    void CloseReceipt();

private:
    // A copy of Payment with the type the settings' map puts in place of its own.
    TPaymentObject RemapPayType(const TPaymentObject& Payment);
    void CheckCanPrint(const std::string& Context);

    TDriverCalls& C;
};

// The payment type Payment is sent with, once the settings' map is applied.
int32_t SentPayType(const TSettings& Settings, const TPaymentObject& Payment);
