/*
 * Turns the lines of a receipt file into a list of command objects for later execution. Parse
 * hands each line to ParseLine, which picks a handler from the raw first character and the
 * upper-cased second one. ParseLine also sets the bon's flags and reports whether reading stops
 * there. Each Add...Cmd runs its work inside Step, which logs the line and turns a std::exception
 * into EAbort with that kind's prefix. Some handlers reach back into the list: a percent discount
 * writes onto the latest sale line, and all invoice lines merge into one TInvoiceParam.
 */
#include "FPAxUnit_Parser.h"

#include <cmath>

namespace {

// The Cyrillic capital IE of the Windows Cyrillic code page, which shop software types for the
// Latin E of a payment line.
constexpr char kCyrillicIE = '\xC5';
// Invoice values are short strings on the automation side.
constexpr size_t kShortTextLength = 255;

// Upper-cases ASCII letters only; every other byte, including kCyrillicIE, passes unchanged, so
// ParseLine needs a case of its own for it.
char UpCase(char C) {
    return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C;
}

std::string UpCase(std::string Text) {
    for (char& c : Text) {
        c = UpCase(c);
    }
    return Text;
}

// An index past the end yields an empty string, so a short line leaves its later values at their
// defaults instead of throwing.
std::string Field(const std::vector<std::string>& Fields, size_t Index) {
    return Index < Fields.size() ? Fields[Index] : std::string();
}

// The 64-bit form of StrToIntDef, used for the invoice number of a '#F' line.
int64_t StrToInt64Def(const std::string& Text, int64_t Default) {
    int64_t value = Default;
    return TryStrToInt64(Trim(Text), value) ? value : Default;
}

template <class T>
T& Append(TCommandList& List, std::unique_ptr<T> Object) {
    // The reference is taken before the move, because the unique_ptr is empty afterwards; the
    // object itself stays where it is while the list owns it.
    T& result = *Object;
    List.push_back(std::move(Object));
    return result;
}

// The printer takes report dates as DDMMYY, and a date that a '#M' line gives carries its two
// digits as the year itself. A default date gets the same kind of year, so that the two compare
// as the printer reads them: the year 2100 (two digits "00") becomes 100.
TDateTime TwoDigitYear(const TDateTimeRec& Rec) {
    TDateTimeRec rec = Rec;
    // 2024 gives 24 and 2100 gives 100, the same kind of year TakeDateDDMMYY encodes from "24".
    rec.Year = rec.Year % 100 == 0 ? 100 : rec.Year % 100;
    TDateTime result = 0;
    // If encoding fails the result stays 0.
    TryEncodeDateTime(rec, result);
    return result;
}

TDateTime FirstDayOfMonth() {
    // Today's date set back to day 1 at midnight, with the year shortened: the default start of a
    // '#M' range.
    TDateTimeRec day = DecodeDateTime(Now());
    day.Day = 1;
    day.Hour = day.Minute = day.Second = day.MSec = 0;
    return TwoDigitYear(day);
}

}  // namespace

// Trims before converting, so " 12 " gives 12, while "12a" or an empty text gives Default.
int32_t StrToIntDef(const std::string& Text, int32_t Default) {
    int32_t value = Default;
    return TryStrToInt(Trim(Text), value) ? value : Default;
}

double StrToFloatDef(const std::string& Text, double Default) {
    double value = Default;
    return TryStrToFloat(Trim(Text), value) ? value : Default;
}

std::vector<std::string> SplitFields(const std::string& Text, char Separator) {
    std::vector<std::string> fields;
    size_t pos = 0;
    while (pos < Text.size()) {
        // Runs of Separator are skipped, so an empty field keeps no place: "1^^3" gives {"1","3"},
        // and a leading or trailing separator adds nothing.
        const size_t start = Text.find_first_not_of(Separator, pos);
        if (start == std::string::npos) {
            break;
        }
        // find returns npos on the last field; min clamps it to the text's end.
        const size_t end = std::min(Text.find(Separator, start), Text.size());
        fields.push_back(Text.substr(start, end - start));
        pos = end;
    }
    return fields;
}

std::vector<std::string> SplitTextLines(const std::string& Text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < Text.size()) {
        // One CR and then one LF are skipped after each line, so "a\r\nb" gives {"a","b"},
        // "a\n\nb" gives {"a","","b"} and "a\n" gives {"a"}.
        const size_t end = std::min(Text.find_first_of("\r\n", pos), Text.size());
        lines.push_back(Text.substr(pos, end - pos));
        pos = end;
        if (pos < Text.size() && Text[pos] == '\r') {
            ++pos;
        }
        if (pos < Text.size() && Text[pos] == '\n') {
            ++pos;
        }
    }
    return lines;
}

TDateTime TakeDateDDMMYY(std::string& Text, TDateTime Default) {
    // substr and erase both take fewer than six characters on a shorter text, so a second call
    // reads the next six that remain.
    const std::string date = Text.substr(0, 6);
    Text.erase(0, 6);
    TDateTimeRec rec;
    rec.Day = StrToIntDef(date.substr(0, 2), 0);
    // The size guards keep substr from throwing; a missing part parses as 0 and fails the range
    // check below, giving Default.
    rec.Month = StrToIntDef(date.size() > 2 ? date.substr(2, 2) : "", 0);
    rec.Year = StrToIntDef(date.size() > 4 ? date.substr(4, 2) : "", 0);
    TDateTime result = 0;
    // "000000" and "310299" both fall back to Default: the first by range, the second because
    // TryEncodeDateTime refuses it.
    if (rec.Day < 1 || rec.Day > 31 || rec.Month < 1 || rec.Month > 12 || rec.Year < 1 ||
        rec.Year > 99 || !TryEncodeDateTime(rec, result)) {
        return Default;
    }
    return result;
}

bool ClosesReceipt(const TParsedBon& Bon) {
    return Bon.FiscalFlag || Bon.TextLineCount > 0;
}

bool OpensReceipt(const TParsedBon& Bon) {
    return Bon.FiscalFlag || (Bon.TextLineCount > 0 && !Bon.ReportFlag);
}

TBonParser::TBonParser(TMessageEvent OnMessage, bool DepartSaleMode)
    : FOnMessage(std::move(OnMessage)), FDepartSaleMode(DepartSaleMode) {}

void TBonParser::DoMessage(const std::string& Text) {
    // Messages are dropped when no handler was given.
    if (FOnMessage) {
        FOnMessage(Text);
    }
}

void TBonParser::Parse(const std::vector<std::string>& Lines, TParsedBon& Bon) {
    // Reading stops at the first line whose handler asks for it; an EAbort leaves at once, with
    // Bon keeping what was already added.
    for (const std::string& line : Lines) {
        if (ParseLine(line, Bon)) {
            break;
        }
    }
}

bool TBonParser::ParseLine(const std::string& Line, TParsedBon& Bon) {
    // Lines shorter than two characters are skipped; a true result means no further line is read.
    if (Line.size() < 2) {
        return false;
    }
    TCommandList& list = Bon.CommandList;
    const char c2 = UpCase(Line[1]);
    // Only the second character is upper-cased; the first is compared as it stands.
    switch (Line[0]) {
        case '#':
            switch (c2) {
                case 'C':
                    AddCopyBonCmd(Line, list);
                    return true;
                case 'E':
                case kCyrillicIE:
                    AddPaymentCmd(Line, list);
                    return false;
                case 'F':
                case 'L':
                    AddInvoiceParamCmd(Line, list);
                    return false;
                case 'G':
                case 'P':
                case 'S':
                case 'V':
                    AddDiscountCmd(Line, list);
                    return false;
                case 'I':
                case 'M':
                case 'N':
                    AddReportCmd(Line, list);
                    // ReportFlag keeps OpensReceipt from opening a receipt for text lines that
                    // came before the report.
                    Bon.ReportFlag = true;
                    return true;
                case 'R':
                    AddInOutAmountCmd(Line, list);
                    return true;
                default:
                    return false;
            }
        case '$': {
            // The third letter of a '$F' line is taken as written: only a copy accepts both cases.
            const char c3 = Line.size() > 2 ? Line[2] : '\0';
            if (c2 != 'F') {
                return false;
            }
            if (c3 == 'C' || c3 == 'c') {
                AddCopyBonCmd(Line, list);
            } else if (c3 == 'I' || c3 == 'N') {
                AddReportCmd(Line, list);
            } else {
                return false;
            }
            // '$FC', '$FI' and '$FN' set ReportFlag, while '#C' and '#R' leave it unset.
            Bon.ReportFlag = true;
            return true;
        }
        case '%':
            AddPluCmd(Line, list);
            // One sale line makes the whole file fiscal, whatever else it holds.
            Bon.FiscalFlag = true;
            return false;
        case '&':
            if (c2 != 'S') {
                return false;
            }
            AddStatusCmd(Line, list);
            return true;
        case ':':
            AddLineCmd(Line, list);
            ++Bon.TextLineCount;
            return false;
        case '@':
            AddOperatorCmd(Line, list);
            return false;
        default:
            return false;
    }
}

void TBonParser::Step(const char* LogText, const std::string& Shown, const char* FailPrefix,
                      const std::function<void()>& Body) {
    // Shown sits between the quote that ends LogText and the one added here.
    DoMessage(LogText + Shown + "\"");
    try {
        Body();
    } catch (const std::exception& e) {
        // The reason follows FailPrefix directly, e.g. "Add discount fail:Invalid discount sign.".
        throw EAbort(FailPrefix + std::string(e.what()));
    }
}

void TBonParser::AddLineCmd(const std::string& Line, TCommandList& List) {
    Step("Add line: \"", Line, "Add line fail. ", [&] {
        auto cmd = std::make_unique<TLineObject>();
        cmd->RawLine = Line;
        // Only the leading ':' is dropped; spaces are kept.
        cmd->LineText = Line.substr(1);
        Append(List, std::move(cmd));
    });
}

void TBonParser::AddDiscountCmd(const std::string& Line, TCommandList& List) {
    Step("Add discount: \"", Line, "Add discount fail:", [&] {
        // At least '#', the type letter, the sign and one character of value.
        if (Line.size() < 4) {
            throw EAbort("No valid data.");
        }
        const std::string line = Trim(Line);
        auto cmd = std::make_unique<TDiscountObject>();
        cmd->RawLine = Line;
        // ParseLine also sends '#G' here, which has no case, so such a line fails with "Invalid
        // discount type".
        switch (UpCase(line[1])) {
            case 'P':
                cmd->DiscType = 1;
                break;
            case 'S':
                cmd->DiscType = 2;
                break;
            case 'V':
                cmd->DiscType = 3;
                break;
            default:
                throw EAbort("Invalid discount type");
        }
        const char sign = line.size() > 2 ? line[2] : '\0';
        if (sign != '-' && sign != '+') {
            throw EAbort("Invalid discount sign.");
        }
        std::string rest = Trim(line.substr(3));
        if (rest.find('.') == std::string::npos) {
            // Two implied decimals: "5" is 0.05, "1234" is 12.34.
            if (rest.size() < 3) {
                // Padding to three digits leaves one digit before the point: "5" becomes "005",
                // then "0.05".
                rest.insert(0, 3 - rest.size(), '0');
            }
            rest.insert(rest.size() - 2, 1, '.');
        }
        double value = 0;
        if (!TryStrToFloat(rest, value)) {
            throw EAbort("Invalid discount value.");
        }
        // A value with a sign of its own must not slip past the bound on the magnitude.
        if (cmd->DiscType != 3 && std::fabs(value) > 100) {
            throw EAbort("Discount value is over range /-99.99% to 99.99%/ .");
        }
        // The sign character decides the final sign: '-' negates the value that was read.
        cmd->DiscValue = sign == '-' ? -value : value;
        if (cmd->DiscType == 1) {
            // A percent discount is copied onto the latest sale line before it, when there is one;
            // the discount object is appended as well.
            if (TPluObj* plu = LastOf<TPluObj>(List)) {
                plu->PercDisc = cmd->DiscValue;
            }
        }
        Append(List, std::move(cmd));
    });
}

void TBonParser::AddPaymentCmd(const std::string& Line, TCommandList& List) {
    Step("Add payment: \"", Line, "Add payment fail:", [&] {
        // After '#E', the first field is the pay type, 1 when absent or not a number, and the
        // second is the amount: "#E2^15.50" gives type 2 and 15.5.
        const std::vector<std::string> fields = SplitFields(Trim(Line).substr(2), '^');
        auto cmd = std::make_unique<TPaymentObject>();
        cmd->RawLine = Line;
        cmd->PayType = StrToIntDef(Field(fields, 0), 1);
        if (cmd->PayType < 1 || cmd->PayType > 11) {
            throw EAbort("No valid data for pay type 1..11;");
        }
        cmd->Amount = StrToFloatDef(Field(fields, 1), 0);
        Append(List, std::move(cmd));
    });
}

void TBonParser::AddInvoiceParamCmd(const std::string& Line, TCommandList& List) {
    // Trimmed outside Step, so the log shows the trimmed line.
    const std::string line = Trim(Line);
    Step("Add invoice param: \"", line, "Add invoice fail:", [&] {
        // All invoice lines of a file go into one object, created by the first line and found
        // again by the later ones; RawText gathers them separated by CR.
        TInvoiceParam* invoice = FindInvoiceParam(List);
        if (invoice == nullptr) {
            invoice = &Append(List, std::make_unique<TInvoiceParam>());
        }
        invoice->RawText += (invoice->RawText.empty() ? "" : "\r") + line;
        if (UpCase(line.substr(0, 2)) == "#F") {
            // 0 when unparsable, and then OpenReceipt opens a plain fiscal receipt rather than an
            // invoice.
            invoice->InvoiceNo = StrToInt64Def(line.substr(2), 0);
            return;
        }
        // The tax identifier and LT are kept whole, the names and addresses cut short.
        static const struct {
            const char* Key;
            std::string TInvoiceParam::*Field;
            bool Whole;
        } kFields[] = {{"#LB", &TInvoiceParam::LB, true},  {"#LT", &TInvoiceParam::LT, true},
                       {"#LF", &TInvoiceParam::LF, false}, {"#LW", &TInvoiceParam::LW, false},
                       {"#LM", &TInvoiceParam::LM, false}, {"#LC", &TInvoiceParam::LC, false},
                       {"#LA", &TInvoiceParam::LA, false}};
        // A key missing from the table, such as "#LX", still adds to RawText but sets no field.
        const std::string key = UpCase(line.substr(0, 3));
        const std::string value = Trim(line.size() > 3 ? line.substr(3) : std::string());
        for (const auto& field : kFields) {
            if (key == field.Key) {
                invoice->*field.Field = field.Whole ? value : value.substr(0, kShortTextLength);
            }
        }
    });
}

void TBonParser::AddReportCmd(const std::string& Line, TCommandList& List) {
    Step("Add report param: \"", Line, "Add report param fail:", [&] {
        auto cmd = std::make_unique<TReportObject>();
        cmd->RawLine = Line;
        // The third character is upper-cased here, so only the '$F' check in ParseLine tells the
        // two cases apart.
        const char third = Line.size() > 2 ? UpCase(Line[2]) : '\0';
        switch (UpCase(Line[1])) {
            case 'I':
                cmd->ReportType = ReportKind::X;
                break;
            case 'N':
                cmd->ReportType = ReportKind::Z;
                break;
            case 'F':
                if (third != 'I' && third != 'N') {
                    throw EAbort("Invalid report type.");
                }
                cmd->ReportType = third == 'I' ? ReportKind::X : ReportKind::Z;
                break;
            case 'M': {
                if (Line.size() < 3) {
                    throw EAbort("No valid data.");
                }
                cmd->ReportType = ReportKind::FMDate;
                // Any third character other than '0' asks for the detailed form, e.g. "#M1".
                cmd->Detailed = Line[2] == '0' ? 0 : 1;
                // "#M0010124311224" reads 01.01.24 to 31.12.24; a missing or invalid date falls
                // back to the first of this month or to now.
                std::string rest = Line.substr(3);
                cmd->StartDate = TakeDateDDMMYY(rest, FirstDayOfMonth());
                // The default end is now, time of day included, with the year shortened.
                cmd->EndDate = TakeDateDDMMYY(rest, TwoDigitYear(DecodeDateTime(Now())));
                break;
            }
            default:
                throw EAbort("Invalid report type.");
        }
        Append(List, std::move(cmd));
    });
}

void TBonParser::AddInOutAmountCmd(const std::string& Line, TCommandList& List) {
    Step("Add in/out amount: \"", Line, "Add money in/out param fail:", [&] {
        auto cmd = std::make_unique<TInOutAmount>();
        cmd->RawLine = Line;
        // The text after the two-character prefix; a zero or unparsable amount fails the line,
        // while a negative one is kept.
        cmd->Amount = StrToFloatDef(Line.substr(2), 0);
        if (cmd->Amount == 0) {
            throw EAbort("Invalid float value for amount");
        }
        Append(List, std::move(cmd));
    });
}

void TBonParser::AddCopyBonCmd(const std::string& Line, TCommandList& List) {
    Step("Add copy last reciept: \"", Line, "Add copy last reciept fail:", [&] {
        // Append's returned reference lets RawLine be set after the list has taken the object.
        Append(List, std::make_unique<TCopyBon>()).RawLine = Line;
    });
}

void TBonParser::AddStatusCmd(const std::string& Line, TCommandList& List) {
    Step("Add fisc.printer sttaus: \"", Line, "Add fisc.printer status fail:", [&] {
        Append(List, std::make_unique<TStatusObject>()).RawLine = Line;
    });
}

void TBonParser::AddPluCmd(const std::string& Line, TCommandList& List) {
    Step("Add plu data: \"", Line, "Add plu fail:", [&] {
        // The fields after '%' are number, name, price, quantity|unit, VAT group, then field 5 and
        // AlteName and AltePrice; "%12^Milk^1.5^2|pcs^1" gives PluNo "12", price 1.5, quantity 2,
        // unit "pcs" and VAT group 1.
        const std::vector<std::string> fields = SplitFields(Line.substr(1), '^');
        auto cmd = std::make_unique<TPluObj>();
        cmd->RawLine = Line;
        const std::string number = Field(fields, 0);
        // PluNo is set only for a positive number.
        if (StrToIntDef(number, 0) > 0) {
            cmd->PluNo = Trim(number);
        }
        cmd->PluName = Field(fields, 1);
        cmd->Price = StrToFloatDef(Field(fields, 2), 0);
        const std::vector<std::string> quantity = SplitFields(Field(fields, 3), '|');
        cmd->Quantity = StrToFloatDef(Field(quantity, 0), 0);
        cmd->UnitName = Field(quantity, 1);
        cmd->VatGroup = StrToIntDef(Field(fields, 4), 0);
        // An out-of-range VAT group becomes 2; an absent or unparsable one gives 0, which is kept.
        if (cmd->VatGroup < 0 || cmd->VatGroup > 8) {
            cmd->VatGroup = 2;
        }
        const std::string depart = Field(fields, 5);
        cmd->DepartNo = StrToIntDef(depart, -1);
        const int32_t alteID = StrToIntDef(depart, -1);
        // With field 5 absent or unparsable, DepartNo is -1 and the Alte fields keep their
        // defaults.
        if (alteID >= 0) {
            cmd->AlteID = alteID;
            cmd->AlteName = Field(fields, 6);
            cmd->AltePrice = StrToFloatDef(Field(fields, 7), 0);
        }
        if (FDepartSaleMode) {
            // The article number overrides field 5 as DepartNo; "%0^..." and "%150^..." fail here.
            const int32_t departNo = StrToIntDef(number, 0);
            if (departNo < 1 || departNo > 99) {
                throw EAbort("Invalid department No:" + number + ". It has to be between 1 and 99");
            }
            cmd->DepartNo = departNo;
        }
        Append(List, std::move(cmd));
    });
}

void TBonParser::AddOperatorCmd(const std::string& Line, TCommandList& List) {
    Step("Add operator data: \"", Line, "Add operator data fail:", [&] {
        auto cmd = std::make_unique<TOperObject>();
        cmd->RawLine = Line;
        // The two characters after '@' give the operator number, 1 when unparsable, and the name
        // starts at the fourth character: "@05Cashier" gives 5 and "Cashier".
        cmd->OperNo = StrToIntDef(Line.substr(1, 2), 1);
        cmd->OperName = Line.size() > 3 ? Line.substr(3) : std::string();
        Append(List, std::move(cmd));
    });
}
