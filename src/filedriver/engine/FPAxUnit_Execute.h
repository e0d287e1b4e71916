#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FPAxUnit_Answers.h"
#include "FPAxUnit_Claims.h"
#include "FPAxUnit_Driver.h"
#include "FPAxUnit_Executors.h"
#include "FPAxUnit_Finish.h"
#include "FPAxUnit_Gate.h"
#include "FPAxUnit_Run.h"
#include "FPAxUnit_Settle.h"

// The receipt files of the folder, each run, finished or settled, and answered exactly once.
class TReceiptFiles {
public:
    explicit TReceiptFiles(TDriverCalls& Calls)
        : C(Calls),
          FExec(Calls),
          FAnswers(Calls),
          FRun(Calls, FExec),
          FFinish(Calls, FExec),
          FSettler(Calls, FAnswers, FClaims) {}

    // Runs the files of List ("<time stamp>\t<file name>", names in the receipt folder); True
    // when none failed. Work files of earlier runs are settled first; while one of them waits,
    // no new file is taken. A file its writer still holds is left for a later call, and so is
    // one whose work file another live program holds. FolderHeld is asked before each new file:
    // once it says the folder is another program's, no further file is taken.
    bool ProcessFiles(const std::vector<std::string>& List,
                      const std::function<bool()>& FolderHeld);
    // Runs one receipt file and answers it with ".rep" when a receipt of it was printed, or with
    // ".err" beside the kept work file ".$$$" when none was; on failure ErrorText holds the
    // message. A failed file whose receipt the printer cannot be asked about yet, or whose
    // answer the folder refuses, keeps its work file unanswered for a later call.
    bool ProcessFile(const std::string& Path, std::string& ErrorText);
    // Safe on any thread: from now on no further file is taken.
    void StopTakingFiles() { FStopTakingFiles = true; }
    int32_t DoneCount() const { return FDoneCount; }

    void WritePendingAnswers() {
        FAnswers.WritePendingAnswers();
        ReleaseAnswered();
    }
    void RemoveAnsweredWorkFiles() { FSettler.RemoveAnsweredWorkFiles(); }
    // True when a batch is due: a work file waits for the printer, or NewFiles and no answer
    // waits.
    bool BatchDue(bool NewFiles);
    bool HasUnsettledFiles() { return !FSettler.UnansweredWorkFiles().empty(); }

private:
    // Lets go of the work files of this run that are answered.
    void ReleaseAnswered();

    TDriverCalls& C;
    TWorkClaims FClaims;
    TReceiptCommands FExec;
    TAnswers FAnswers;
    TReceiptRun FRun;
    TReceiptFinish FFinish;
    TSettler FSettler;
    TReceiptFileGate FGate;
    std::atomic<bool> FStopTakingFiles{false};
    int32_t FDoneCount = 0;
};
