#include "FPAxUnit_Run.h"

#include <cmath>

#include "ConstUnit_Program.h"
#include "FPAxUnit_Verdict.h"
#include "FPAxUnit_Wide.h"
#include "SettingsUnit.h"

namespace {

// PLUs from this number on are sold as the printer has them, never programmed from a file.
constexpr int32_t kFirstUnprogrammedPlu = 30000;

}  // namespace

void TReceiptRun::RunBonFile(const std::string& Path, const std::string& Bytes, TRunState& State) {
    TParsedBon& bon = State.Bon;
    TBonParser parser([this](const std::string& text) { C.DoMessage(text); },
                      C.Config().SellByDepartNo);
    parser.Parse(SplitTextLines(Bytes), bon);
    State.Shown.Lines.assign(bon.CommandList.size(), false);

    const bool closes = ClosesReceipt(bon);
    const bool textOnly = OpensReceipt(bon) && !bon.FiscalFlag;
    TReceiptRecord& record = State.Record;
    if (const TRecordKind kind = RecordKindOf(bon); kind != TRecordKind::None) {
        // What tells afterwards whether the receipt was closed or the report ran, on the disk
        // before either begins.
        record = ReadPrinterRecord(kind != TRecordKind::Text);
        record.Kind = kind;
        // Until a text line is answered, a receipt closed for the file holds only its header.
        record.TextSent = !textOnly;
        C.NoteFlush(WriteReceiptRecord(Path, record));
        State.Recorded = true;
    }
    if (OpensReceipt(bon)) {
        OpenReceipt(bon.FiscalFlag, bon.CommandList);
        State.Shown.Opened = true;
    }
    PrintPluList(Path, bon.CommandList, State);
    if (bon.FiscalFlag) {
        const std::optional<std::pair<double, double>> amounts = RecordAmount(Path, State);
        State.Paying = bon.CommandList.size();
        Exec.PayTheRest(amounts ? amounts->first - amounts->second : C.ReceiptRest());
        State.Paying.reset();
    }
    if (!closes) {
        return;
    }
    Exec.CloseReceipt();
    State.Shown.OwnClientBlock = (C.ClientBlocks() & cbOwn) != 0;
    int32_t number = 0;
    // The number alone, as the driver tells why it cannot give it.
    C.CheckHResult(C.Driver()->Get_LastRecieptNo(&number));
    C.CheckLastError();
    try {
        C.PrnInfo().LastInvoiceNo = C.ReadText(&ITavrinoFprnRO::Get_LastInvoiceNo);
    } catch (const std::exception& e) {
        C.DoMessage("Failed to read invoice number: " + std::string(e.what()));
    }
    State.ReceiptNo = number;
    C.PrnInfo().LastRecieptNo = number;
}

TReceiptRecord TReceiptRun::ReadPrinterRecord(bool WithSums) {
    TReceiptRecord record;
    record.LastRecieptNo = C.ReadLastRecieptNo();
    record.Serial = C.ReadText(&ITavrinoFprnRO::Get_FPSerial);
    record.FiscalNo = C.ReadText(&ITavrinoFprnRO::Get_FPFiscalNo);
    if (WithSums) {
        record.FiscalSums = C.ReadFiscalSums();
    }
    return record;
}

void TReceiptRun::OpenReceipt(bool Fiscal, const TCommandList& List) {
    WithContext("Open reciept: ", [&] {
        C.CheckInitialized();
        const TOperObject noOperator;
        const TInvoiceParam noInvoice;
        const TOperObject* oper = LastOf<TOperObject>(List);
        const TInvoiceParam* invoice = FindInvoiceParam(List);
        if (oper == nullptr) {
            oper = &noOperator;
        }
        if (invoice == nullptr) {
            invoice = &noInvoice;
        }
        if (Fiscal) {
            ProgramPluData(List);
        }
        int32_t bonType = 1;
        if (Fiscal && invoice->InvoiceNo > 0) {
            bonType = 4;
        } else if (Fiscal) {
            bonType = 2;
        }
        C.Run([&](int32_t* res) {
            return C.Driver()->StartBon(
                bonType, oper->OperNo, TWideText(oper->OperName), TWideText(C.Config().CashierPass),
                TWideText(std::to_string(invoice->InvoiceNo)), TWideText(invoice->LB),
                TWideText(""), TWideText(invoice->LF), TWideText(invoice->LW),
                TWideText(invoice->LA), TWideText(invoice->LM), res);
        });
    });
}

void TReceiptRun::ProgramPluData(const TCommandList& List) {
    // In department sale mode the article numbers are departments, not PLUs.
    if (C.Config().SellByDepartNo) {
        return;
    }
    WithContext("Update plu data: ", [&] {
        C.CheckInitialized();
        for (const auto& cmd : List) {
            const auto* plu = dynamic_cast<const TPluObj*>(cmd.get());
            const int32_t number = plu == nullptr ? 0 : StrToIntDef(plu->PluNo, 0);
            if (number < 1 || number >= kFirstUnprogrammedPlu) {
                continue;
            }
            platform::ComPtr<IConfPLUData> data;
            C.CheckHResult(C.Driver()->GetPluData(number, data.Receive()));
            int32_t code = 0;
            C.CheckHResult(C.Driver()->Get_LastErrorCode(&code));
            if (code > 0) {
                throw EAbort(C.LastErrorMsg());
            }
            C.Run([&](int32_t* res) {
                return C.Driver()->SetPluData(number, TWideText(plu->PluName), 1, plu->VatGroup,
                                              plu->AlteID, TWideText(plu->AlteName), plu->AltePrice,
                                              plu->Price, TWideText(Trim(plu->UnitName)), res);
            });
        }
    });
}

std::optional<std::pair<double, double>> TReceiptRun::RecordAmount(const std::string& Path,
                                                                   TRunState& State) {
    TReceiptRecord& record = State.Record;
    if (record.Kind != TRecordKind::Fiscal || record.Amount) {
        return std::nullopt;
    }
    std::pair<double, double> amounts;
    WithContext("Read receipt total: ", [&] { amounts = C.ReceiptAmounts(); });
    record.Amount = std::llround(amounts.first * 100);
    C.NoteFlush(WriteReceiptRecord(Path, record));
    return amounts;
}

// Runs each command of a receipt file's list by its kind.
class TReceiptRun::TListRunner : public TCommandVisitor {
public:
    TListRunner(TReceiptRun& Run, const std::string& Path, TRunState& State, size_t At)
        : P(Run), FPath(Path), FState(State), FAt(At) {}

    void Visit(TPluObj& Cmd) override { P.Exec.PrintPlu(Cmd); }
    void Visit(TDiscountObject& Cmd) override { P.Exec.PrintDiscount(Cmd); }
    void Visit(TStatusObject& Cmd) override { P.Exec.GetStatus(Cmd); }
    void Visit(TLineObject& Cmd) override { P.RunTextLine(FPath, Cmd, FState); }
    void Visit(TPaymentObject& Cmd) override {
        P.RecordAmount(FPath, FState);
        FState.Paying = FAt;
        const double sum = P.Exec.PrintPayment(Cmd);
        FState.Paying.reset();
        FState.Tendered += std::llround(sum * Cmd.PayCourse * 100);
    }
    void Visit(TCopyBon& Cmd) override {
        P.Exec.CheckCopyCanRun(Cmd);
        P.RunLastingCommand([&] { P.Exec.PrintCopyBon(Cmd); }, FState);
    }
    void Visit(TInOutAmount& Cmd) override {
        P.RunLastingCommand([&] { P.Exec.PrintInOutAmount(Cmd); }, FState);
    }
    void Visit(TReportObject& Cmd) override { P.RunReportLine(Cmd, FState); }
    void Visit(TOperObject&) override {}
    void Visit(TInvoiceParam&) override {}

private:
    TReceiptRun& P;
    const std::string& FPath;
    TRunState& FState;
    size_t FAt;
};

void TReceiptRun::PrintPluList(const std::string& Path, const TCommandList& List,
                               TRunState& State) {
    WithContext("Print plu list: ", [&] {
        for (size_t i = 0; i < List.size(); ++i) {
            TCmdObject& object = *List[i];
            if (object.OpensOnly()) {
                continue;
            }
            TListRunner runner(*this, Path, State, i);
            object.Accept(runner);
            State.Shown.Lines[i] = true;
        }
    });
}

void TReceiptRun::RunTextLine(const std::string& Path, const TLineObject& Line, TRunState& State) {
    TReceiptRecord& record = State.Record;
    if (record.Kind != TRecordKind::Text || record.TextSent) {
        Exec.PrintLine(Line);
        return;
    }
    // Marked before and after the receipt's first text line: a closed receipt holds some of the
    // file's text only once a line was answered, and may hold it once one went out.
    record.TextWritten = true;
    C.NoteFlush(WriteReceiptRecord(Path, record));
    try {
        Exec.PrintLine(Line);
    } catch (const std::exception&) {
        if (!C.LinkFault()) {
            record.TextWritten = false;  // refused, or never written
            C.NoteFlush(WriteReceiptRecord(Path, record));
        }
        throw;
    }
    record.TextSent = true;
    record.TextWritten = false;
    C.NoteFlush(WriteReceiptRecord(Path, record));
}

void TReceiptRun::RunReportLine(const TReportObject& Report, TRunState& State) {
    try {
        Exec.CheckReportCanRun(Report);
    } catch (const std::exception&) {
        // The report never went out: its record has nothing to settle.
        if (State.Record.Kind == TRecordKind::ZReport) {
            State.Recorded = false;
        }
        throw;
    }
    if (State.Record.Kind == TRecordKind::ZReport && Report.ReportType == ReportKind::Z) {
        RunDailyReport(Report, State);
        return;
    }
    RunLastingCommand([&] { Exec.PrintReport(Report); }, State);
}

void TReceiptRun::RunLastingCommand(const std::function<void()>& Send, TRunState& State) {
    try {
        Send();
    } catch (const std::exception&) {
        // A refusal in the printer's own answer leaves nothing done.
        State.MayHaveRun = State.MayHaveRun || C.LinkFault();
        throw;
    }
    State.MayHaveRun = true;
}

void TReceiptRun::RunDailyReport(const TReportObject& Report, TRunState& State) {
    // Whatever the printer answered once the report went out, the day's sums tell whether it
    // ran: a failure leaves it to the settling, which reads them again or waits for them.
    try {
        Exec.PrintReport(Report);
    } catch (const std::exception&) {
        // A refusal in the printer's answer may come with a report that ran; nothing else can
        // tell it where the day's sums were 0.
        if (C.NeverTaken() || (!C.LinkFault() && AllZero(*State.Record.FiscalSums))) {
            State.Recorded = false;
        }
        throw;
    }
    State.MayHaveRun = true;
    const std::optional<TFiscalSums> now = C.TryReadFiscalSums();
    if (now && ReportRanBySums(*State.Record.FiscalSums, *now) == false) {
        throw EAbort("Print report:" + Report.RawLine +
                     " fail The day's fiscal sums did not change: the report did not run.");
    }
}
