/*
 * Turns each parsed command object into one driver call, run through C.Run inside WithContext, so
 * a failure carries the command's raw line ahead of the driver's message. Payments pass through
 * the settings' pay type map, where type 1 is never changed. PrintPayment, PayTheRest and
 * CloseReceipt are the steps that finish a receipt. CheckCanPrint guards reports and copies by
 * reading the printer's status before they are sent.
 */
#include "FPAxUnit_Executors.h"

#include "ConstUnit_Program.h"
#include "FPAxUnit_Wide.h"
#include "SettingsUnit.h"

namespace {

// The printer's state as the driver classes it: a fault, an open cover or no paper.
constexpr int32_t kPrinterCannotPrint = 1;

// The pair of the settings' map that changes PayType: the first one from it, when it names a type
// to change to.
const TPayTypePair* RemapPairOf(const TSettings& Settings, int32_t PayType) {
    // Only the first pair naming PayType counts: one whose ToType is 0 or below ends the search
    // with no change, even when a later pair for the same type names a valid target.
    for (const TPayTypePair& pair : Settings.PayTypeMap) {
        if (pair.FromType == PayType) {
            return pair.ToType > 0 ? &pair : nullptr;
        }
    }
    return nullptr;
}

}  // namespace

// The driver call depends on the settings and on the line. SellByDepartNo always sends the text
// PLU with its department. Otherwise a numeric PLU with a positive price goes as a programmed
// item, and any other line goes as a free text item.
void TReceiptCommands::PrintPlu(const TPluObj& Plu) {
    WithContext("PrintPlu: " + Plu.RawLine + " fail ", [&] {
        // A PluNo that is not a whole number gives 0. So "A12" goes through AddPlu, while "12"
        // with price 3.50 goes through AddProgPLU.
        const int32_t number = StrToIntDef(Plu.PluNo, 0);
        if (C.Config().SellByDepartNo) {
            C.Run([&](int32_t* res) {
                return C.Driver()->AddDepartPLU(TWideText(Plu.PluNo), TWideText(Plu.PluName),
                                                Plu.DepartNo, Plu.Price, Plu.Quantity, Plu.VatGroup,
                                                Plu.PercDisc, res);
            });
        } else if (number > 0 && Plu.Price > 0) {
            // A department of 0 or below becomes 1: DepartNo 0 sends department 1.
            const int32_t depart = Plu.DepartNo <= 0 ? 1 : Plu.DepartNo;
            C.Run([&](int32_t* res) {
                return C.Driver()->AddProgPLU(number, depart, Plu.Price, Plu.Quantity, Plu.VatGroup,
                                              Plu.PercDisc, res);
            });
        } else {
            C.Run([&](int32_t* res) {
                return C.Driver()->AddPlu(TWideText(Plu.PluNo), TWideText(Plu.PluName), Plu.Price,
                                          Plu.Quantity, Plu.VatGroup, Plu.PercDisc, res);
            });
        }
    });
}

void TReceiptCommands::PrintDiscount(const TDiscountObject& Discount) {
    WithContext("Print discount: " + Discount.RawLine + " fail ", [&] {
        C.CheckInitialized();
        C.Run([&](int32_t* res) {
            return C.Driver()->AddDiscount(Discount.DiscType, Discount.DiscValue, res);
        });
    });
}

void TReceiptCommands::PrintLine(const TLineObject& Line) {
    WithContext("Print line: " + Line.RawLine + " fail ", [&] {
        C.CheckInitialized();
        C.Run([&](int32_t* res) {
            return C.Driver()->AddLine(TWideText(Line.LineText), TWideText(""), 0, res);
        });
    });
}

void TReceiptCommands::PrintCopyBon(const TCopyBon& Copy) {
    WithContext("Copy bon:" + Copy.RawLine + " fail ", [&] {
        C.CheckInitialized();
        C.Run([&](int32_t* res) { return C.Driver()->CopyLastReciept(res); });
    });
}

void TReceiptCommands::PrintInOutAmount(const TInOutAmount& InOut) {
    WithContext("In/out amount:" + InOut.RawLine + " fail ", [&] {
        C.CheckInitialized();
        C.Run([&](int32_t* res) { return C.Driver()->InOutAmnt(InOut.Amount, 1, res); });
    });
}

void TReceiptCommands::CheckReportCanRun(const TReportObject& Report) {
    CheckCanPrint("Print report:" + Report.RawLine + " fail");
}

void TReceiptCommands::CheckCopyCanRun(const TCopyBon& Copy) {
    CheckCanPrint("Copy bon:" + Copy.RawLine + " fail");
}

void TReceiptCommands::CheckCanPrint(const std::string& Context) {
    WithContext(Context, [&] {
        C.CheckInitialized();
        // Some printers answer a report or a copy as done without printing it while they report
        // a fault, an open cover or no paper, and nothing tells afterwards: it is not sent.
        int32_t status = 0;
        C.Run([&](int32_t* res) { return C.Driver()->GetFPStatus(&status, res); });
        // Any other status value lets the command go on. The status is itself read through Run, so
        // a refused status call also aborts.
        if (status == kPrinterCannotPrint) {
            // The leading space keeps this text apart from the context, which WithContext puts
            // before it.
            throw EAbort(" The printer reports a fault, an open cover or no paper.");
        }
    });
}

void TReceiptCommands::PrintReport(const TReportObject& Report) {
    WithContext("Print report:" + Report.RawLine + " fail", [&] {
        C.CheckInitialized();
        ITavrinoFprnRO* driver = C.Driver();
        C.Run([&](int32_t* res) {
            switch (Report.ReportType) {
                case ReportKind::X:
                    return driver->RunXReport(res);
                case ReportKind::Z:
                    return driver->RunZReport(res);
                case ReportKind::Depart:
                    return driver->RunDepartReport(Report.Detailed, res);
                // Any report type other than X, Z or Depart runs RunFMDateReport with the report's
                // start and end dates.
                default:
                    return driver->RunFMDateReport(Report.StartDate, Report.EndDate,
                                                   Report.Detailed, res);
            }
        });
    });
}

void TReceiptCommands::GetStatus(const TStatusObject& Status) {
    WithContext("Get status:" + Status.RawLine + " fail", [&] {
        C.CheckInitialized();
        // FiscalNo is cleared first, so a value from an earlier read does not remain. Serial and
        // PrinterClock are then refreshed, and each read is followed by a check of the driver's
        // last error.
        C.PrnInfo().FiscalNo.clear();
        C.CheckLastError();
        C.PrnInfo().Serial = C.ReadText(&ITavrinoFprnRO::Get_FPSerial);
        platform::DATE clock = 0;
        C.CheckHResult(C.Driver()->Get_FPDateTime(&clock));
        C.PrnInfo().PrinterClock = clock;
        C.CheckLastError();
    });
}

double TReceiptCommands::PayTheRest(double Rest) {
    // A rest of zero, a negative rest (an overpaid receipt) or one within rounding noise sends
    // nothing and reports 0 paid.
    if (Rest <= 1E-12) {
        return 0;
    }
    // The rest is paid as type 1 with an empty name and course 1.0, the type that PrintPayment
    // never remaps.
    C.Run([&](int32_t* res) { return C.Driver()->AddPayment(1, TWideText(""), Rest, 1.0, res); });
    C.DoMessage("Amount autopaid : " + FormatFloat("0.00", Rest));
    return Rest;
}

void TReceiptCommands::CloseReceipt() {
    WithContext("Close reciept: ",
                [&] { C.Run([&](int32_t* res) { return C.Driver()->EndBon(res); }); });
}

double TReceiptCommands::PrintPayment(const TPaymentObject& Payment) {
    double sum = 0;
    WithContext("Add payment: Pay" + std::to_string(Payment.PayType) + " = " +
                    FormatFloat("0.00", Payment.Amount) + " fail ",
                [&] {
                    // An Amount of 0 pays whatever the receipt still owes: with a total of 12.00
                    // and 5.00 already paid, 7.00 is sent and returned. The return value is the
                    // amount sent, not the line's own amount.
                    sum = Payment.Amount == 0 ? C.ReceiptRest() : Payment.Amount;
                    const TPaymentObject sent =
                        Payment.PayType != 1 ? RemapPayType(Payment) : Payment;
                    C.Run([&](int32_t* res) {
                        return C.Driver()->AddPayment(sent.PayType, TWideText(sent.PayName), sum,
                                                      sent.PayCourse, res);
                    });
                });
    // This line is reached only when the call succeeded, since WithContext throws otherwise.
    return sum;
}

// Applies the same rule as PrintPayment, without logging, so a caller gets the type the printer is
// actually sent.
int32_t SentPayType(const TSettings& Settings, const TPaymentObject& Payment) {
    const TPayTypePair* pair =
        Payment.PayType == 1 ? nullptr : RemapPairOf(Settings, Payment.PayType);
    return pair != nullptr ? pair->ToType : Payment.PayType;
}

TPaymentObject TReceiptCommands::RemapPayType(const TPaymentObject& Payment) {
    // The file's own line stays as it was written: it is paid again, and matched against the
    // day's payment totals, by the type it names.
    TPaymentObject sent = Payment;
    if (const TPayTypePair* pair = RemapPairOf(C.Config(), Payment.PayType)) {
        sent.PayType = pair->ToType;
        // The line's name is dropped along with its type, so the name written for the file's type
        // is not sent with a different type.
        sent.PayName.clear();
        C.DoMessage("[PrintPayment]Pay Type is changed. Used defined in ini file.");
    }
    return sent;
}
