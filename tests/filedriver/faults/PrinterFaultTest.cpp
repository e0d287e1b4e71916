// A printer fault on every attempt of one step of a receipt, or another till's receipt before it:
// the receipt and the one after it each end with one true answer.
#include <signal.h>

#include <gtest/gtest.h>

#include "FaultFigures.h"

namespace faults {
namespace {

struct TStep {
    const char* Name;
    bool Fiscal;
    uint8_t Cmd;
    // The fault waits for the first Cmd after this command (0: from the start).
    uint8_t AfterCmd;
    // The fault meets the Nth Cmd.
    int Nth = 1;
    // The first file, when not the usual one, and whether the printer closes an invoice without
    // its client block.
    TReceipt (*First)() = nullptr;
    fpemu::InvoiceClose Close = fpemu::InvoiceClose::NeedsClientData;
    // The one fault the step is meant for (nullptr: every fault).
    const char* Fault = nullptr;
    // A fault after the command went out leaves the printer unable to tell.
    bool MayNotTell = false;
    // The printer voids no receipt with items: the driver pays the rest and closes it.
    bool KeepsItsReceipt = false;
};

TReceipt Invoice() {
    return InvoiceReceipt("first");
}

// A sale, a discount, then the payment.
TReceipt Discounted() {
    TReceipt file = FiscalReceipt("first");
    file.Body.insert(file.Body.find("#E1"), "#V-0050\r\n");
    return file;
}

// A fault meant for one step alone.
constexpr TFault kSyntaxError = {"SyntaxError", "bit:0:0"};

const TStep kSteps[] = {
    {"Open", true, 0x30, 0},
    {"Sale", true, 0x31, 0},
    {"Payment", true, 0x35, 0},
    {"StatusBeforeClose", true, 0x4C, 0x35},
    {"Close", true, 0x38, 0},
    {"NumberAfterClose", true, 0x71, 0x38},
    {"NonFiscalOpen", false, 0x26, 0},
    {"NonFiscalFirstLine", false, 0x2A, 0, 1, nullptr, fpemu::InvoiceClose::NeedsClientData,
     nullptr, true},
    {"NonFiscalSecondLine", false, 0x2A, 0, 2},
    {"NonFiscalClose", false, 0x27, 0},
    // A paid invoice cut off can only be closed, on some printers only with its client block.
    {"InvoicePayment", true, 0x35, 0, 1, Invoice},
    {"InvoiceClientData", true, 0x39, 0, 1, Invoice},
    {"InvoicePaymentClosedWithoutClient", true, 0x35, 0, 1, Invoice, fpemu::InvoiceClose::Any},
    {"InvoiceClientDataClosedWithoutClient", true, 0x39, 0, 1, Invoice, fpemu::InvoiceClose::Any},
    // Cut off after its first payment: the answer lists the payments as the printer booked them.
    {"SplitFirstPayment", true, 0x35, 0, 1, [] { return SplitPaymentReceipt("first"); },
     fpemu::InvoiceClose::NeedsClientData, "AnswerLost"},
    // Refused before its payment: voided, or paid in cash and closed where the printer keeps it.
    {"DiscountRefused", true, 0x33, 0, 1, Discounted, fpemu::InvoiceClose::NeedsClientData,
     "SyntaxError"},
    {"DiscountRefusedReceiptKept", true, 0x33, 0, 1, Discounted,
     fpemu::InvoiceClose::NeedsClientData, "SyntaxError", false, true},
    {"InvoiceDiscountRefusedReceiptKept", true, 0x33, 0, 1,
     [] {
         TReceipt file = Invoice();
         file.Body.insert(file.Body.find("#E1"), "#V-0050\r\n");
         return file;
     },
     fpemu::InvoiceClose::NeedsClientData, "SyntaxError", false, true},
    {"SaleLostReceiptKept", true, 0x31, 0, 1, nullptr, fpemu::InvoiceClose::NeedsClientData,
     nullptr, false, true},
};

// Names in test listings, in place of bytes.
void PrintTo(const TStep& Step, std::ostream* Out) {
    *Out << Step.Name;
}

using TStepUnderFault = std::tuple<std::tuple<TStep, fpemu::LastDocument>, TFault>;

std::vector<TStepUnderFault> StepsUnderFaults() {
    std::vector<TStepUnderFault> rows;
    for (const auto& stepInMode : WithModes(kSteps)) {
        const char* only = std::get<0>(stepInMode).Fault;
        for (const TFault& fault : kPrinterFaults) {
            if (only == nullptr || std::string(only) == fault.Name) {
                rows.emplace_back(stepInMode, fault);
            }
        }
        if (only != nullptr && std::string(only) == kSyntaxError.Name) {
            rows.emplace_back(stepInMode, kSyntaxError);
        }
    }
    return rows;
}

class PrinterFault : public ::testing::TestWithParam<TStepUnderFault> {};

TEST_P(PrinterFault, EveryFileEndsWithOneTrueAnswer) {
    const auto& [stepInMode, fault] = GetParam();
    const auto& [step, mode] = stepInMode;
    TRig rig;
    TProgram& program = rig.Program();
    program.SetLastDocument(mode);
    program.SetInvoiceClose(step.Close);
    fpemu::Emulator& printer = program.Printer();
    if (step.KeepsItsReceipt) {
        printer.WithPrinter(
            [](fpemu::Printer& p) { p.State().voidReceipt = fpemu::VoidReceipt::Refuse; });
    }
    const std::vector<TReceipt> files = {step.First    ? step.First()
                                         : step.Fiscal ? FiscalReceipt("first")
                                                       : NonFiscalReceipt("first"),
                                         FiscalReceipt("second")};
    program.Start();
    char trigger[64];
    std::snprintf(trigger, sizeof trigger, "%02X:%d:%s", step.Cmd, step.Nth, fault.Action);
    if (step.AfterCmd == 0) {
        printer.At(trigger);
        rig.Drop(files);
    } else {
        // Held there while the fault is armed, so it meets the first request after that step.
        printer.At(fpemu::Trigger::SignalTo(step.AfterCmd, 1, program.Pid(), SIGSTOP, true));
        rig.Drop(files);
        ASSERT_TRUE(program.WaitStopped(20000)) << program.LogText();
        printer.At(trigger);
        program.Continue();
    }
    const TFigures figures = Finish(rig, files);
    // Settled in the run that began it, a receipt is told by the printer; a frame refused by NAK
    // or a refusal in the printer's answer ran nothing.
    const std::string name = fault.Name;
    if (!step.MayNotTell || name == "Nak" || name == "ErrorStatus") {
        EXPECT_EQ(figures.CannotTell, 0) << figures.Details;
    }
    ExpectTheAnswerShowsThePaper(rig, files[0]);
    // Closed by the driver's cancel routine, which paid the rest in cash: the log says so.
    const std::string log = program.LogText();
    if (step.KeepsItsReceipt &&
        log.find("of file \"first.bon\" was printed, although") != std::string::npos) {
        EXPECT_NE(log.find("paid in cash by the driver to close it"), std::string::npos) << log;
    }
    Report(InMode("Printer faults", mode), figures);
}

INSTANTIATE_TEST_SUITE_P(Steps, PrinterFault, ::testing::ValuesIn(StepsUnderFaults()),
                         [](const auto& info) {
                             const auto& stepInMode = std::get<0>(info.param);
                             return std::string(std::get<0>(stepInMode).Name) + "_" +
                                    std::get<1>(info.param).Name + "_" +
                                    ModeName(std::get<1>(stepInMode));
                         });

// Another till sells while the program is held before a step of its receipt (it was slow, or its
// link was down): the step then fails, and the file's answer never takes that till's receipt for
// its own.
struct TAnotherTill {
    const char* Name;
    uint8_t Cmd;
};

const TAnotherTill kAnotherTill[] = {{"BeforeThePayment", 0x35}, {"BeforeTheClose", 0x38}};

class AnotherTillMeanwhile : public TOnFreshRig<TAnotherTill> {};

TEST_P(AnotherTillMeanwhile, ItsReceiptIsNeverTakenForTheFiles) {
    const auto& [step, mode] = GetParam();
    const std::vector<TReceipt> files = {FiscalReceipt("first"), FiscalReceipt("second")};
    program.Start();
    program.Printer().At(fpemu::Trigger::SignalTo(step.Cmd, 1, program.Pid(), SIGSTOP, false));
    rig.Drop(files);
    ASSERT_TRUE(program.WaitStopped(20000)) << program.LogText();
    AnotherTillSells(program.Printer(), "3.10");
    program.Continue();
    Report(InMode("Printer faults", mode), Finish(rig, files));
}

INSTANTIATE_TEST_SUITE_P(Steps, AnotherTillMeanwhile,
                         ::testing::Combine(::testing::ValuesIn(kAnotherTill),
                                            ::testing::ValuesIn(kCountingModes)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Name) + "_" +
                                    ModeName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace faults
