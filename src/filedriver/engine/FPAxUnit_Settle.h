#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FPAxUnit_Answers.h"
#include "FPAxUnit_Claims.h"
#include "FPAxUnit_Driver.h"
#include "FPAxUnit_Verdict.h"

enum class TSettled { Printed, NotPrinted, Waiting };

// Receipt files whose receipt is still to be settled with the printer: failed files of this run
// and work files left by an interrupted one. Each gets its verdict from the printer's numbers,
// and its answer.
class TSettler {
public:
    TSettler(TDriverCalls& Calls, TAnswers& Answers, TWorkClaims& Claims)
        : C(Calls), FAnswers(Answers), FClaims(Claims) {}

    // A file of this run that failed after its record was written, Shown what its run did,
    // CashRest what the program paid in cash to close its receipt, ErrorText why: settled at
    // once, or kept to wait (Waiting). When not printed, ErrorText is the text of its ".err".
    TSettled SettleFailedFile(const std::string& Path, TShown Shown, int64_t CashRest,
                              std::string& ErrorText);
    // Settles the unanswered work files of the receipt folder, oldest first; True when none is
    // left waiting. Those of a run that ended are taken over only while FolderHeld.
    bool SettleWorkFiles(const std::function<bool()>& FolderHeld);
    // The work file Work waits for the printer.
    bool Waits(const std::string& Work) const { return FUnsettled.count(Work) != 0; }
    bool NoneWaits() const { return FUnsettled.empty(); }
    // Paths of the open work files without a ".rep". A work file that another live program
    // began is its own, never this one's.
    std::vector<std::string> UnansweredWorkFiles() const;
    // Drops the work files (and records) left beside their ".rep".
    void RemoveAnsweredWorkFiles();

private:
    // What is known of a failed file whose receipt is still to be settled.
    struct TUnsettled {
        std::string Path;  // the receipt file
        TShown Shown;
        int64_t ProgramCash = 0;  // hundredths paid in cash to close it, by the program
        std::string Error;
        bool Recovered = false;  // left by an interrupted run
        bool Logged = false;
        int64_t DriverCash = 0;  // and by the driver's cancel routine
    };
    // A work file that neither has an answer recorded nor waits for the folder; Printed: its
    // ".rep" is there all the same.
    struct TWorkFile {
        std::string Work;
        std::string Path;
        bool Printed = false;
    };
    std::vector<TWorkFile> OpenWorkFiles() const;
    // Ends whatever receipt of Path is open and asks the printer whether it was closed, then
    // answers the file; Waiting when the printer cannot be asked. When not printed, ErrorText
    // is the text of its ".err".
    TSettled SettleReceipt(const std::string& Path, std::string& ErrorText);
    // Whether the receipt of Record was closed, the printer's last number now being After;
    // SameRun: no restart since it was begun. A fiscal receipt's verdict leaves the day's sums
    // read for it in Sums.
    TVerdict Judge(const TReceiptRecord& Record, int32_t After, bool SameRun, TFiscalSums& Sums);

    TDriverCalls& C;
    TAnswers& FAnswers;
    TWorkClaims& FClaims;
    // Keyed by the work file's path.
    std::map<std::string, TUnsettled> FUnsettled;
};
