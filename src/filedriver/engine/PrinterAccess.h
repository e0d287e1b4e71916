#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ConstUnit.h"
#include "ConstUnit_Program.h"
#include "FPAxUnit_Commands.h"

// What the program last learned about the printer.
struct TPrnInfo {
    std::string Model;
    std::string Serial;
    std::string FiscalNo;  // empty: answer files carry no device header
    int32_t LineLength = 0;
    int32_t LastRecieptNo = 0;
    std::string LastInvoiceNo = "0";
    TDateTime PrinterClock = 0;
    std::string DriverInfo;  // version ". " vendor
};

// One department as the department dialog shows it.
struct TDepartmentInf {
    int32_t DepNom = 0;
    std::string DepName;
    std::string Description;
    int32_t TaxGroup = 0;  // VAT group 1 to 8
    std::string ExitCode;
    bool Edited = false;
};

using TDepartmentTable = std::array<TDepartmentInf, 99>;  // entry N - 1 for department N

// The program's view of the printer: one operation per piece of device work.
// Boolean operations report their failures through the message event; the others raise.
class TPrinterAccess {
public:
    using TMessageEvent = std::function<void(const std::string&)>;

    virtual ~TPrinterAccess() = default;

    virtual void SetOnMessage(TMessageEvent OnMessage) = 0;
    virtual const TPrnInfo& PrnInfo() const = 0;
    virtual int32_t DoneCount() const = 0;
    // Logs a folder's refusal of the flush to the disk as the receipt files' writes do: once,
    // until another one comes.
    virtual void NoteFlush(const std::string& Warning) = 0;

    virtual bool ConnectRS232(const std::string& Port, int32_t Speed) = 0;
    virtual bool ConnectTCP(const std::string& Address, int32_t Port) = 0;
    virtual bool ReadPrinterInfo(bool WithClock) = 0;
    // Kind: one of ReportKind.
    virtual bool RunManualReport(int Kind, bool Flag, TDateTime StartDate, TDateTime EndDate,
                                 bool Detailed, int32_t StartBlock, int32_t EndBlock) = 0;
    virtual bool ReadDepartment(int32_t Number, TDepartmentInf& Department) = 0;
    virtual bool WriteDepartment(int32_t Number, const TDepartmentInf& Department) = 0;
    virtual void DisconnectPRN() = 0;
    virtual void PrintTestReceipt() = 0;
    virtual void PrintDiagReceipt() = 0;
    virtual void CopyLastReceipt() = 0;
    virtual void SumInOut(double Amount) = 0;
    // Entries as SelectBonFiles lists them: time stamp, TAB, file name. FolderHeld is asked on
    // the driver thread before each new file: False once another program holds the folder.
    virtual bool ProcessFiles(const std::vector<std::string>& List,
                              const std::function<bool()>& FolderHeld) = 0;
    // Once a tick, before connecting, these two tidy the receipt folder without the printer:
    // the answers it refused before are written, then the work files left beside their ".rep"
    // dropped. The second comes again after a batch.
    virtual void WritePendingAnswers() = 0;
    virtual void RemoveAnsweredWorkFiles() = 0;
    // Queries: a batch is due (files wait for the printer, or NewFiles may be taken).
    virtual bool BatchDue(bool NewFiles) = 0;
    // A work file waits for the printer to tell whether its receipt was closed.
    virtual bool HasUnsettledFiles() = 0;
    // Safe on any thread, also while another call runs: the batch under way and every later one
    // take no further file.
    virtual void StopTakingFiles() = 0;
};

// A printer access object that reads no settings but the copy it was made with, or the one
// handed over last.
class TConfiguredPrinter : public TPrinterAccess {
public:
    // The settings the calls that follow work with: a copy, taken where no other thread writes
    // them.
    virtual void UseSettings(const TSettings& Copy) = 0;
};

// A tick's work without the printer: the receipt folder tidied, then whether a batch is due.
bool TidyAndCheckDue(TPrinterAccess& Printer, bool NewFiles);
