/*
 * Checks the receipt-file parser. ParseText splits text with SplitTextLines, runs TBonParser over
 * the lines, collects its log messages and catches the EAbort it throws on a bad line. Describe
 * turns each parsed command into one string, so a row can state a whole command list. The tests
 * cover which leading characters select a command kind and where reading stops, how numbers with
 * blanks, signs and commas are read, discount scaling and range, invoice parameters, report dates,
 * department sale mode, and the field and line splitters.
 */
#include "FPAxUnit_Parser.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Expected texts carry numbers as FloatToStr writes them, so 1.20 reads as "1.2" and -100.00 as
// "-100".
std::string Num(double Value) {
    return FloatToStr(Value);
}

// Day precision with a four-digit year, so a two-digit year taken from a line shows as "0024"
// rather than "2024".
std::string Date(TDateTime Value) {
    return FormatDateTime("dd.mm.yyyy", Value);
}

// One command object as a short text, so that rows can state whole lists.
std::string Describe(const TCmdObject& Cmd) {
    // A command of any type not handled below gives "?", which no expected row holds, so an
    // unexpected kind fails the comparison.
    if (auto* p = dynamic_cast<const TPluObj*>(&Cmd)) {
        // The order is number, name, price, quantity, unit, VAT group, percent discount,
        // department, then the Alte id, name and price.
        return "plu " + p->PluNo + "|" + p->PluName + "|" + Num(p->Price) + "|" + Num(p->Quantity) +
               "|" + p->UnitName + "|vat " + std::to_string(p->VatGroup) + "|disc " +
               Num(p->PercDisc) + "|dep " + std::to_string(p->DepartNo) + "|alte " +
               std::to_string(p->AlteID) + "," + p->AlteName + "," + Num(p->AltePrice);
    }
    if (auto* d = dynamic_cast<const TDiscountObject*>(&Cmd)) {
        return "disc " + std::to_string(d->DiscType) + " " + Num(d->DiscValue);
    }
    if (auto* e = dynamic_cast<const TPaymentObject*>(&Cmd)) {
        return "pay " + std::to_string(e->PayType) + " " + Num(e->Amount) + " '" + e->PayName +
               "' " + Num(e->PayCourse);
    }
    if (auto* l = dynamic_cast<const TLineObject*>(&Cmd)) {
        return "line '" + l->LineText + "'";
    }
    if (auto* r = dynamic_cast<const TInOutAmount*>(&Cmd)) {
        return "inout " + Num(r->Amount);
    }
    if (dynamic_cast<const TCopyBon*>(&Cmd)) {
        return "copy";
    }
    if (dynamic_cast<const TStatusObject*>(&Cmd)) {
        return "status";
    }
    if (auto* r = dynamic_cast<const TReportObject*>(&Cmd)) {
        return "report " + std::to_string(r->ReportType) + " " + std::to_string(r->Detailed);
    }
    if (auto* o = dynamic_cast<const TOperObject*>(&Cmd)) {
        return "oper " + std::to_string(o->OperNo) + " '" + o->OperName + "'";
    }
    if (auto* i = dynamic_cast<const TInvoiceParam*>(&Cmd)) {
        return "invoice " + std::to_string(i->InvoiceNo) + " T=" + i->LT + " B=" + i->LB +
               " F=" + i->LF + " W=" + i->LW + " A=" + i->LA + " M=" + i->LM + " C=" + i->LC;
    }
    return "?";
}

// The outcome of one parse: the command list, every log message in order, and the abort text.
struct TParseRun {
    TParsedBon Bon;
    std::vector<std::string> Messages;
    std::string Error;  // empty when the file parsed

    std::vector<std::string> Commands() const {
        std::vector<std::string> result;
        for (const auto& cmd : Bon.CommandList) {
            result.push_back(Describe(*cmd));
        }
        return result;
    }
};

// When a line fails, Parse throws EAbort and its text goes to Error, while Bon keeps the commands
// added before that line.
TParseRun ParseText(const std::string& Text, bool DepartSaleMode = false) {
    TParseRun run;
    // The logger captures run by reference; it is safe here only because parser does not outlive
    // this function.
    TBonParser parser([&](const std::string& m) { run.Messages.push_back(m); }, DepartSaleMode);
    try {
        parser.Parse(SplitTextLines(Text), run.Bon);
    } catch (const EAbort& e) {
        run.Error = e.what();
    }
    return run;
}

using Strings = std::vector<std::string>;
using TLineRows = std::vector<std::pair<std::string, std::string>>;

// Each row: one line that parses into the one command described.
void ExpectSingleCommands(const TLineRows& Rows) {
    // SCOPED_TRACE names the input line in any failure, because all rows share one loop.
    for (const auto& [line, expected] : Rows) {
        SCOPED_TRACE(line);
        const TParseRun run = ParseText(line);
        EXPECT_EQ(run.Error, "");
        EXPECT_EQ(run.Commands(), Strings{expected});
    }
}

// The expected command list, the FiscalFlag and ReportFlag of the bon, and how many text lines
// were counted.
struct TDispatchRow {
    std::string Text;
    Strings Commands;
    bool Fiscal;
    bool Report;
    int TextLines;
};

TEST(BonParser, LineKindsAndWhereReadingStops) {
    // ':' lines keep everything after the colon, blanks included, and each counts as a text line;
    // '%' sets the fiscal flag. After '#R', '#C', '#N' and '&S' no later line is read. A bare '\r'
    // ends a line too. Junk, empty lines, comments and unknown '#', '$' and '&' commands are
    // skipped without error.
    const TDispatchRow rows[] = {
        {":Hello\r\n: two  \r\n", {"line 'Hello'", "line ' two  '"}, false, false, 2},
        {"%1^Bread^1.20\n@02Maria\n#E2^5\n",
         {"plu 1|Bread|1.2|0||vat 0|disc 0|dep -1|alte 0,,0", "oper 2 'Maria'", "pay 2 5 '' 1"},
         true,
         false,
         0},
        {"#R100\r\n:Thanks\r\n", {"inout 100"}, false, false, 0},
        {":a\r#N\r:b\r", {"line 'a'", "report 1 0"}, false, true, 1},
        {"#C\n%1^X^1^1\n", {"copy"}, false, false, 0},
        {"$FC\n", {"copy"}, false, true, 0},
        {"$Fc\n", {"copy"}, false, true, 0},
        {"$FI\n", {"report 0 0"}, false, true, 0},
        {"$fN\n", {"report 1 0"}, false, true, 0},
        {"$Fi\n$Fn\n$X\n:x\n", {"line 'x'"}, false, false, 1},
        {"#i\n", {"report 0 0"}, false, true, 0},
        {"&S\n:x\n", {"status"}, false, false, 0},
        {"&s\n", {"status"}, false, false, 0},
        {"&X\n:x\n", {"line 'x'"}, false, false, 1},
        {"\xC5"
         "1^2\n#\xC5"
         "3^4\n#\xE5"
         "5\n",
         {"pay 3 4 '' 1"},
         false,
         false,
         0},
        {"x\n#\n#Z9\n%\n%^\n", {"plu ||0|0||vat 0|disc 0|dep -1|alte 0,,0"}, true, false, 0},
        {"junk\n\n;comment\n##\n", {}, false, false, 0},
        {"", {}, false, false, 0},
    };
    for (const TDispatchRow& row : rows) {
        SCOPED_TRACE(row.Text);
        const TParseRun run = ParseText(row.Text);
        EXPECT_EQ(run.Error, "");
        EXPECT_EQ(run.Commands(), row.Commands);
        EXPECT_EQ(run.Bon.FiscalFlag, row.Fiscal);
        EXPECT_EQ(run.Bon.ReportFlag, row.Report);
        EXPECT_EQ(run.Bon.TextLineCount, row.TextLines);
    }
}

TEST(BonParser, RawLinesAndLogTextsAreTheLinesAsRead) {
    const TParseRun run =
        ParseText(":a \r\n%1^B^1^1\r\n#p+5\r\n#E\r\n#LF  Firm  \r\n@01X\r\n&S\r\n");
    ASSERT_EQ(run.Error, "");
    // Each message names the kind and quotes the line. The invoice line is quoted with its
    // trailing blanks cut, while ':a ' keeps its blank.
    EXPECT_EQ(run.Messages,
              (Strings{"Add line: \":a \"", "Add plu data: \"%1^B^1^1\"", "Add discount: \"#p+5\"",
                       "Add payment: \"#E\"", "Add invoice param: \"#LF  Firm\"",
                       "Add operator data: \"@01X\"", "Add fisc.printer sttaus: \"&S\""}));
    Strings raw;
    for (const auto& cmd : run.Bon.CommandList) {
        raw.push_back(cmd->RawLine);
    }
    // The invoice object keeps its lines in RawText, not in RawLine.
    EXPECT_EQ(raw, (Strings{":a ", "%1^B^1^1", "#p+5", "#E", "", "@01X", "&S"}));
}

TEST(BonParser, SingleLineCommands) {
    // A discount with no decimal point is in hundredths: "#S-100" is -100/100 = -1, while
    // "#S-100.00" stays -100. P, S and V give types 1, 2 and 3, and the letter may be lower case.
    // "#E" alone is type 1 with amount 0. Empty '^' fields are skipped, so "#E11^^^2" pays 2. An
    // operator number that is not a number becomes 1.
    ExpectSingleCommands({
        {"%12^Milk^1.99^2|pcs^2^^X", "plu 12|Milk|1.99|2|pcs|vat 2|disc 0|dep -1|alte 0,,0"},
        {"%^Bread^1.20", "plu |1.20|0|0||vat 0|disc 0|dep -1|alte 0,,0"},
        {"%0^A^x^y^9", "plu |A|0|0||vat 2|disc 0|dep -1|alte 0,,0"},
        {"%-3^A^1^1^-1", "plu |A|1|1||vat 2|disc 0|dep -1|alte 0,,0"},
        {"%7^A^1^1.5|kg|x^8^3^Alt^2.5", "plu 7|A|1|1.5|kg|vat 8|disc 0|dep 3|alte 3,Alt,2.5"},
        {"%7^A^1^|kg^0^0^Alt", "plu 7|A|1|0||vat 0|disc 0|dep 0|alte 0,Alt,0"},
        {"%7^A^1^1^1^ 4 ^Alt^x", "plu 7|A|1|1||vat 1|disc 0|dep 4|alte 4,Alt,0"},
        {"#p+5", "disc 1 0.05"},
        {"#S-100", "disc 2 -1"},
        {"#S-100.00", "disc 2 -100"},
        {"#V+500000", "disc 3 5000"},
        {"#V-1234", "disc 3 -12.34"},
        {"#P+7.5", "disc 1 7.5"},
        {"#P-50\x01\x02", "disc 1 -0.5"},
        {"#V+99999.99", "disc 3 99999.99"},
        {"#E", "pay 1 0 '' 1"},
        {"#E3^12.50", "pay 3 12.5 '' 1"},
        {"#Ex^7", "pay 1 7 '' 1"},
        {"#E11^^^2", "pay 11 2 '' 1"},
        {"#e2^abc  ", "pay 2 0 '' 1"},
        {"@02Maria", "oper 2 'Maria'"},
        {"@xxName ", "oper 1 'Name '"},
        {"@7", "oper 7 ''"},
        {"@12", "oper 12 ''"},
    });
}

TEST(BonParser, BlanksBesideANumberLeaveItTheNumberItIs) {
    // Blanks around a field or after a sign are ignored, but a blank or sign inside the digits
    // spoils the number: "#F 1 5" and "#F+-5" give 0. A comma is not a decimal point: "1,20" reads
    // as 0.
    ExpectSingleCommands({
        {"%0^Bread^ 1.20^1^1", "plu |Bread|1.2|1||vat 1|disc 0|dep -1|alte 0,,0"},
        {"% 12 ^Milk^1.99 ^ 2 |pcs^ 2 ^ 3 ^Alt^ 0.50 ",
         "plu 12|Milk|1.99|2|pcs|vat 2|disc 0|dep 3|alte 3,Alt,0.5"},
        {"%0^Bread^1,20^x^1", "plu |Bread|0|0||vat 1|disc 0|dep -1|alte 0,,0"},
        {"#E 2^2.00", "pay 2 2 '' 1"},
        {"#E 2 ^ 2.00 ", "pay 2 2 '' 1"},
        {"#E2^ 2x", "pay 2 0 '' 1"},
        {"#R 10.00", "inout 10"},
        {"#R-5 ", "inout -5"},
        {"#P- 10.00", "disc 1 -10"},
        {"#S+ 5", "disc 2 0.05"},
        {"@ 2Maria", "oper 2 'Maria'"},
        {"#F 15", "invoice 15 T= B= F= W= A= M= C="},
        {"#F 1 5", "invoice 0 T= B= F= W= A= M= C="},
        {"#F+-5", "invoice 0 T= B= F= W= A= M= C="},
    });
}

TEST(BonParser, PercentDiscountMarksTheLastSaleBeforeIt) {
    // The percent discount "#P-10.00" is written into the second sale's PercDisc even with a text
    // line in between. The amount discount "#S+5" leaves every sale unchanged.
    const TParseRun run = ParseText("%1^A^1^1\n%2^B^1^1\n:x\n#P-10.00\n#S+5\n");
    ASSERT_EQ(run.Error, "");
    const Strings commands = run.Commands();
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_NE(commands[0].find("disc 0|"), std::string::npos);
    EXPECT_NE(commands[1].find("disc -10|"), std::string::npos);
    EXPECT_EQ(commands[3], "disc 1 -10");
    EXPECT_EQ(commands[4], "disc 2 0.05");
    // With no sale before it, the discount is still a command, and "-1" is read as -0.01.
    EXPECT_EQ(ParseText("#P-1\n").Commands(), Strings{"disc 1 -0.01"});
}

TEST(BonParser, FailureTexts) {
    // Each bad line aborts with "Add <kind> fail:" and a reason. "#P5" has no sign at all, while
    // "#P 5" has a blank where the sign should be. A pay type outside 1..11 fails, and so does an
    // in/out amount of 0.
    const TLineRows rows = {
        {"#P5", "Add discount fail:No valid data."},
        {"#G+10", "Add discount fail:Invalid discount type"},
        {"#P 5", "Add discount fail:Invalid discount sign."},
        {"#P-5x", "Add discount fail:Invalid discount value."},
        {"#P-1.2.3", "Add discount fail:Invalid discount value."},
        {"#S-100.01", "Add discount fail:Discount value is over range /-99.99% to 99.99%/ ."},
        {"#P+-500.0", "Add discount fail:Discount value is over range /-99.99% to 99.99%/ ."},
        {"#E^20", "Add payment fail:No valid data for pay type 1..11;"},
        {"#E0^1", "Add payment fail:No valid data for pay type 1..11;"},
        {"#E12", "Add payment fail:No valid data for pay type 1..11;"},
        {"#M", "Add report param fail:No valid data."},
        {"#R", "Add money in/out param fail:Invalid float value for amount"},
        {"#Rabc", "Add money in/out param fail:Invalid float value for amount"},
        {"#R0.00", "Add money in/out param fail:Invalid float value for amount"},
    };
    for (const auto& [line, expected] : rows) {
        SCOPED_TRACE(line);
        // Lines on both sides show that the abort keeps earlier commands and reads nothing after
        // the bad line.
        const TParseRun run = ParseText(":before\n" + line + "\n:after\n");
        EXPECT_EQ(run.Error, expected);
        // What came before the bad line stays for the caller to clear; nothing after is read.
        EXPECT_EQ(run.Commands(), Strings{"line 'before'"});
    }
}

TEST(BonParser, InvoiceLinesBuildOneObject) {
    const std::string longName(300, 'N');
    // Every '#F' and '#L' line folds into one invoice object after the text line. Each '#F'
    // replaces the number, and the last one, "#Fabc", sets it to 0. "#lf" is taken in lower case,
    // and the unknown "#LZ" sets no field. Values lose their leading and trailing blanks.
    const TParseRun run =
        ParseText(":x\n#F12\n#LB 123456789 \n#lf" + longName +
                  "\n#LW Town\n#LA Street 1\n#LM Ivan\n#LT t\n#LC c\n#LZ other\n#F15\n#Fabc  \n");
    ASSERT_EQ(run.Error, "");
    ASSERT_EQ(run.Bon.CommandList.size(), 2u);
    const TInvoiceParam* invoice = FindInvoiceParam(run.Bon.CommandList);
    ASSERT_EQ(invoice, run.Bon.CommandList[1].get());
    EXPECT_EQ(invoice->InvoiceNo, 0);  // the last '#F' line was no number
    EXPECT_EQ(invoice->LB, "123456789");
    // A 300-character firm name is stored cut to 255 characters.
    EXPECT_EQ(invoice->LF, std::string(255, 'N'));
    EXPECT_EQ(invoice->LW, "Town");
    EXPECT_EQ(invoice->LA, "Street 1");
    EXPECT_EQ(invoice->LM, "Ivan");
    EXPECT_EQ(invoice->LT, "t");
    EXPECT_EQ(invoice->LC, "c");
    // RawText joins the lines with '\r', each with trailing blanks cut. The long name stays whole
    // here, and "#LZ" is kept.
    EXPECT_EQ(invoice->RawText, "#F12\r#LB 123456789\r#lf" + longName +
                                    "\r#LW Town\r#LA Street 1\r#LM Ivan\r#LT t\r#LC c\r"
                                    "#LZ other\r#F15\r#Fabc");
    // 9000000000 does not fit in 32 bits, so the parsed number must be held in a wider type.
    EXPECT_EQ(ParseText("#F9000000000\n").Bon.CommandList.size(), 1u);
    EXPECT_EQ(FindInvoiceParam(ParseText("#F9000000000\n").Bon.CommandList)->InvoiceNo, 9000000000);
    EXPECT_EQ(FindInvoiceParam(ParseText(":x\n").Bon.CommandList), nullptr);
}

TEST(BonParser, FiscalMemoryReportDates) {
    const TDateTime before = Now();
    const TParseRun detailed = ParseText("#M1\n");
    ASSERT_EQ(detailed.Error, "");
    // "#M1" gives report type 2 and detailed 1, with no dates of its own.
    const auto& first = dynamic_cast<const TReportObject&>(*detailed.Bon.CommandList[0]);
    EXPECT_EQ(first.ReportType, 2);
    EXPECT_EQ(first.Detailed, 1);
    // The defaults carry two-digit years, as the dates that a line gives do.
    const std::string month = FormatDateTime("mm.00yy", before);
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", first.StartDate),
              "01." + month + " 00:00:00.000");
    EXPECT_EQ(FormatDateTime("mm.yyyy", first.EndDate), month);
    EXPECT_GT(first.EndDate, first.StartDate);

    const auto dates = [](const std::string& line) {
        const TParseRun run = ParseText(line);
        const auto& r = dynamic_cast<const TReportObject&>(*run.Bon.CommandList.at(0));
        EXPECT_LE(r.StartDate, r.EndDate) << line;
        return std::to_string(r.Detailed) + " " + Date(r.StartDate) + " " + Date(r.EndDate);
    };
    // After the detail digit come two DDMMYY dates: 010124 gives 01.01.0024 and 310124 gives
    // 31.01.0024. Any non-'0' detail character, such as 'X', counts as detailed.
    EXPECT_EQ(dates("#M1010124310124"), "1 01.01.0024 31.01.0024");
    EXPECT_EQ(dates("#m0290224280225"), "0 29.02.0024 28.02.0025");
    EXPECT_EQ(dates("#MX010199311299"), "1 01.01.0099 31.12.0099");
    // 310224 is 31 February, so it is rejected and the start keeps its default. No second date
    // follows, so the end keeps its default too.
    EXPECT_EQ(dates("#M0310224"), "0 01." + month + " " + Date(first.EndDate));
    EXPECT_EQ(dates("#M1000000311299"), "1 01." + month + " 31.12.0099");
}

TEST(BonParser, TakeDateDDMMYY) {
    const TDateTime fallback = 45000;
    const std::pair<std::string, std::string> rows[] = {
        {"010124", "01.01.0024"}, {"290224", "29.02.0024"}, {"290223", "default"},
        {"010100", "default"},    {"320124", "default"},    {"011324", "default"},
        {"0101", "default"},      {"aabbcc", "default"},    {"", "default"},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        std::string rest = text + "tail";
        // Six characters are always taken from rest, whether the date is valid or not: "0101tail"
        // leaves "il", and "tail" alone leaves "".
        const TDateTime date = TakeDateDDMMYY(rest, fallback);
        EXPECT_EQ(date == fallback ? "default" : Date(date), expected);
        const std::string all = text + "tail";
        EXPECT_EQ(rest, all.size() > 6 ? all.substr(6) : "");
    }
}

TEST(BonParser, DepartmentSaleModeTakesTheArticleNumberAsDepartment) {
    // In this mode the article number becomes the department. The sixth field then sets only the
    // Alte id (9), not the department.
    const TParseRun run = ParseText("%5^Bread^1.20^2^1^9\n%99^Milk^1^1\n", true);
    ASSERT_EQ(run.Error, "");
    EXPECT_EQ(run.Commands(), (Strings{"plu 5|Bread|1.2|2||vat 1|disc 0|dep 5|alte 9,,0",
                                       "plu 99|Milk|1|1||vat 0|disc 0|dep 99|alte 0,,0"}));
    for (const std::string line : {"%100^A^1^1", "%^A^1^1", "%0^A^1^1"}) {
        SCOPED_TRACE(line);
        // rfind(…, 0) == 0 tests a prefix: the message goes on past the text shown.
        EXPECT_EQ(ParseText(line, true).Error.rfind("Add plu fail:Invalid department No:", 0), 0u);
    }
}

TEST(BonParser, FieldsAndLines) {
    // Empty fields are dropped, but the blanks inside a field are kept.
    EXPECT_EQ(SplitFields("^^a^^b^", '^'), (Strings{"a", "b"}));
    EXPECT_EQ(SplitFields("^^^", '^'), Strings{});
    EXPECT_EQ(SplitFields(" a ^b", '^'), (Strings{" a ", "b"}));
    EXPECT_EQ(SplitTextLines("a\r\nb\rc\nd"), (Strings{"a", "b", "c", "d"}));
    // CR LF, CR and LF each end one line, and no empty line follows a final separator. An embedded
    // NUL byte is kept inside its line.
    EXPECT_EQ(SplitTextLines("a\n\r\n\n"), (Strings{"a", "", ""}));
    EXPECT_EQ(SplitTextLines(std::string("a\0b\r\n", 5)), Strings{std::string("a\0b", 3)});
}

}  // namespace
