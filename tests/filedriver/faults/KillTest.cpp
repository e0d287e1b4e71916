// The program killed (SIGKILL, as by a power cut) at a chosen point of a receipt, then started
// again: the receipt it was printing and the one after it each end with one true answer.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "FaultFigures.h"

namespace faults {
namespace {

struct TKillPoint {
    const char* Name;
    bool Fiscal;
    // A printer command, killed before it runs or once it is answered...
    uint8_t Cmd;
    bool After;
    // ...or a file call of the program's own (see KillShim.c), counted from the start or from
    // the moment this command is answered.
    const char* FileCall;
    uint8_t FileCallAfterCmd;
    // What happens between the kill and the restart: another till, a daily report, damage.
    void (*Meanwhile)(TRig& Rig, const TReceipt& First) = nullptr;
    // The first file, when not the usual one.
    TReceipt (*First)() = nullptr;
    // Whether the printer closes an invoice without its client block.
    fpemu::InvoiceClose Close = fpemu::InvoiceClose::NeedsClientData;
    // Its answer: 1 says the printer cannot tell, 0 does not, -1 either.
    int CannotTell = -1;
};

TReceipt Invoice() {
    return InvoiceReceipt("first");
}

// The record of a file cut off as it was written, as another program or a disk may leave it.
void DamageRecord(TRig& Rig, const TReceipt& File, size_t Keep, const std::string& Added) {
    const std::string record = Rig.Receipts() + "/" + File.Name + ".$$$.rec.";
    Rig.Put(record, Rig.Get(record).substr(0, Keep) + Added);
}

const TKillPoint kKillPoints[] = {
    {"AfterTheRename", true, 0, false, "rename:1:after:.$$$", 0},
    {"AfterTheOpen", true, 0x30, true, nullptr, 0},
    {"AfterTheSale", true, 0x31, true, nullptr, 0},
    {"AfterThePayment", true, 0x35, true, nullptr, 0},
    {"BeforeTheClose", true, 0x38, false, nullptr, 0},
    {"AfterTheClose", true, 0x38, true, nullptr, 0},
    // A receipt of text alone: once its record is written, before the open; once the open is
    // answered, before the record marks that the first text line goes out; after that mark;
    // after the one that tells it was answered.
    {"AfterTheTextRecord", false, 0, false, "rename:1:after:.rec.", 0, nullptr, nullptr,
     fpemu::InvoiceClose::NeedsClientData, 0},
    {"AfterTheNonFiscalOpen", false, 0, false, "rename:2:before:.rec.", 0, nullptr, nullptr,
     fpemu::InvoiceClose::NeedsClientData, 0},
    {"AfterTheFirstTextLineMark", false, 0, false, "rename:2:after:.rec.", 0, nullptr, nullptr,
     fpemu::InvoiceClose::NeedsClientData, 1},
    {"AfterTheFirstTextAnswerMark", false, 0, false, "rename:3:after:.rec.", 0, nullptr, nullptr,
     fpemu::InvoiceClose::NeedsClientData, 0},
    {"AfterTheNonFiscalText", false, 0x2A, true, nullptr, 0},
    // A daily report file cut off before its record: the report was never sent.
    {"ZReportWhileItsRecordIsWritten", false, 0, false, "fsync:1:before:.rec.*.tmp.", 0, nullptr,
     [] { return ZReportFile("first"); }, fpemu::InvoiceClose::NeedsClientData, 0},
    {"AfterTheNonFiscalClose", false, 0x27, true, nullptr, 0},
    {"WhileTheRecordIsWritten", true, 0, false, "fsync:1:before:.rec.*.tmp.", 0},
    {"WhileTheAnswerIsWritten", true, 0, false, "fsync:1:before:tmp.$$$.", 0x38},
    {"BeforeTheAnswerIsRenamed", true, 0, false, "rename:1:before:.rep", 0},
    // Another till used the printer before the restart; the amounts differ from the file's.
    {"AnotherTillAfterTheOpen", true, 0x30, true, nullptr, 0,
     [](TRig& Rig, const TReceipt&) { AnotherTillSells(Rig.Program().Printer(), "3.10"); }},
    {"AnotherTillAfterThePayment", true, 0x35, true, nullptr, 0,
     [](TRig& Rig, const TReceipt&) { AnotherTillSells(Rig.Program().Printer(), "3.10"); }},
    {"AnotherTillAfterTheClose", true, 0x38, true, nullptr, 0,
     [](TRig& Rig, const TReceipt&) { AnotherTillSells(Rig.Program().Printer(), "3.10"); }},
    // The day's first receipt: a daily report leaves the sums at 0 as they were.
    {"DailyReportAfterTheClose", true, 0x38, true, nullptr, 0,
     [](TRig& Rig, const TReceipt&) { AnotherTillRunsDailyReport(Rig.Program().Printer()); }},
    {"DailyReportAndASaleAfterTheSale", true, 0x31, true, nullptr, 0,
     [](TRig& Rig, const TReceipt&) {
         AnotherTillRunsDailyReport(Rig.Program().Printer());
         AnotherTillSells(Rig.Program().Printer(), "3.10");
     }},
    {"DailyReportAndASaleAfterThePayment", true, 0x35, true, nullptr, 0,
     [](TRig& Rig, const TReceipt&) {
         AnotherTillRunsDailyReport(Rig.Program().Printer());
         AnotherTillSells(Rig.Program().Printer(), "3.00");
     }},
    {"ZeroTotalAfterTheClose", true, 0x38, true, nullptr, 0, nullptr,
     [] { return ZeroTotalReceipt("first"); }},
    // The record damaged, torn or forged before the restart.
    {"RecordTorn", true, 0x35, true, nullptr, 0,
     [](TRig& Rig, const TReceipt& First) { DamageRecord(Rig, First, 40, ""); }},
    {"RecordJunk", true, 0x30, true, nullptr, 0,
     [](TRig& Rig, const TReceipt& First) { DamageRecord(Rig, First, 0, "\x01\xfe junk"); }},
    {"RecordEmpty", true, 0x35, true, nullptr, 0,
     [](TRig& Rig, const TReceipt& First) { DamageRecord(Rig, First, 0, ""); }},
    {"RecordForged", true, 0x30, true, nullptr, 0,
     [](TRig& Rig, const TReceipt& First) {
         DamageRecord(Rig, First, std::string::npos,
                      "Answer=.rep\r\nAnswerLine=Reciept No: 777\r\n");
     }},
    // A paid invoice, closed at the restart; on some printers only with a client block.
    {"InvoiceAfterThePayment", true, 0x35, true, nullptr, 0, nullptr, Invoice},
    {"InvoiceBeforeTheClientData", true, 0x39, false, nullptr, 0, nullptr, Invoice},
    {"InvoiceAfterThePaymentClosedWithoutClient", true, 0x35, true, nullptr, 0, nullptr, Invoice,
     fpemu::InvoiceClose::Any},
    {"InvoiceBeforeTheClientDataClosedWithoutClient", true, 0x39, false, nullptr, 0, nullptr,
     Invoice, fpemu::InvoiceClose::Any},
    // Cut off after its first payment: the rest is paid in cash, and the answer says so.
    {"SplitAfterTheFirstPayment", true, 0x35, true, nullptr, 0, nullptr,
     [] { return SplitPaymentReceipt("first"); }},
    // A name that would write keys of its own into the record.
    {"NameWithLineBreaks", true, 0x30, true, nullptr, 0, nullptr,
     [] {
         return FiscalReceipt("first\r\nAnswer=.rep\r\nAnswerLine=Reciept No: 777\r\nTextSent=0",
                              "ITEM LINE BREAKS");
     }},
};

// The case's name in test listings, in place of its bytes.
void PrintTo(const TKillPoint& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class KillThenRestart : public TOnFreshRig<TKillPoint> {};

TEST_P(KillThenRestart, EveryFileEndsWithOneTrueAnswer) {
    const auto& [point, mode] = GetParam();
    program.SetInvoiceClose(point.Close);
    const std::vector<TReceipt> files = {point.First    ? point.First()
                                         : point.Fiscal ? FiscalReceipt("first")
                                                        : NonFiscalReceipt("first"),
                                         FiscalReceipt("second")};
    std::vector<std::string> env;
    if (point.FileCall != nullptr) {
        std::string killAt = "FAULT_KILL_AT=";
        if (point.FileCallAfterCmd == 0) {
            killAt += point.FileCall;
        } else {
            killAt += '@';
            killAt += rig.Path("kill-at");
        }
        env = ShimEnv(killAt);
    }
    program.Start(env);
    if (point.Cmd != 0) {
        program.Printer().At(
            fpemu::Trigger::SignalTo(point.Cmd, 1, program.Pid(), SIGKILL, point.After));
    }
    if (point.FileCallAfterCmd != 0) {
        program.Printer().At(
            fpemu::Trigger::SignalTo(point.FileCallAfterCmd, 1, program.Pid(), SIGSTOP, true));
    }
    rig.Drop(files);
    if (point.FileCallAfterCmd != 0) {
        ASSERT_TRUE(program.WaitStopped(20000)) << program.LogText();
        rig.Put(rig.Path("kill-at"), point.FileCall);
        program.Continue();
    }
    const int status = program.WaitExit(20000);
    EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the program never reached the kill point\n"
        << program.LogText();
    if (point.Meanwhile != nullptr) {
        point.Meanwhile(rig, files[0]);
    }
    if (!program.Running()) {
        program.Start();
    }
    const TFigures figures = Finish(rig, files);
    ExpectTheAnswerShowsThePaper(rig, files[0]);
    if (point.CannotTell != -1) {
        EXPECT_EQ(rig.Answer(files[0], ".err").find(kCannotTell) != std::string::npos,
                  point.CannotTell == 1)
            << figures.Details;
    }
    Report(InMode("SIGKILL, then restart", mode), figures);
}

INSTANTIATE_TEST_SUITE_P(Points, KillThenRestart, ::testing::ValuesIn(WithModes(kKillPoints)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Name) + "_" +
                                    ModeName(std::get<1>(info.param));
                         });

// Another printer in the place of the first between a crash after the open and the restart: the
// new printer knows nothing of the receipt, so the file's answer says that it cannot tell.
class ReplacedPrinter : public ::testing::TestWithParam<fpemu::LastDocument> {};

TEST_P(ReplacedPrinter, TheCutOffFileCannotBeTold) {
    TRig rig;
    TProgram& program = rig.Program();
    program.SetLastDocument(GetParam());
    const std::vector<TReceipt> files = {FiscalReceipt("first"), FiscalReceipt("second")};
    program.Start();
    program.Printer().At(fpemu::Trigger::SignalTo(0x30, 1, program.Pid(), SIGKILL, true));
    rig.Drop(files);
    const int status = program.WaitExit(20000);
    ASSERT_TRUE(status != -1 && WIFSIGNALED(status)) << program.LogText();
    program.ReplacePrinter("EM000002", "90000002");
    program.Start();
    const TFigures figures = Finish(rig, files);
    EXPECT_NE(rig.Answer(files[0], ".err").find(kCannotTell), std::string::npos) << figures.Details;
    Report("A replaced printer", figures);
}

INSTANTIATE_TEST_SUITE_P(Modes, ReplacedPrinter, ::testing::ValuesIn(kCountingModes),
                         [](const auto& info) { return ModeName(info.param); });

}  // namespace
}  // namespace faults
