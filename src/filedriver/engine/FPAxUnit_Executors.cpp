// The executors of the command objects that print or read, each under its own context text.
#include "ConstUnit_Program.h"
#include "FPAxUnit.h"
#include "FPAxUnit_Parser.h"
#include "FPAxUnit_Wide.h"
#include "SettingsUnit.h"

namespace {

// The printer's state as the driver classes it: a fault, an open cover or no paper.
constexpr int32_t kPrinterCannotPrint = 1;

}  // namespace

void TFPPrinter::PrintPlu(const TPluObj& Plu) {
    WithContext("PrintPlu: " + Plu.RawLine + " fail ", [&] {
        const int32_t number = StrToIntDef(Plu.PluNo, 0);
        if (Config().SellByDepartNo) {
            Run([&](int32_t* res) {
                return Driver()->AddDepartPLU(TWideText(Plu.PluNo), TWideText(Plu.PluName),
                                              Plu.DepartNo, Plu.Price, Plu.Quantity, Plu.VatGroup,
                                              Plu.PercDisc, res);
            });
        } else if (number > 0 && Plu.Price > 0) {
            const int32_t depart = Plu.DepartNo <= 0 ? 1 : Plu.DepartNo;
            Run([&](int32_t* res) {
                return Driver()->AddProgPLU(number, depart, Plu.Price, Plu.Quantity, Plu.VatGroup,
                                            Plu.PercDisc, res);
            });
        } else {
            Run([&](int32_t* res) {
                return Driver()->AddPlu(TWideText(Plu.PluNo), TWideText(Plu.PluName), Plu.Price,
                                        Plu.Quantity, Plu.VatGroup, Plu.PercDisc, res);
            });
        }
    });
}

void TFPPrinter::PrintDiscount(const TDiscountObject& Discount) {
    WithContext("Print discount: " + Discount.RawLine + " fail ", [&] {
        CheckInitialized();
        Run([&](int32_t* res) {
            return Driver()->AddDiscount(Discount.DiscType, Discount.DiscValue, res);
        });
    });
}

void TFPPrinter::PrintLine(const TLineObject& Line) {
    WithContext("Print line: " + Line.RawLine + " fail ", [&] {
        CheckInitialized();
        Run([&](int32_t* res) {
            return Driver()->AddLine(TWideText(Line.LineText), TWideText(""), 0, res);
        });
    });
}

void TFPPrinter::PrintCopyBon(const TCopyBon& Copy) {
    WithContext("Copy bon:" + Copy.RawLine + " fail ", [&] {
        CheckInitialized();
        Run([&](int32_t* res) { return Driver()->CopyLastReciept(res); });
    });
}

void TFPPrinter::PrintInOutAmount(const TInOutAmount& InOut) {
    WithContext("In/out amount:" + InOut.RawLine + " fail ", [&] {
        CheckInitialized();
        Run([&](int32_t* res) { return Driver()->InOutAmnt(InOut.Amount, 1, res); });
    });
}

void TFPPrinter::CheckReportCanRun(const TReportObject& Report) {
    WithContext("Print report:" + Report.RawLine + " fail", [&] {
        CheckInitialized();
        // Some printers answer a report as done without printing it while they report a fault,
        // an open cover or no paper, and nothing tells afterwards: such a report is not sent.
        int32_t status = 0;
        Run([&](int32_t* res) { return Driver()->GetFPStatus(&status, res); });
        if (status == kPrinterCannotPrint) {
            throw EAbort(" The printer reports a fault, an open cover or no paper.");
        }
    });
}

void TFPPrinter::PrintReport(const TReportObject& Report) {
    WithContext("Print report:" + Report.RawLine + " fail", [&] {
        CheckInitialized();
        ITavrinoFprnRO* driver = Driver();
        Run([&](int32_t* res) {
            switch (Report.ReportType) {
                case ReportKind::X:
                    return driver->RunXReport(res);
                case ReportKind::Z:
                    return driver->RunZReport(res);
                case ReportKind::Depart:
                    return driver->RunDepartReport(Report.Detailed, res);
                default:
                    return driver->RunFMDateReport(Report.StartDate, Report.EndDate,
                                                   Report.Detailed, res);
            }
        });
    });
}

void TFPPrinter::GetStatus(const TStatusObject& Status) {
    WithContext("Get status:" + Status.RawLine + " fail", [&] {
        CheckInitialized();
        FPrnInfo.FiscalNo.clear();
        CheckLastError();
        FPrnInfo.Serial = ReadText(&ITavrinoFprnRO::Get_FPSerial);
        platform::DATE clock = 0;
        CheckHResult(Driver()->Get_FPDateTime(&clock));
        FPrnInfo.PrinterClock = clock;
        CheckLastError();
    });
}
