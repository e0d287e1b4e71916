#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "ConstUnit_Program.h"
#include "FPAxUnit.h"
#include "FPAxUnit_Files.h"
#include "FPAxUnit_Parser.h"
#include "FPAxUnit_Wide.h"
#include "FPAxUnit_Work.h"
#include "FolderScan.h"
#include "SettingsUnit.h"

namespace {

// PLUs from this number on are sold as the printer has them, never programmed from a file.
constexpr int32_t kFirstUnprogrammedPlu = 30000;
// An answer must never be empty of reason, or the kept work file would be left unexplained.
const char* const kNoErrorText = "Unknown error.";
// The driver's codes of the link and the packet; from the second on, of the printer's answer.
constexpr int32_t kFirstLinkError = 101;
constexpr int32_t kFirstAnswerError = 200;

// The pair of the settings' map that changes PayType: the first one from it, when it names a type
// to change to.
const TPayTypePair* RemapPairOf(const TSettings& Settings, int32_t PayType) {
    for (const TPayTypePair& pair : Settings.PayTypeMap) {
        if (pair.FromType == PayType) {
            return pair.ToType > 0 ? &pair : nullptr;
        }
    }
    return nullptr;
}

}  // namespace

bool TFPPrinter::ProcessFiles(const std::vector<std::string>& List) {
    int failed = 0;
    try {
        RemoveAnsweredWorkFiles();
        if (List.empty() && UnansweredWorkFiles().empty()) {
            throw EAbort("No files in list");
        }
        CheckInitialized();
        if (!SettleWorkFiles()) {
            ++failed;
        }
        const std::string folder = ReceiptFolder(Config());
        for (const std::string& entry : List) {
            if (FStopTakingFiles) {
                break;
            }
            // A new receipt printed while an earlier one is unsettled could be taken for it; an
            // answer waiting for the folder holds only its own file, unless the folder takes no
            // writes at all.
            if (!FUnsettled.empty() || (!FPendingAnswers.empty() && !FolderTakesWrites(folder))) {
                break;
            }
            const std::string name = entry.substr(entry.find('\t') + 1);
            const std::string path = folder + name;
            if (!PathExists(path)) {
                DoMessage("Not found file \"" + path + "\"");
                continue;
            }
            if (!FGate.WriterDone(path)) {
                continue;
            }
            std::string error;
            if (ProcessFile(path, error)) {
                ++FDoneCount;
            } else {
                // A file waiting for the printer has no verdict yet.
                if (FUnsettled.count(WorkFileName(path)) == 0) {
                    DoMessage("Failed process file \"" + name + "\": " + error);
                }
                ++failed;
            }
        }
    } catch (const std::exception& e) {
        DoMessage("Process files fail: " + std::string(e.what()));
        return false;
    }
    return failed == 0;
}

bool TFPPrinter::ProcessFile(const std::string& Path, std::string& ErrorText) {
    ErrorText.clear();
    const std::string work = WorkFileName(Path);
    // An answer folder never holds both answers for one receipt name. What cannot be deleted
    // is logged: the new answer or record then cannot take its place either, and says so.
    for (const std::string& stale :
         {ChangeFileExt(Path, ".rep"), work, ChangeFileExt(Path, ".err"), RecordFileName(Path)}) {
        RemoveFile(stale);
    }

    TResultList result;
    std::string bytes;
    TRunState state;
    if (::rename(Path.c_str(), work.c_str()) != 0) {
        // Without a work file the receipt keeps its name and is found again by the next scan.
        ErrorText = "Can't rename file. Check permissions : " + Config().BonFolder + " " +
                    std::strerror(errno);
        return false;
    }
    try {
        bytes = LoadFileBytes(work);
        RunBonFile(Path, bytes, result, state);
    } catch (const std::exception& e) {
        ErrorText = *e.what() != '\0' ? e.what() : kNoErrorText;
        if (state.Recorded) {
            FinishPaidReceipt(Path, state, result);
            FUnsettled[work] = {Path, std::move(result), ErrorText};
            if (SettleReceipt(Path, ErrorText) != TSettled::Printed) {
                return false;
            }
            ErrorText.clear();
            return true;
        }
        if (state.MayHaveRun) {
            ErrorText += std::string(" The command may have reached the printer") + kDoubtEnd;
        }
        WriteErrorFile(Path, ErrorText);
        return false;
    }

    InsertDeviceHeader(result);
    if (!WriteAnswer(Path, ".rep", std::move(result))) {
        return true;
    }
    // A receipt written again under the same name while this one ran is a new receipt, unless
    // it repeats the one just printed.
    if (PathExists(Path)) {
        std::string again;
        try {
            again = LoadFileBytes(Path);
        } catch (const EAbort&) {
            again.clear();
        }
        if (again == bytes) {
            RemoveFile(Path);
        } else {
            DoMessage("File \"" + Path + "\" was written again while it was printed. " +
                      "Left for the next scan.");
        }
    }
    return true;
}

void TFPPrinter::RunBonFile(const std::string& Path, const std::string& Bytes,
                            TResultList& ResultList, TRunState& State) {
    TParsedBon& bon = State.Bon;
    TBonParser parser([this](const std::string& text) { DoMessage(text); },
                      Config().SellByDepartNo);
    parser.Parse(SplitTextLines(Bytes), bon);

    const bool closes = ClosesReceipt(bon);
    const bool textOnly = bon.TextLineCount >= 1 && !bon.ReportFlag && !bon.FiscalFlag;
    TReceiptRecord& record = State.Record;
    if (const TRecordKind kind = RecordKindOf(bon); kind != TRecordKind::None) {
        // What tells afterwards whether the receipt was closed or the report ran, on the disk
        // before either begins.
        record = ReadPrinterRecord(kind != TRecordKind::Text);
        record.Kind = kind;
        // Until a text line is answered, a receipt closed for the file holds only its header.
        record.TextSent = !textOnly;
        NoteFlush(WriteReceiptRecord(Path, record));
        State.Recorded = true;
    }
    if (textOnly) {
        OpenReceipt(false, bon.CommandList, ResultList);
    } else if (bon.FiscalFlag) {
        OpenReceipt(true, bon.CommandList, ResultList);
    }
    PrintPluList(Path, bon.CommandList, ResultList, State);
    if (bon.FiscalFlag) {
        const std::optional<std::pair<double, double>> amounts = RecordAmount(Path, State);
        State.Paying = bon.CommandList.size();
        PayTheRest(amounts ? amounts->first - amounts->second : ReceiptRest());
        State.Paying.reset();
    }
    if (!closes) {
        return;
    }
    CloseReceipt();
    int32_t number = 0;
    // The number alone, as the driver tells why it cannot give it.
    CheckHResult(Driver()->Get_LastRecieptNo(&number));
    CheckLastError();
    try {
        FPrnInfo.LastInvoiceNo = ReadText(&ITavrinoFprnRO::Get_LastInvoiceNo);
    } catch (const std::exception& e) {
        DoMessage("Failed to read invoice number: " + std::string(e.what()));
    }
    ResultList.insert(ResultList.begin(), "Reciept No: " + std::to_string(number));
    FPrnInfo.LastRecieptNo = number;
}

int32_t TFPPrinter::ReadLastRecieptNo() {
    int32_t number = 0;
    WithContext("Failed to read reciept number: ", [&] {
        CheckHResult(Driver()->Get_LastRecieptNo(&number));
        CheckLastError();
    });
    return number;
}

TRecordKind RecordKindOf(const TParsedBon& Bon) {
    const TReportObject* report = LastOf<TReportObject>(Bon.CommandList);
    if (ClosesReceipt(Bon)) {
        return Bon.FiscalFlag ? TRecordKind::Fiscal : TRecordKind::Text;
    }
    return report != nullptr && report->ReportType == ReportKind::Z ? TRecordKind::ZReport
                                                                    : TRecordKind::None;
}

TReceiptRecord TFPPrinter::ReadPrinterRecord(bool WithSums) {
    TReceiptRecord record;
    record.LastRecieptNo = ReadLastRecieptNo();
    record.Serial = ReadText(&ITavrinoFprnRO::Get_FPSerial);
    record.FiscalNo = ReadText(&ITavrinoFprnRO::Get_FPFiscalNo);
    if (WithSums) {
        record.FiscalSums = ReadFiscalSums();
    }
    return record;
}

TFiscalSums TFPPrinter::ReadFiscalSums() {
    using TGetter = platform::HRESULT (IXReportData::*)(double*);
    static const TGetter kGetters[] = {
        &IXReportData::Get_Total,   &IXReportData::Get_TotPay1,  &IXReportData::Get_TotPay2,
        &IXReportData::Get_TotPay3, &IXReportData::Get_TotPay4,  &IXReportData::Get_TotPay5,
        &IXReportData::Get_TotPay6, &IXReportData::Get_TotPay7,  &IXReportData::Get_TotPay8,
        &IXReportData::Get_TotPay9, &IXReportData::Get_TotPay10, &IXReportData::Get_TotPay11};
    TFiscalSums sums;
    WithContext("Failed to read the day's fiscal sums: ", [&] {
        platform::ComPtr<IXReportData> data;
        CheckHResult(Driver()->GetXReportData(data.Receive()));
        CheckLastError();
        if (!data) {
            throw EAbort("No X report data.");
        }
        for (const TGetter getter : kGetters) {
            double value = 0;
            CheckHResult((data.Get()->*getter)(&value));
            sums.push_back(std::llround(value * 100));
        }
    });
    return sums;
}

int32_t TFPPrinter::LastErrorCode() {
    int32_t code = 0;
    return platform::SUCCEEDED(Driver()->Get_LastErrorCode(&code)) ? code : 0;
}

bool TFPPrinter::NeverTaken() {
    const int32_t code = LastErrorCode();
    return code != 0 && NoFrameTaken(code, LastErrorMsg());
}

bool TFPPrinter::LinkFault() {
    const int32_t code = LastErrorCode();
    return code >= kFirstLinkError && code < kFirstAnswerError &&
           !NoFrameTaken(code, LastErrorMsg());
}

std::optional<TFiscalSums> TFPPrinter::TryReadFiscalSums() {
    try {
        return ReadFiscalSums();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void TFPPrinter::NoteFlush(const std::string& Warning) {
    if (!Warning.empty()) {
        DoMessage(Warning);
    }
}

void TFPPrinter::WriteErrorFile(const std::string& Path, std::string& Message) {
    TResultList lines;
    try {
        lines = LoadTextLines(WorkFileName(Path));
    } catch (const std::exception& e) {
        // Unanswered, it would come back at every tick.
        if (Message.find(e.what()) == std::string::npos) {
            Message += std::string(" ") + e.what();
        }
    }
    if (Config().ErrTextInErrFile) {
        lines.emplace_back();
        lines.push_back("[ERROR]" + Message);
    }
    InsertDeviceHeader(lines);
    WriteAnswer(Path, ".err", std::move(lines));
}

void TFPPrinter::OpenReceipt(bool Fiscal, const TCommandList& List, TResultList& ResultList) {
    WithContext("Open reciept: ", [&] {
        CheckInitialized();
        const TOperObject noOperator;
        const TInvoiceParam noInvoice;
        const TOperObject* oper = LastOf<TOperObject>(List);
        const TInvoiceParam* invoice = FindInvoiceParam(List);
        if (oper != nullptr) {
            AddResultLine(oper->RawLine, ResultList);
        } else {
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
            ResultList.push_back(invoice->RawText);
        } else if (Fiscal) {
            bonType = 2;
        }
        Run([&](int32_t* res) {
            return Driver()->StartBon(
                bonType, oper->OperNo, TWideText(oper->OperName), TWideText(Config().CashierPass),
                TWideText(std::to_string(invoice->InvoiceNo)), TWideText(invoice->LB),
                TWideText(""), TWideText(invoice->LF), TWideText(invoice->LW),
                TWideText(invoice->LA), TWideText(invoice->LM), res);
        });
    });
}

void TFPPrinter::ProgramPluData(const TCommandList& List) {
    // In department sale mode the article numbers are departments, not PLUs.
    if (Config().SellByDepartNo) {
        return;
    }
    WithContext("Update plu data: ", [&] {
        CheckInitialized();
        for (const auto& cmd : List) {
            const auto* plu = dynamic_cast<const TPluObj*>(cmd.get());
            const int32_t number = plu == nullptr ? 0 : StrToIntDef(plu->PluNo, 0);
            if (number < 1 || number >= kFirstUnprogrammedPlu) {
                continue;
            }
            platform::ComPtr<IConfPLUData> data;
            CheckHResult(Driver()->GetPluData(number, data.Receive()));
            int32_t code = 0;
            CheckHResult(Driver()->Get_LastErrorCode(&code));
            if (code > 0) {
                throw EAbort(LastErrorMsg());
            }
            Run([&](int32_t* res) {
                return Driver()->SetPluData(number, TWideText(plu->PluName), 1, plu->VatGroup,
                                            plu->AlteID, TWideText(plu->AlteName), plu->AltePrice,
                                            plu->Price, TWideText(Trim(plu->UnitName)), res);
            });
        }
    });
}

std::optional<std::pair<double, double>> TFPPrinter::RecordAmount(const std::string& Path,
                                                                  TRunState& State) {
    TReceiptRecord& record = State.Record;
    if (record.Kind != TRecordKind::Fiscal || record.Amount) {
        return std::nullopt;
    }
    std::pair<double, double> amounts;
    WithContext("Read receipt total: ", [&] { amounts = ReceiptAmounts(); });
    record.Amount = std::llround(amounts.first * 100);
    NoteFlush(WriteReceiptRecord(Path, record));
    return amounts;
}

// Runs each command of a receipt file's list by its kind.
class TFPPrinter::TListRunner : public TCommandVisitor {
public:
    TListRunner(TFPPrinter& Printer, const std::string& Path, TRunState& State, size_t At)
        : P(Printer), FPath(Path), FState(State), FAt(At) {}

    void Visit(TPluObj& Cmd) override { P.PrintPlu(Cmd); }
    void Visit(TDiscountObject& Cmd) override { P.PrintDiscount(Cmd); }
    void Visit(TStatusObject& Cmd) override { P.GetStatus(Cmd); }
    void Visit(TLineObject& Cmd) override { P.RunTextLine(FPath, Cmd, FState); }
    void Visit(TPaymentObject& Cmd) override {
        P.RecordAmount(FPath, FState);
        FState.Paying = FAt;
        const double sum = P.PrintPayment(Cmd);
        FState.Paying.reset();
        FState.Tendered += std::llround(sum * Cmd.PayCourse * 100);
    }
    void Visit(TCopyBon& Cmd) override {
        P.RunLastingCommand([&] { P.PrintCopyBon(Cmd); }, FState);
    }
    void Visit(TInOutAmount& Cmd) override {
        P.RunLastingCommand([&] { P.PrintInOutAmount(Cmd); }, FState);
    }
    void Visit(TReportObject& Cmd) override { P.RunReportLine(Cmd, FState); }
    void Visit(TOperObject&) override {}
    void Visit(TInvoiceParam&) override {}

private:
    TFPPrinter& P;
    const std::string& FPath;
    TRunState& FState;
    size_t FAt;
};

void TFPPrinter::PrintPluList(const std::string& Path, const TCommandList& List,
                              TResultList& ResultList, TRunState& State) {
    WithContext("Print plu list: ", [&] {
        for (size_t i = 0; i < List.size(); ++i) {
            TCmdObject& object = *List[i];
            if (object.OpensOnly()) {
                continue;
            }
            TListRunner runner(*this, Path, State, i);
            object.Accept(runner);
            AddResultLine(object.RawLine, ResultList);
        }
    });
}

void TFPPrinter::RunTextLine(const std::string& Path, const TLineObject& Line, TRunState& State) {
    TReceiptRecord& record = State.Record;
    if (record.Kind != TRecordKind::Text || record.TextSent) {
        PrintLine(Line);
        return;
    }
    // Marked before and after the receipt's first text line: a closed receipt holds some of the
    // file's text only once a line was answered, and may hold it once one went out.
    record.TextWritten = true;
    NoteFlush(WriteReceiptRecord(Path, record));
    try {
        PrintLine(Line);
    } catch (const std::exception&) {
        if (!LinkFault()) {
            record.TextWritten = false;  // refused, or never written
            NoteFlush(WriteReceiptRecord(Path, record));
        }
        throw;
    }
    record.TextSent = true;
    record.TextWritten = false;
    NoteFlush(WriteReceiptRecord(Path, record));
}

void TFPPrinter::RunReportLine(const TReportObject& Report, TRunState& State) {
    try {
        CheckReportCanRun(Report);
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
    RunLastingCommand([&] { PrintReport(Report); }, State);
}

void TFPPrinter::RunLastingCommand(const std::function<void()>& Send, TRunState& State) {
    try {
        Send();
    } catch (const std::exception&) {
        // A refusal in the printer's own answer leaves nothing done.
        State.MayHaveRun = State.MayHaveRun || LinkFault();
        throw;
    }
    State.MayHaveRun = true;
}

void TFPPrinter::RunDailyReport(const TReportObject& Report, TRunState& State) {
    // Whatever the printer answered once the report went out, the day's sums tell whether it
    // ran: a failure leaves it to the settling, which reads them again or waits for them.
    try {
        PrintReport(Report);
    } catch (const std::exception&) {
        // A refusal in the printer's answer may come with a report that ran; nothing else can
        // tell it where the day's sums were 0.
        if (NeverTaken() || (!LinkFault() && AllZero(*State.Record.FiscalSums))) {
            State.Recorded = false;
        }
        throw;
    }
    State.MayHaveRun = true;
    const std::optional<TFiscalSums> now = TryReadFiscalSums();
    if (now && ReportRanBySums(*State.Record.FiscalSums, *now) == false) {
        throw EAbort("Print report:" + Report.RawLine +
                     " fail The day's fiscal sums did not change: the report did not run.");
    }
}

void TFPPrinter::AddResultLine(const std::string& Line, TResultList& ResultList) {
    if (!Trim(Line).empty()) {
        ResultList.push_back(Line);
    }
}

std::pair<double, double> TFPPrinter::ReceiptAmounts() {
    platform::ComPtr<IRecieptData> data;
    CheckHResult(Driver()->GetRecieptStatus(data.Receive()));
    CheckLastError();
    if (!data) {
        throw EAbort("No reciept data.");
    }
    double total = 0;
    double payed = 0;
    CheckHResult(data->Get_TotalAmnt(&total));
    CheckHResult(data->Get_TotalPayed(&payed));
    return {total, payed};
}

double TFPPrinter::ReceiptRest() {
    const auto [total, payed] = ReceiptAmounts();
    return total - payed;
}

void TFPPrinter::PayTheRest(double Rest) {
    if (Rest > 1E-12) {
        Run([&](int32_t* res) { return Driver()->AddPayment(1, TWideText(""), Rest, 1.0, res); });
        DoMessage("Amount autopaid : " + FormatFloat("0.00", Rest));
    }
}

void TFPPrinter::FinishPaidReceipt(const std::string& Path, TRunState& State,
                                   TResultList& ResultList) {
    if (!State.Paying || State.Record.Kind != TRecordKind::Fiscal) {
        return;
    }
    const TCommandList& list = State.Bon.CommandList;
    // Whether it ran, the day's payment totals tell once the receipt is settled.
    if (*State.Paying < list.size()) {
        AddResultLine(list[*State.Paying]->RawLine, ResultList);
    }
    try {
        // Tendered beyond the payments answered: the one cut off ran.
        const auto [total, payed] = ReceiptAmounts();
        if (std::llround(payed * 100) <= State.Tendered) {
            return;
        }
        bool paid = false;
        for (size_t i = *State.Paying + 1; i < list.size(); ++i) {
            if (auto* payment = dynamic_cast<TPaymentObject*>(list[i].get())) {
                PrintPayment(*payment);
                AddResultLine(payment->RawLine, ResultList);
                paid = true;
            }
        }
        PayTheRest(paid ? ReceiptRest() : total - payed);
        CloseReceipt();
    } catch (const std::exception& e) {
        DoMessage("File \"" + ExtractFileName(Path) +
                  "\": its receipt could not be paid and closed as the file says: " + e.what());
    }
}

void TFPPrinter::CloseReceipt() {
    WithContext("Close reciept: ",
                [&] { Run([&](int32_t* res) { return Driver()->EndBon(res); }); });
}

double TFPPrinter::PrintPayment(TPaymentObject& Payment) {
    double sum = 0;
    WithContext("Add payment: Pay" + std::to_string(Payment.PayType) + " = " +
                    FormatFloat("0.00", Payment.Amount) + " fail ",
                [&] {
                    sum = Payment.Amount == 0 ? ReceiptRest() : Payment.Amount;
                    if (Payment.PayType != 1) {
                        RemapPayType(Payment);
                    }
                    Run([&](int32_t* res) {
                        return Driver()->AddPayment(Payment.PayType, TWideText(Payment.PayName),
                                                    sum, Payment.PayCourse, res);
                    });
                });
    return sum;
}

int32_t SentPayType(const TSettings& Settings, const TPaymentObject& Payment) {
    const TPayTypePair* pair =
        Payment.PayType == 1 ? nullptr : RemapPairOf(Settings, Payment.PayType);
    return pair != nullptr ? pair->ToType : Payment.PayType;
}

void TFPPrinter::RemapPayType(TPaymentObject& Payment) {
    if (const TPayTypePair* pair = RemapPairOf(Config(), Payment.PayType)) {
        Payment.PayType = pair->ToType;
        Payment.PayName.clear();
        DoMessage("[PrintPayment]Pay Type is changed. Used defined in ini file.");
    }
}

void TFPPrinter::InsertDeviceHeader(TResultList& ResultList) {
    if (FPrnInfo.FiscalNo.empty() || !FDriver) {
        return;
    }
    ResultList.insert(ResultList.begin(),
                      {"FP model name: " + FPrnInfo.Model, "FP Serial No: " + FPrnInfo.Serial,
                       "FP fiscal module No: " + FPrnInfo.FiscalNo, "----"});
}
