// Report and information commands.

#include <string>

#include "BaseDeviceCommands.h"
#include "BaseDeviceUnitRO.h"
#include "ConstUnit.h"

namespace {

constexpr TStatusBitCheck ReportChecks[] = {NoPaper};
constexpr TStatusBitCheck DiagnosticChecks[] = {NoPaper, NonFiscalOpen, FiscalOpen};

// Keeps the default full check and the status text; the two rules below are quiet.
constexpr TCommandRule RunReportRule{ReportChecks};
constexpr TCommandRule FiscalMemoryReportRule{ReportChecks, TGeneralCheck::Full, false};
constexpr TCommandRule PrintDiagnosticRule{DiagnosticChecks, TGeneralCheck::Full, false};

// Positions (from 0) of the two-digit pieces of the clock answer "dd-mm-yy hh:nn:ss".
struct TClockPiece {
    size_t Pos;
    const char* Label;
};
// The last piece starts at 15 and ends at 17, which is why the decoder refuses shorter answers.
constexpr TClockPiece ClockPieces[] = {{0, "[DAY]"},  {3, "[MONTH]"}, {6, "[YEAR]"},
                                       {9, "[HOUR]"}, {12, "[MIN]"},  {15, "[SEC]"}};

// Caps a text at 255 characters; shorter texts stay whole.
std::string Cut255(const std::string& S) {
    return S.substr(0, 255);
}

}  // namespace

bool TBaseDevice::GetStatus(bool WFlag, TDataBuffer& Status) {
    // The answer's Status comes from Execute's own buffer, so the caller's Status changes only
    // when decoding runs.
    return Execute(cmdGetStatus, WFlag ? "W" : "X", BasicCheck, [&](TAnswer& Answer) {
        // An answer may carry the status in its data field as well; that copy wins.
        const std::string& Text = Answer.Text();
        Status = Text.size() == 6 ? TDataBuffer(Text.begin(), Text.end()) : Answer.Status();
    });
}

bool TBaseDevice::GetFPR_DateTime(TDateTime& DateTime) {
    // Reset first, so any failure leaves 0.
    DateTime = 0;
    return Execute(cmdGetDateTime, "", BasicCheck, [&](TAnswer& Answer) {
        const std::string& Text = Answer.Text();
        if (Text.size() < 17) {
            throw ECmdException(errAnswerShape, "[GetFPR_DateTime]");
        }
        int32_t Parts[6];
        for (size_t i = 0; i < 6; ++i) {
            // TryReadInt drops leading blanks, so " 5" reads as 5.
            if (!TryReadInt(Text.substr(ClockPieces[i].Pos, 2), Parts[i])) {
                throw ECmdException(errInvalidInput, ClockPieces[i].Label);
            }
        }
        // Years come as two digits, so "05-03-24 14:30:00" becomes 2024-03-05 14:30:00, with 0 in
        // the last field.
        const TDateTimeRec Rec{Parts[2] + 2000, Parts[1], Parts[0], Parts[3],
                               Parts[4],        Parts[5], 0};
        if (!TryEncodeDateTime(Rec, DateTime)) {
            throw ECmdException(errInvalidInput, "[DATE]");
        }
    });
}

bool TBaseDevice::GetDiagnosticInfo(bool Flag, TDiagnosticInfo& Info) {
    ClearInfoRecord(Info);
    return Execute(cmdGetDiagnosticInfo, Flag ? "1" : "0", BasicCheck, [&](TAnswer& Answer) {
        // Counts the comma fields of the whole answer, although Info1 and Info2 are then split at
        // blanks.
        Answer.RequireFields(5);
        Info.RawAnswer = Cut255(Answer.Text());
        Info.FPModel = Cut255(Answer.Next());
        std::string Piece;
        for (std::string* Field : {&Info.Info1, &Info.Info2}) {
            // Info1 and Info2 come from the text after the model, split at blanks rather than
            // commas. The comma fields resume after them.
            NextSpaceToken(Answer.Rest(), Piece);
            *Field = Cut255(Piece);
        }
        for (std::string* Field :
             {&Info.Info3, &Info.Info4, &Info.Info5, &Info.FPSerial, &Info.FPFiscalNo}) {
            *Field = Cut255(Answer.Next());
        }
    });
}

bool TBaseDevice::GetDeviceInfo(TPrnConst& Params) {
    Params = TPrnConst();
    return Execute(cmdGetDeviceInfo, "", BasicCheck, [&](TAnswer& Answer) {
        // Items are filled in order from the answer's comma fields.
        for (std::string& Item : Params.Items) {
            Item = Answer.Next();
        }
        std::string& Width = Params.Items[TPrnConst::CharsPerLineIndex];
        int32_t Chars = 0;
        // A readable positive width is reduced by two, so "42" becomes "40". Anything else stays
        // as the printer sent it.
        if (TryReadInt(Width, Chars) && Chars > 0) {
            Width = std::to_string(Chars - 2);
        }
    });
}

bool TBaseDevice::ReadHeaderLine(int32_t LineNo, std::string& Text) {
    return Execute(cmdHeaderLine, 'I' + std::to_string(LineNo), BasicCheck,
                   [&](TAnswer& Answer) { Text = Answer.Text(); });
}

bool TBaseDevice::GetInvoiceRange(bool SFlag, int64_t& InvStart, int64_t& InvEnd,
                                  int64_t& InvCurrent) {
    InvStart = InvEnd = InvCurrent = 0;
    // Quiet rule. A field that does not read raises 201, but the values read before it stay set.
    return Execute(cmdInvoiceRange, SFlag ? "S" : "", BasicCheckQuiet, [&](TAnswer& Answer) {
        Answer.RequireFields(3);
        InvStart = Answer.Int64("[InvStart]");
        InvEnd = Answer.Int64("[InvEnd]");
        InvCurrent = Answer.Int64("[InInvCurrentvEnd]");
    });
}

bool TBaseDevice::GetDailySums(bool Flag, TTaxSums& Sums) {
    Sums = {};
    // Flag true sends "0" and false sends "1". Each sum is in hundredths: "1234" gives 12.34, and
    // a missing field gives 0.
    return Execute(cmdGetDailySums, Flag ? "0" : "1", FullCheck, [&](TAnswer& Answer) {
        for (double& Sum : Sums) {
            Sum = Answer.NumberOr0() / 100;
        }
    });
}

bool TBaseDeviceRO::GetDailyTaxTotals(TDailyPayTotals& Totals) {
    Totals = TDailyPayTotals();
    return Execute(cmdGetDailyTaxTotals, "11", FullCheckQuiet, [&](TAnswer& Answer) {
        // The printer reports eight payment types; the others stay 0.
        for (size_t i = 0; i < 8; ++i) {
            Totals.PayTotals[i] = Answer.NumberOr0() / 100;
        }
        // The two counts follow the eight payment fields.
        Totals.Number1 = Answer.IntOr0();
        Totals.Number2 = Answer.IntOr0();
    });
}

bool TBaseDevice::GetDepartmentName(int32_t DepartNo, std::string& Name, std::string& Description,
                                    char& TaxLetter) {
    Name.clear();
    Description.clear();
    return Execute(cmdDepartment, std::to_string(DepartNo), FullCheckQuiet, [&](TAnswer& Answer) {
        // The first field is skipped. An answer that ends there leaves Name, Description and
        // TaxLetter untouched.
        Answer.Next();
        if (!Answer.HasMore()) {
            return;
        }
        TaxLetter = Answer.Letter();
        if (!Answer.HasMore()) {
            return;
        }
        // The rest is not split at commas: the name runs up to the first TAB and the description
        // follows it, both trimmed.
        std::string& Rest = Answer.Rest();
        const size_t Tab = Rest.find('\t');
        Name = Trim(Rest.substr(0, Tab));
        if (Tab != std::string::npos) {
            Description = Trim(Rest.substr(Tab + 1));
        }
    });
}

bool TBaseDevice::GetDepartmentInfo(int32_t DepartNo, TDepartmentSum& Sum) {
    Sum = TDepartmentSum();
    return Execute(cmdGetDepartmentInfo, std::to_string(DepartNo), FullCheck, [&](TAnswer& Answer) {
        std::string& Rest = Answer.Rest();
        if (Rest.empty()) {
            throw ECmdException(errAnswerShape, "");
        }
        // Any flag other than 'P' ends decoding with only Flag set.
        Sum.Flag = Rest[0];
        if (Sum.Flag != 'P') {
            return;
        }
        // The flag character is removed so the letter field begins right after it.
        Rest.erase(0, 1);
        Sum.TaxLetter = Answer.Letter();
        Sum.LastCount = Answer.Int64Or0();
        Sum.LastSum = Answer.NumberOr0();
        Sum.CountSales = Answer.Int64Or0();
        Sum.TotalSum = Answer.NumberOr0();
        const size_t Tab = Rest.find('\t');
        // Unlike Extra, the name is not trimmed.
        Sum.Name = Rest.substr(0, Tab);
        if (Tab != std::string::npos) {
            Sum.Extra = Trim(Rest.substr(Tab + 1));
        }
    });
}

bool TBaseDeviceRO::RunReport(uint8_t ReportType, bool Clear) {
    // Types 1 to 9 are sent as their digit and anything else as '0'. Type 3 without clearing sends
    // "3N".
    std::string Payload(1, ReportType >= 1 && ReportType <= 9 ? char('0' + ReportType) : '0');
    if (!Clear) {
        Payload += 'N';
    }
    return Execute(cmdRunReport, Payload, RunReportRule);
}

bool TBaseDevice::FiscalMemoryReportByBlocks(bool Short, uint32_t StartBlock, uint32_t EndBlock) {
    // EndBlock 0 means no end block. Reversed blocks are swapped, so 10 and 5 send "5,10", and
    // start 7 alone sends "7".
    if (EndBlock != 0 && EndBlock < StartBlock) {
        std::swap(StartBlock, EndBlock);
    }
    std::string Payload = std::to_string(StartBlock);
    if (EndBlock != 0) {
        Payload += ',' + std::to_string(EndBlock);
    }
    return Execute(Short ? cmdShortFiscalMemoryByBlocks : cmdFiscalMemoryByBlocks, Payload,
                   FiscalMemoryReportRule);
}

bool TBaseDevice::FiscalMemoryReportByDates(bool Short, TDateTime StartDate, TDateTime EndDate) {
    // Unlike the block report, a reversed date range is refused rather than swapped. EndDate 0
    // sends only the start date.
    if (EndDate != 0 && EndDate < StartDate) {
        return Refuse("");
    }
    std::string Payload = FormatDateTime("ddmmyy", StartDate);
    if (EndDate != 0) {
        Payload += ',' + FormatDateTime("ddmmyy", EndDate);
    }
    return Execute(Short ? cmdShortFiscalMemoryByDates : cmdFiscalMemoryByDates, Payload,
                   FiscalMemoryReportRule);
}

bool TBaseDevice::PrintDiagnostic() {
    return Execute(cmdPrintDiagnostic, "", PrintDiagnosticRule);
}
