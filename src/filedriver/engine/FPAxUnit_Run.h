#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "FPAxUnit_Answers.h"
#include "FPAxUnit_Driver.h"
#include "FPAxUnit_Executors.h"
#include "FPAxUnit_RunState.h"

// The run of one receipt file: its lines executed in order, its record kept as the receipt goes,
// its answer's lines gathered. A failure is EAbort, State telling how far the file got.
class TReceiptRun {
public:
    TReceiptRun(TDriverCalls& Calls, TReceiptCommands& Commands) : C(Calls), Exec(Commands) {}

    void RunBonFile(const std::string& Path, const std::string& Bytes, TResultList& ResultList,
                    TRunState& State);

private:
    class TListRunner;
    // The record of a receipt or report about to begin; with the day's fiscal sums when asked.
    TReceiptRecord ReadPrinterRecord(bool WithSums);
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
    // Sends a cash move, report or copy, whose effect stays whatever becomes of the file.
    void RunLastingCommand(const std::function<void()>& Send, TRunState& State);
    // A report line: a daily report with reset of a recorded file as RunDailyReport runs it.
    void RunReportLine(const TReportObject& Report, TRunState& State);
    // A daily report with reset of a recorded file.
    void RunDailyReport(const TReportObject& Report, TRunState& State);

    TDriverCalls& C;
    TReceiptCommands& Exec;
};
