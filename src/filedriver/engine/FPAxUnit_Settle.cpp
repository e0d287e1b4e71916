#include "FPAxUnit_Settle.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "ConstUnit_Program.h"
#include "FPAxUnit_Executors.h"
#include "FPAxUnit_Files.h"
#include "FPAxUnit_Parser.h"
#include "FPAxUnit_Wide.h"
#include "FPAxUnit_Work.h"
#include "FolderScan.h"
#include "SettingsUnit.h"

namespace {

const char* const kNotPrinted = "The run was interrupted before the receipt was printed.";
const char* const kReportNotSent = "The run was interrupted before its report was sent.";
const char* const kInterrupted = "The run was interrupted.";
// What the printer tells of a file cut off by the end of a run, when it tells that it was not
// printed, by the kind of its record.
const char* const kNoReceiptClosed = "The run was interrupted; no receipt of it was closed.";
const char* const kNoTextPrinted = "The run was interrupted before any of its text was printed.";
const char* const kReportDidNotRun = "The run was interrupted; its report did not run.";
const char* const kDamaged =
    "Its record is damaged or was written by an earlier version of the program";
const char* const kCannotTell =
    "The run was interrupted; the printer cannot tell whether the file was executed.";

// The work file of Path read as a receipt file, without logging it again. False when it cannot
// be read or parsed whole.
bool ParseWorkFile(const std::string& Path, TParsedBon& Bon, bool DepartSaleMode) {
    try {
        TBonParser parser([](const std::string&) {}, DepartSaleMode);
        parser.Parse(LoadTextLines(WorkFileName(Path)), Bon);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The lines a run of the whole file gives its answer, but the receipt number and the device
// header: the operator, the invoice, then every command.
std::vector<std::string> PlannedResultLines(const TParsedBon& Bon) {
    std::vector<std::string> lines;
    const auto add = [&](const std::string& line) {
        if (!Trim(line).empty()) {
            lines.push_back(line);
        }
    };
    if (const TOperObject* oper = LastOf<TOperObject>(Bon.CommandList)) {
        add(oper->RawLine);
    }
    const TInvoiceParam* invoice = FindInvoiceParam(Bon.CommandList);
    if (Bon.FiscalFlag && invoice != nullptr && invoice->InvoiceNo > 0) {
        lines.push_back(invoice->RawText);
    }
    for (const auto& cmd : Bon.CommandList) {
        if (!cmd->OpensOnly()) {
            add(cmd->RawLine);
        }
    }
    return lines;
}

// Drops from Lines the payment lines of Bon that the day's payment totals, from Before to Now, do
// not show booked; returns the cash taken beyond those booked.
int64_t KeepBookedPayments(const TSettings& Settings, const TParsedBon& Bon,
                           const TFiscalSums& Before, const TFiscalSums& Now,
                           std::vector<std::string>& Lines) {
    std::vector<const TPaymentObject*> payments;
    std::vector<TPaymentLine> paid;
    for (const auto& cmd : Bon.CommandList) {
        if (const auto* payment = dynamic_cast<const TPaymentObject*>(cmd.get())) {
            payments.push_back(payment);
            paid.push_back({SentPayType(Settings, *payment),
                            std::llround(payment->Amount * payment->PayCourse * 100)});
        }
    }
    const TBookedPayments booked = BookedPayments(paid, Before, Now);
    std::vector<std::string> kept;
    size_t next = 0;
    for (std::string& line : Lines) {
        size_t at = next;
        while (at < payments.size() && payments[at]->RawLine != line) {
            ++at;
        }
        if (at == payments.size()) {
            kept.push_back(std::move(line));
            continue;
        }
        if (booked.Booked[at]) {
            kept.push_back(std::move(line));
        }
        next = at + 1;
    }
    Lines = std::move(kept);
    return booked.CashBeyond;
}

}  // namespace

std::vector<TSettler::TWorkFile> TSettler::OpenWorkFiles() const {
    const std::string folder = ReceiptFolder(C.Config());
    // A file left unsettled in a folder the settings no longer name is settled there, first:
    // no file was taken since it began to wait.
    std::vector<std::string> works;
    for (const auto& entry : FUnsettled) {
        if (folder + ExtractFileName(entry.first) != entry.first && PathExists(entry.first)) {
            works.push_back(entry.first);
        }
    }
    std::ranges::copy(WorkFilesIn(folder), std::back_inserter(works));
    std::vector<TWorkFile> files;
    for (const std::string& work : works) {
        // A receipt of an earlier run is named by today's extension.
        const auto known = FUnsettled.find(work);
        const std::string path = known != FUnsettled.end()
                                     ? known->second.Path
                                     : ChangeFileExt(work, "." + C.Config().FileExt);
        if (!FAnswers.Pending(work) && !IsAnswered(path)) {
            files.push_back({work, path, HasRepFile(path)});
        }
    }
    return files;
}

std::vector<std::string> TSettler::UnansweredWorkFiles() const {
    std::vector<std::string> paths;
    for (const TWorkFile& file : OpenWorkFiles()) {
        if (!file.Printed) {
            paths.push_back(file.Path);
        }
    }
    return paths;
}

void TSettler::RemoveAnsweredWorkFiles() {
    for (const TWorkFile& file : OpenWorkFiles()) {
        // Answered; the run ended before it could drop the work file.
        if (file.Printed) {
            FAnswers.RemoveFile(RecordFileName(file.Path));
            FAnswers.RemoveFile(file.Work);
        }
    }
}

TSettled TSettler::SettleFailedFile(const std::string& Path, TResultList Lines,
                                    std::string& ErrorText) {
    FUnsettled[WorkFileName(Path)] = {Path, std::move(Lines), ErrorText};
    return SettleReceipt(Path, ErrorText);
}

bool TSettler::SettleWorkFiles() {
    std::erase_if(FUnsettled, [this](const auto& entry) {
        if (PathExists(entry.first)) {
            return false;
        }
        C.DoMessage("File " + QuotedName(entry.second.Path) +
                    " no longer waits to be settled: its work file \"" + entry.first +
                    "\" is gone");
        return true;
    });
    for (const std::string& path : UnansweredWorkFiles()) {
        const std::string work = WorkFileName(path);
        if (FUnsettled.count(work) == 0) {
            TParsedBon bon;
            const bool parsed = ParseWorkFile(path, bon, C.Config().SellByDepartNo);
            const TRecordRead read = ReadReceiptRecord(path);
            if (read.State == TRecordRead::TState::Whole && !read.Record.AnswerExt.empty()) {
                FAnswers.WriteAnswer(path, read.Record.AnswerExt, read.Record.AnswerLines);
                continue;
            }
            if (read.State == TRecordRead::TState::Missing) {
                // Nothing of a file that gets a record goes out before it; what else a file
                // without one did, the printer cannot tell.
                const TRecordKind kind = parsed ? RecordKindOf(bon) : TRecordKind::Fiscal;
                std::string text = kind == TRecordKind::None      ? kCannotTell
                                   : kind == TRecordKind::ZReport ? kReportNotSent
                                                                  : kNotPrinted;
                FAnswers.WriteErrorFile(path, text);
                C.DoMessage("Failed process file " + QuotedName(path) + ": " + text);
                continue;
            }
            FUnsettled[work] = {path, PlannedResultLines(bon), kInterrupted, true};
        }
        // The files after it wait: the printer's last number only tells about the oldest.
        std::string error;
        const TSettled settled = SettleReceipt(path, error);
        if (settled == TSettled::Waiting) {
            return false;
        }
        if (settled == TSettled::NotPrinted) {
            C.DoMessage("Failed process file " + QuotedName(path) + ": " + error);
        }
    }
    return true;
}

TSettled TSettler::SettleReceipt(const std::string& Path, std::string& ErrorText) {
    const std::string work = WorkFileName(Path);
    TUnsettled& file = FUnsettled[work];
    const TRecordRead read = ReadReceiptRecord(Path);
    const bool whole = read.State == TRecordRead::TState::Whole;
    int32_t after = 0;
    TVerdict verdict{false, kDamaged};
    TFiscalSums sums;
    try {
        // A paid receipt that cannot be voided is closed, as at every connection.
        C.Run([&](int32_t* res) { return C.Driver()->VoidCurrReciept(res); });
        after = C.ReadLastRecieptNo();
        if (whole) {
            verdict = Judge(read.Record, after, !file.Recovered, sums);
        }
    } catch (const std::exception& e) {
        if (!file.Logged) {
            C.DoMessage("File " + QuotedName(Path) + " waits for the printer to settle its " +
                        (read.Record.Kind == TRecordKind::ZReport ? "report: " : "receipt: ") +
                        e.what());
            file.Logged = true;
        }
        return TSettled::Waiting;
    }
    TUnsettled done = std::move(file);
    FUnsettled.erase(work);
    if (!verdict.Printed) {
        const TRecordKind kind = read.Record.Kind;
        const char* interrupted = kind == TRecordKind::ZReport ? kReportDidNotRun
                                  : kind == TRecordKind::Text  ? kNoTextPrinted
                                                               : kNoReceiptClosed;
        ErrorText = !verdict.Doubt.empty() ? done.Error + " " + verdict.Doubt + kDoubtEnd
                    : done.Recovered       ? interrupted
                                           : done.Error;
        FAnswers.WriteErrorFile(Path, ErrorText);
        return TSettled::NotPrinted;
    }
    if (read.Record.Kind == TRecordKind::ZReport) {
        // Its answer is the one a run without a fault gives.
        TParsedBon bon;
        ParseWorkFile(Path, bon, C.Config().SellByDepartNo);
        const TReportObject* report = LastOf<TReportObject>(bon.CommandList);
        C.DoMessage("Report " + (report != nullptr ? report->RawLine : QuotedName(Path)) +
                    " ran, although: " + done.Error);
        done.Lines = PlannedResultLines(bon);
    } else {
        std::string cash;
        if (read.Record.Kind == TRecordKind::Fiscal) {
            TParsedBon bon;
            ParseWorkFile(Path, bon, C.Config().SellByDepartNo);
            const int64_t beyond =
                KeepBookedPayments(C.Config(), bon, *read.Record.FiscalSums, sums, done.Lines);
            if (beyond > 0) {
                cash = " (the rest, " + FormatFloat("0.00", static_cast<double>(beyond) / 100) +
                       ", paid in cash to close it)";
            }
        }
        C.DoMessage("Reciept No: " + std::to_string(after) + " of file " + QuotedName(Path) +
                    " was printed, although: " + done.Error + cash);
        C.PrnInfo().LastRecieptNo = after;
        done.Lines.insert(done.Lines.begin(), "Reciept No: " + std::to_string(after));
    }
    FAnswers.InsertDeviceHeader(done.Lines);
    FAnswers.WriteAnswer(Path, ".rep", std::move(done.Lines));
    return TSettled::Printed;
}

TVerdict TSettler::Judge(const TReceiptRecord& Record, int32_t After, bool SameRun,
                         TFiscalSums& Sums) {
    const std::string serial = C.ReadText(&ITavrinoFprnRO::Get_FPSerial);
    const std::string fiscalNo = C.ReadText(&ITavrinoFprnRO::Get_FPFiscalNo);
    if (serial != Record.Serial || fiscalNo != Record.FiscalNo) {
        return {false, "Its receipt was begun on another printer (FP Serial No: " + Record.Serial +
                           ", FP fiscal module No: " + Record.FiscalNo + ")"};
    }
    const int64_t moved = static_cast<int64_t>(After) - Record.LastRecieptNo;
    if (Record.Kind == TRecordKind::Text) {
        return JudgeText(Record, moved);
    }
    const TFiscalSums now = C.ReadFiscalSums();
    const TFiscalSums& before = *Record.FiscalSums;
    if (Record.Kind == TRecordKind::ZReport) {
        const std::optional<bool> ran = ReportRanBySums(before, now);
        if (!ran) {
            return {false, AllZero(before)
                               ? "The day's fiscal sums were 0 before the report"
                               : "The day's fiscal sums moved since the report was sent"};
        }
        return {*ran, {}};
    }
    if (!Record.Amount) {
        // Its first payment was never sent, and an unpaid receipt is cancelled, never closed.
        return {false, {}};
    }
    Sums = now;
    return JudgeFiscal(before, now, moved, *Record.Amount, SameRun);
}
