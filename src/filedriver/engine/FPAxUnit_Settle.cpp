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

// What the answer of a file cut off by the end of a run may list, by the kind of its record: a
// receipt of text alone shows only its first line answered.
TShown RecoveredShown(const TParsedBon& Bon, TRecordKind Kind) {
    TShown shown = AllShown(Bon);
    bool first = true;
    for (size_t i = 0; i < Bon.CommandList.size() && Kind == TRecordKind::Text; ++i) {
        if (dynamic_cast<const TLineObject*>(Bon.CommandList[i].get()) != nullptr) {
            shown.Lines[i] = first;
            first = false;
        }
    }
    return shown;
}

// Leaves shown only the payment lines of Bon that ran whole, as the day's payment totals from
// Before to Now tell.
void KeepBookedPayments(const TSettings& Settings, const TParsedBon& Bon, const TFiscalSums& Before,
                        const TFiscalSums& Now, TShown& Shown) {
    std::vector<size_t> at;
    std::vector<TPaymentLine> paid;
    for (size_t i = 0; i < Bon.CommandList.size(); ++i) {
        const auto* payment = dynamic_cast<const TPaymentObject*>(Bon.CommandList[i].get());
        if (payment != nullptr && Shown.Lines[i]) {
            at.push_back(i);
            paid.push_back({SentPayType(Settings, *payment),
                            std::llround(payment->Amount * payment->PayCourse * 100)});
        }
    }
    const std::vector<bool> booked = BookedPayments(paid, Before, Now);
    for (size_t k = 0; k < at.size(); ++k) {
        Shown.Lines[at[k]] = booked[k];
    }
}

std::string Hundredths(int64_t Amount) {
    return FormatFloat("0.00", static_cast<double>(Amount) / 100);
}

// What was done beyond the file to close its receipt, as its log line ends.
std::string ClosedHow(int64_t ProgramCash, int64_t DriverCash, bool UnknownClient) {
    std::vector<std::string> parts;
    if (ProgramCash > 0) {
        parts.push_back("the rest, " + Hundredths(ProgramCash) +
                        ", paid in cash by the program to close it");
    }
    if (DriverCash > 0) {
        parts.push_back("the rest, " + Hundredths(DriverCash) +
                        ", paid in cash by the driver to close it");
    }
    if (UnknownClient) {
        parts.push_back("the client block of an unknown client printed by the driver to close it");
    }
    std::string how;
    for (const std::string& part : parts) {
        how += (how.empty() ? " (" : "; ") + part;
    }
    return how.empty() ? how : how + ")";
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
        if (FClaims.HeldElsewhere(work)) {
            continue;
        }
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

TSettled TSettler::SettleFailedFile(const std::string& Path, TShown Shown, int64_t CashRest,
                                    std::string& ErrorText) {
    FUnsettled[WorkFileName(Path)] = {Path, std::move(Shown), CashRest, ErrorText};
    return SettleReceipt(Path, ErrorText);
}

bool TSettler::SettleWorkFiles(const std::function<bool()>& FolderHeld) {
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
            // Taken over from a run that ended, by the program that holds the folder; another
            // program may have taken it first.
            if (!FolderHeld() || !FClaims.Claim(work)) {
                continue;
            }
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
            FUnsettled[work] = {path, RecoveredShown(bon, read.Record.Kind), 0, kInterrupted, true};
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
    std::optional<std::string> failure;
    try {
        // A paid receipt that cannot be voided is closed, as at every connection.
        C.Run([&](int32_t* res) { return C.Driver()->VoidCurrReciept(res); });
        after = C.ReadLastRecieptNo();
        if (whole) {
            verdict = Judge(read.Record, after, !file.Recovered, sums);
        }
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // What the cancel routine paid, here or at the connection, was paid for this receipt: no
    // other one was opened since.
    file.DriverCash += C.TakeRoutineCash();
    if (failure) {
        if (!file.Logged) {
            C.DoMessage("File " + QuotedName(Path) + " waits for the printer to settle its " +
                        (read.Record.Kind == TRecordKind::ZReport ? "report: " : "receipt: ") +
                        *failure);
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
    TParsedBon bon;
    ParseWorkFile(Path, bon, C.Config().SellByDepartNo);
    TResultList lines;
    if (read.Record.Kind == TRecordKind::ZReport) {
        // Its answer is the one a run without a fault gives.
        const TReportObject* report = LastOf<TReportObject>(bon.CommandList);
        C.DoMessage("Report " + (report != nullptr ? report->RawLine : QuotedName(Path)) +
                    " ran, although: " + done.Error);
        lines = AnswerLines(bon, AllShown(bon));
    } else {
        const int32_t blocks = C.ClientBlocks();
        if (read.Record.Kind == TRecordKind::Fiscal) {
            KeepBookedPayments(C.Config(), bon, *read.Record.FiscalSums, sums, done.Shown);
        }
        C.DoMessage("Reciept No: " + std::to_string(after) + " of file " + QuotedName(Path) +
                    " was printed, although: " + done.Error +
                    ClosedHow(done.ProgramCash, done.DriverCash, (blocks & cbUnknown) != 0));
        C.PrnInfo().LastRecieptNo = after;
        lines = AnswerLines(bon, done.Shown);
        lines.insert(lines.begin(), "Reciept No: " + std::to_string(after));
    }
    FAnswers.InsertDeviceHeader(lines);
    FAnswers.WriteAnswer(Path, ".rep", std::move(lines));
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
        return JudgeText(Record, moved, SameRun);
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
    // Also unpaid: the driver's cancel routine pays the rest and closes a receipt the printer
    // does not void.
    Sums = now;
    return JudgeFiscal(before, now, moved, Record.Amount, SameRun);
}
