#pragma once

#include <map>
#include <string>
#include <vector>

#include "FPAxUnit_Answers.h"
#include "FPAxUnit_Driver.h"
#include "FPAxUnit_Verdict.h"

enum class TSettled { Printed, NotPrinted, Waiting };

// Receipt files whose receipt is still to be settled with the printer: failed files of this run
// and work files left by an interrupted one. Each gets its verdict from the printer's numbers,
// and its answer.
class TSettler {
public:
    TSettler(TDriverCalls& Calls, TAnswers& Answers) : C(Calls), FAnswers(Answers) {}

    // A file of this run that failed after its record was written, Lines the answer's lines so
    // far, ErrorText why: settled at once, or kept to wait (Waiting). When not printed,
    // ErrorText is the text of its ".err".
    TSettled SettleFailedFile(const std::string& Path, TResultList Lines, std::string& ErrorText);
    // Settles the unanswered work files of the receipt folder, oldest first; True when none is
    // left waiting.
    bool SettleWorkFiles();
    // The work file Work waits for the printer.
    bool Waits(const std::string& Work) const { return FUnsettled.count(Work) != 0; }
    bool NoneWaits() const { return FUnsettled.empty(); }
    // Paths of the open work files without a ".rep".
    std::vector<std::string> UnansweredWorkFiles() const;
    // Drops the work files (and records) left beside their ".rep".
    void RemoveAnsweredWorkFiles();

private:
    // What is known of a failed file whose receipt is still to be settled.
    struct TUnsettled {
        std::string Path;   // the receipt file
        TResultList Lines;  // the answer's lines but the receipt number and the device header
        std::string Error;
        bool Recovered = false;  // left by an interrupted run
        bool Logged = false;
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
    // Keyed by the work file's path.
    std::map<std::string, TUnsettled> FUnsettled;
};
