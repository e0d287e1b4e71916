#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ComPtr.h"
#include "ConstUnit.h"
#include "FPAxUnit_Driver.h"
#include "FPAxUnit_Execute.h"
#include "Kalvora_TLB.h"
#include "PrinterAccess.h"

// The program's only way to the printer: the driver object, reached through its automation
// interface, and the receipt-file engine on top of it. Failures inside an operation are EAbort
// with the driver's LastErrorMsg, prefixed by each step's context.
class TFPPrinter : public TConfiguredPrinter {
public:
    // Creates the driver object by its class identifier; a failure raises EAbort. Settings: the
    // copy the calls work with until UseSettings hands over another.
    explicit TFPPrinter(const TSettings& Settings);
    // Works with a driver object made elsewhere (nullptr: every operation reports "Printer not
    // initialized.").
    TFPPrinter(platform::ComPtr<ITavrinoFprnRO> Driver, const TSettings& Settings);
    ~TFPPrinter() override;
    TFPPrinter(const TFPPrinter&) = delete;
    TFPPrinter& operator=(const TFPPrinter&) = delete;

    void SetOnMessage(TMessageEvent OnMessage) override {
        FCalls.SetOnMessage(std::move(OnMessage));
    }
    const TPrnInfo& PrnInfo() const override { return FCalls.PrnInfo(); }
    TPrnInfo& PrnInfo() { return FCalls.PrnInfo(); }
    void UseSettings(const TSettings& Copy) override { FCalls.UseSettings(Copy); }
    // Receipt files done since creation.
    int32_t DoneCount() const override { return FFiles.DoneCount(); }
    void NoteFlush(const std::string& Warning) override { FCalls.NoteFlush(Warning); }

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

    // ---- Receipt files (TReceiptFiles) --------------------------------------------------------
    bool ProcessFiles(const std::vector<std::string>& List,
                      const std::function<bool()>& FolderHeld) override {
        return FFiles.ProcessFiles(List, FolderHeld);
    }
    bool ProcessFile(const std::string& Path, std::string& ErrorText) {
        return FFiles.ProcessFile(Path, ErrorText);
    }
    void StopTakingFiles() override { FFiles.StopTakingFiles(); }
    void WritePendingAnswers() override { FFiles.WritePendingAnswers(); }
    void RemoveAnsweredWorkFiles() override { FFiles.RemoveAnsweredWorkFiles(); }
    bool BatchDue(bool NewFiles) override { return FFiles.BatchDue(NewFiles); }
    bool HasUnsettledFiles() override { return FFiles.HasUnsettledFiles(); }

private:
    void DoError(const std::string& Context, const std::exception& E);

    TDriverCalls FCalls;
    TReceiptFiles FFiles{FCalls};
};

// Creates the driver object by its class identifier; a failure raises EAbort.
platform::ComPtr<ITavrinoFprnRO> CreateDriverObject();
