#include "FPAxUnit_Answers.h"

#include <algorithm>

#include "Clock.h"
#include "ConstUnit.h"
#include "ConstUnit_Program.h"
#include "FPAxUnit_Files.h"

namespace {

// An answer the folder keeps refusing is logged again after this long.
constexpr uint64_t kPendingLogMs = 3'600'000;

void AddResultLine(const std::string& Line, TResultList& ResultList) {
    if (!Trim(Line).empty()) {
        ResultList.push_back(Line);
    }
}

// The invoice's lines as one entry joined by CR, its client lines only when its own block went
// out.
std::string InvoiceText(const TInvoiceParam& Invoice, bool OwnClientBlock) {
    if (OwnClientBlock) {
        return Invoice.RawText;
    }
    std::string text;
    size_t from = 0;
    while (from <= Invoice.RawText.size()) {
        const size_t end = std::min(Invoice.RawText.find('\r', from), Invoice.RawText.size());
        const std::string line = Invoice.RawText.substr(from, end - from);
        if (SameText(line.substr(0, 2), "#F")) {
            text += (text.empty() ? "" : "\r") + line;
        }
        from = end + 1;
    }
    return text;
}

}  // namespace

TShown AllShown(const TParsedBon& Bon) {
    return {OpensReceipt(Bon), false, std::vector<bool>(Bon.CommandList.size(), true)};
}

TResultList AnswerLines(const TParsedBon& Bon, const TShown& Shown) {
    TResultList lines;
    if (Shown.Opened) {
        if (const TOperObject* oper = LastOf<TOperObject>(Bon.CommandList)) {
            AddResultLine(oper->RawLine, lines);
        }
        const TInvoiceParam* invoice = FindInvoiceParam(Bon.CommandList);
        if (Bon.FiscalFlag && invoice != nullptr && invoice->InvoiceNo > 0) {
            lines.push_back(InvoiceText(*invoice, Shown.OwnClientBlock));
        }
    }
    for (size_t i = 0; i < Bon.CommandList.size() && i < Shown.Lines.size(); ++i) {
        if (Shown.Lines[i] && !Bon.CommandList[i]->OpensOnly()) {
            AddResultLine(Bon.CommandList[i]->RawLine, lines);
        }
    }
    return lines;
}

std::string QuotedName(const std::string& Path) {
    return '"' + ExtractFileName(Path) + '"';
}

bool TAnswers::WriteAnswer(const std::string& Path, const std::string& Ext, TResultList Lines) {
    const std::string work = WorkFileName(Path);
    const std::string target = ChangeFileExt(Path, Ext);
    const auto known = FPendingAnswers.find(work);
    const bool first = known == FPendingAnswers.end();
    bool inPlace = !first && known->second.InPlace && known->second.Ext == Ext;
    try {
        // An answer already renamed into place is not written again: the shop may have taken it
        // since, and would get a second one. Only its folder's flush is still owed.
        C.NoteFlush(inPlace ? FlushPlacedFile(target) : SaveResultFile(Lines, target, inPlace));
    } catch (const std::exception& e) {
        const uint64_t now = platform::CurrentClock().NowMs();
        uint64_t loggedAt = first ? 0 : known->second.LoggedAtMs;
        if (first || now - loggedAt >= kPendingLogMs) {
            C.DoMessage("File " + QuotedName(Path) + (Ext == ".rep" ? " printed" : " not printed") +
                        ", answer pending: " + e.what());
            loggedAt = now;
        }
        if (first) {
            KeepAnswer(Path, Ext, Lines, false);
        }
        FPendingAnswers[work] = {Path, Ext, std::move(Lines), loggedAt, inPlace};
        return false;
    }
    FPendingAnswers.erase(work);
    if (Ext == ".rep") {
        RemoveFile(RecordFileName(Path));
        RemoveFile(work);
    } else {
        // The kept work file is never answered again, also once the shop takes the ".err" away.
        KeepAnswer(Path, Ext, {}, true);
    }
    return true;
}

void TAnswers::KeepAnswer(const std::string& Path, const std::string& Ext, const TResultList& Lines,
                          bool Answered) {
    const TRecordRead read = ReadReceiptRecord(Path);
    TReceiptRecord record;
    if (read.State == TRecordRead::TState::Whole) {
        if (!Answered && !read.Record.AnswerExt.empty()) {
            return;
        }
        record = read.Record;
    }
    record.AnswerExt = Ext;
    record.AnswerLines = Lines;
    record.Answered = Answered;
    try {
        C.NoteFlush(WriteReceiptRecord(Path, record));
    } catch (const std::exception& e) {
        // A folder that takes no record takes no new file either, so nothing moves the printer
        // before this answer is given or the file is settled again.
        C.DoMessage("File " + QuotedName(Path) +
                    ": its answer could not be kept in its record: " + e.what());
    }
}

bool TAnswers::RemoveFile(const std::string& Path) {
    const std::string refused = DeleteFileReason(Path);
    if (refused.empty()) {
        FRemoveRefused.erase(Path);
        return true;
    }
    if (FRemoveRefused.insert(Path).second) {
        C.DoMessage(refused);
    }
    return false;
}

void TAnswers::WritePendingAnswers() {
    const std::map<std::string, TPendingAnswer> pending = FPendingAnswers;
    for (const auto& entry : pending) {
        WriteAnswer(entry.second.Path, entry.second.Ext, entry.second.Lines);
    }
}

void TAnswers::WriteErrorFile(const std::string& Path, std::string& Message) {
    TResultList lines;
    try {
        lines = LoadTextLines(WorkFileName(Path));
    } catch (const std::exception& e) {
        // Unanswered, it would come back at every tick.
        Message += std::string(" ") + e.what();
    }
    WriteErrorLines(Path, Message, std::move(lines));
}

void TAnswers::WriteErrorLines(const std::string& Path, const std::string& Message,
                               TResultList Lines) {
    if (C.Config().ErrTextInErrFile) {
        Lines.emplace_back();
        Lines.push_back("[ERROR]" + Message);
    }
    InsertDeviceHeader(Lines);
    WriteAnswer(Path, ".err", std::move(Lines));
}

void TAnswers::InsertDeviceHeader(TResultList& ResultList) {
    if (C.PrnInfo().FiscalNo.empty() || !C.HasDriver()) {
        return;
    }
    ResultList.insert(ResultList.begin(),
                      {"FP model name: " + C.PrnInfo().Model, "FP Serial No: " + C.PrnInfo().Serial,
                       "FP fiscal module No: " + C.PrnInfo().FiscalNo, "----"});
}
