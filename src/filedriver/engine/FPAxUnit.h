#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ComPtr.h"
#include "ConstUnit.h"
#include "FPAxUnit_Commands.h"
#include "FPAxUnit_Gate.h"
#include "FPAxUnit_Parser.h"
#include "FPAxUnit_Verdict.h"
#include "FPAxUnit_Work.h"
#include "Kalvora_TLB.h"
#include "PrinterAccess.h"

// The program's only way to the printer: the driver object, reached through its automation
// interface, and the receipt-file engine on top of it. Failures inside an operation are EAbort
// with the driver's LastErrorMsg, prefixed by each step's context.
class TFPPrinter : public TPrinterAccess {
public:
    // Creates the driver object by its class identifier; a failure raises EAbort.
    TFPPrinter();
    // Works with a driver object made elsewhere (nullptr: every operation reports "Printer not
    // initialized.").
    explicit TFPPrinter(platform::ComPtr<ITavrinoFprnRO> Driver);
    ~TFPPrinter() override;
    TFPPrinter(const TFPPrinter&) = delete;
    TFPPrinter& operator=(const TFPPrinter&) = delete;

    void SetOnMessage(TMessageEvent OnMessage) override { FOnMessage = std::move(OnMessage); }
    const TPrnInfo& PrnInfo() const override { return FPrnInfo; }
    TPrnInfo& PrnInfo() { return FPrnInfo; }
    // Held for the calls that follow, which read no other settings.
    void UseSettings(const TSettings& Copy) override { FSettings = Copy; }
    // Receipt files done since creation.
    int32_t DoneCount() const override { return FDoneCount; }

    // ---- Connection and menu operations (FPAxUnit.cpp) ----------------------------------------
    // False after reporting the failure through the message event.
    bool ConnectRS232(const std::string& Port, int32_t Speed) override;
    bool ConnectTCP(const std::string& Address, int32_t Port) override;
    bool ReadPrinterInfo(bool WithClock) override;
    // Kind (ReportKind): FMDate takes Detailed, Depart takes Flag as reset, FMBlock takes Flag as
    // detailed; any other kind does nothing.
    bool RunManualReport(int32_t Kind, bool Flag, TDateTime StartDate, TDateTime EndDate,
                         bool Detailed, int32_t StartBlock, int32_t EndBlock) override;
    bool ReadDepartment(int32_t Number, TDepartmentInf& Department) override;
    bool WriteDepartment(int32_t Number, const TDepartmentInf& Department) override;
    // Never raises; a refused disconnection is reported.
    void DisconnectPRN() override;
    // These raise EAbort with their own prefix.
    void PrintTestReceipt() override;
    void PrintDiagReceipt() override;
    void CopyLastReceipt() override;
    void SumInOut(double Amount) override;

    // ---- Receipt files (FPAxUnit_Execute.cpp) -------------------------------------------------
    // Runs the files of List ("<time stamp>\t<file name>", names in the receipt folder); True
    // when none failed. Work files of earlier runs are settled first; while one of them waits,
    // no new file is taken. A file its writer still holds is left for a later call.
    bool ProcessFiles(const std::vector<std::string>& List) override;
    // Runs one receipt file and answers it with ".rep" when a receipt of it was printed, or with
    // ".err" beside the kept work file ".$$$" when none was; on failure ErrorText holds the
    // message. A failed file whose receipt the printer cannot be asked about yet, or whose
    // answer the folder refuses, keeps its work file unanswered for a later call.
    bool ProcessFile(const std::string& Path, std::string& ErrorText);
    // Safe on any thread, also while ProcessFiles runs: from now on no further file is taken,
    // the one under way being finished and answered.
    void StopTakingFiles() override { FStopTakingFiles = true; }

    // ---- Files still to be answered (FPAxUnit_Settle.cpp) -------------------------------------
    // Without the printer: writes the answers the folder refused before.
    void WritePendingAnswers() override;
    // Drops the work files (and records) left beside their ".rep".
    void RemoveAnsweredWorkFiles() override;
    // True when a batch is due: a work file waits for the printer, or NewFiles and no answer
    // waits.
    bool BatchDue(bool NewFiles) override;
    // A work file of the receipt folder waits for the printer to tell whether its receipt was
    // closed; another receipt printed meanwhile could be taken for it.
    bool HasUnsettledFiles() override;

private:
    using TResultList = std::vector<std::string>;

    // The copy handed over, or, used on one thread alone, the process-wide settings.
    const TSettings& Config() const { return FSettings ? *FSettings : Settings(); }
    void DoMessage(const std::string& Text);
    void DoError(const std::string& Context, const std::exception& E);
    ITavrinoFprnRO* Driver();
    void CheckInitialized();
    // A failed call at the interface: EAbort with its reason.
    void CheckHResult(platform::HRESULT Result);
    // Calls a member with the result Res; a Res other than 0 is EAbort with LastErrorMsg.
    template <class Member>
    void Run(Member&& Call) {
        int32_t res = 500;
        CheckHResult(Call(&res));
        if (res != 0) {
            throw EAbort(LastErrorMsg());
        }
    }
    void CheckLastError();
    std::string LastErrorMsg();
    // Reads a text property of the driver.
    std::string ReadText(platform::HRESULT (ITavrinoFprnRO::*Getter)(platform::BSTR*));

    // What is known of a failed file whose receipt is still to be settled.
    struct TUnsettled {
        std::string Path;   // the receipt file
        TResultList Lines;  // the answer's lines but the receipt number and the device header
        std::string Error;
        bool Recovered = false;  // left by an interrupted run
        bool Logged = false;
    };
    // An answer the folder refused, tried again every tick.
    struct TPendingAnswer {
        std::string Path;
        std::string Ext;
        TResultList Lines;
        uint64_t LoggedAtMs = 0;
    };
    enum class TSettled { Printed, NotPrinted, Waiting };
    // How far a receipt file got on the printer.
    struct TRunState {
        bool Recorded = false;  // its record is written: a receipt of it may be open
        // A command that moves cash or prints a report or copy ran, or may have reached the
        // printer before the link failed: sending the file again could repeat it.
        bool MayHaveRun = false;
        // What its record holds, when it has one.
        TReceiptRecord Record;
        TParsedBon Bon;
        // The payment under way, by its place in the list (the list's size: the rest paid at
        // the end), and what the payments before it tendered, in hundredths.
        std::optional<size_t> Paying;
        int64_t Tendered = 0;
    };

    // Receipt-file steps (FPAxUnit_Execute.cpp)
    void RunBonFile(const std::string& Path, const std::string& Bytes, TResultList& ResultList,
                    TRunState& State);
    int32_t ReadLastRecieptNo();
    // The record of a receipt or report about to begin; with the day's fiscal sums when asked.
    TReceiptRecord ReadPrinterRecord(bool WithSums);
    TFiscalSums ReadFiscalSums();
    // None when they cannot be read.
    std::optional<TFiscalSums> TryReadFiscalSums();
    // The failed call's error is one of the link, not the printer's answer: the command may
    // have reached the printer.
    bool LinkFault();
    // The printer took no frame of the failed call: none was written whole, or NAK answered each.
    bool NeverTaken();
    int32_t LastErrorCode();
    void OpenReceipt(bool Fiscal, const TCommandList& List, TResultList& ResultList);
    void ProgramPluData(const TCommandList& List);
    // Writes a fiscal receipt's total into its record before its first payment goes out: a
    // receipt without it was never paid. The receipt's total and paid sum, when it read them.
    std::optional<std::pair<double, double>> RecordAmount(const std::string& Path,
                                                          TRunState& State);
    void PrintPluList(const std::string& Path, const TCommandList& List, TResultList& ResultList,
                      TRunState& State);
    // Runs a text line; the first of a receipt of text alone is marked in its record.
    void RunTextLine(const std::string& Path, const TLineObject& Line, TRunState& State);
    class TListRunner;
    // Sends a cash move, report or copy, whose effect stays whatever becomes of the file.
    void RunLastingCommand(const std::function<void()>& Send, TRunState& State);
    // A report line: a daily report with reset of a recorded file as RunDailyReport runs it.
    void RunReportLine(const TReportObject& Report, TRunState& State);
    // A report is not sent while the printer reports a fault, an open cover or no paper.
    void CheckReportCanRun(const TReportObject& Report);
    // A daily report with reset of a recorded file.
    void RunDailyReport(const TReportObject& Report, TRunState& State);
    void PayTheRest(double Rest);
    // A receipt cut off at a payment the printer took can no longer be voided: it is paid on
    // with the file's own payment lines and closed as the file closes it, its lines added to
    // ResultList. Any other is left to the settling.
    void FinishPaidReceipt(const std::string& Path, TRunState& State, TResultList& ResultList);
    void CloseReceipt();
    void AddResultLine(const std::string& Line, TResultList& ResultList);
    // Executors (FPAxUnit_Executors.cpp, but the payment's)
    void PrintPlu(const TPluObj& Plu);
    void PrintDiscount(const TDiscountObject& Discount);
    void PrintLine(const TLineObject& Line);
    // Returns the amount sent.
    double PrintPayment(TPaymentObject& Payment);
    void PrintCopyBon(const TCopyBon& Copy);
    void PrintInOutAmount(const TInOutAmount& InOut);
    void PrintReport(const TReportObject& Report);
    void GetStatus(const TStatusObject& Status);
    void RemapPayType(TPaymentObject& Payment);
    // TotalAmnt and TotalPayed of the open receipt.
    std::pair<double, double> ReceiptAmounts();
    double ReceiptRest();
    void InsertDeviceHeader(TResultList& ResultList);
    // A work file that cannot be read is answered all the same, Message then ending in why.
    void WriteErrorFile(const std::string& Path, std::string& Message);

    // Logs a folder's refusal of the flush to the disk; the durable writes give each one once.
    void NoteFlush(const std::string& Warning);
    // Deletes the file Path; a refusal is logged once for that file. True when it is gone.
    bool RemoveFile(const std::string& Path);

    // Settling (FPAxUnit_Settle.cpp)
    // Ends whatever receipt of Path is open and asks the printer whether it was closed, then
    // answers the file; Waiting when the printer cannot be asked. When not printed, ErrorText
    // is the text of its ".err".
    TSettled SettleReceipt(const std::string& Path, std::string& ErrorText);
    // Whether the receipt of Record was closed, the printer's last number now being After;
    // SameRun: no restart since it was begun. A fiscal receipt's verdict leaves the day's sums
    // read for it in Sums.
    TVerdict Judge(const TReceiptRecord& Record, int32_t After, bool SameRun, TFiscalSums& Sums);
    // Settles the unanswered work files of the receipt folder, oldest first; True when none is
    // left waiting.
    bool SettleWorkFiles();
    // Writes the answer Ext of Path and drops what the answer ends; a refused answer waits in
    // FPendingAnswers. True when written.
    bool WriteAnswer(const std::string& Path, const std::string& Ext, TResultList Lines);
    // Keeps the answer of Path in its record: one the folder refused, for a restart, or one
    // written (Answered), so that the work file is never answered again.
    void KeepAnswer(const std::string& Path, const std::string& Ext, const TResultList& Lines,
                    bool Answered);
    // A work file that neither has an answer recorded nor waits for the folder; Printed: its
    // ".rep" is there all the same.
    struct TWorkFile {
        std::string Work;
        std::string Path;
        bool Printed = false;
    };
    std::vector<TWorkFile> OpenWorkFiles() const;
    // Paths of the open work files without a ".rep".
    std::vector<std::string> UnansweredWorkFiles() const;

    platform::ComPtr<ITavrinoFprnRO> FDriver;
    TReceiptFileGate FGate;
    // Keyed by the work file's path.
    std::map<std::string, TUnsettled> FUnsettled;
    std::map<std::string, TPendingAnswer> FPendingAnswers;
    std::set<std::string> FRemoveRefused;  // files whose refused deletion was logged
    std::atomic<bool> FStopTakingFiles{false};
    TMessageEvent FOnMessage;
    TPrnInfo FPrnInfo;
    std::optional<TSettings> FSettings;
    int32_t FDoneCount = 0;
};

// Creates the driver object by its class identifier; a failure raises EAbort.
platform::ComPtr<ITavrinoFprnRO> CreateDriverObject();

// Ends the text of an ".err" whose file may have been executed: the shop checks the printer
// before sending it again.
inline constexpr const char* kDoubtEnd = "; the printer cannot tell whether the file was executed.";

// The payment type Payment is sent with, once the settings' map is applied.
int32_t SentPayType(const TSettings& Settings, const TPaymentObject& Payment);

struct TParsedBon;
// What the record of a receipt file tells, written before its receipt or daily report begins;
// None when it gets no record.
TRecordKind RecordKindOf(const TParsedBon& Bon);

// Runs Body; a failure becomes EAbort(Context + its message).
void WithContext(const std::string& Context, const std::function<void()>& Body);
