#include "FPAxUnit_Execute.h"

#include <stdio.h>

#include <cerrno>
#include <cstring>

#include "ConstUnit_Program.h"
#include "FPAxUnit_Files.h"
#include "FPAxUnit_Work.h"
#include "FolderScan.h"
#include "SettingsUnit.h"

namespace {

// An answer must never be empty of reason, or the kept work file would be left unexplained.
const char* const kNoErrorText = "Unknown error.";

}  // namespace

bool TReceiptFiles::ProcessFiles(const std::vector<std::string>& List,
                                 const std::function<bool()>& FolderHeld) {
    int failed = 0;
    try {
        FSettler.RemoveAnsweredWorkFiles();
        if (List.empty() && FSettler.UnansweredWorkFiles().empty()) {
            throw EAbort("No files in list");
        }
        C.CheckInitialized();
        if (!FSettler.SettleWorkFiles(FolderHeld)) {
            ++failed;
        }
        const std::string folder = ReceiptFolder(C.Config());
        for (const std::string& entry : List) {
            // Another program that took the folder meanwhile takes its files from now on.
            if (FStopTakingFiles || !FolderHeld()) {
                break;
            }
            // A new receipt printed while an earlier one is unsettled could be taken for it; an
            // answer waiting for the folder holds only its own file, unless the folder takes no
            // writes at all.
            if (!FSettler.NoneWaits() || (!FAnswers.NonePending() && !FolderTakesWrites(folder))) {
                break;
            }
            const std::string name = entry.substr(entry.find('\t') + 1);
            const std::string path = folder + name;
            if (!PathExists(path)) {
                C.DoMessage("Not found file \"" + path + "\"");
                continue;
            }
            const std::string work = WorkFileName(path);
            if (!FGate.WriterDone(path) || FClaims.HeldElsewhere(work) ||
                !FClaims.ClaimReceipt(path, work)) {
                continue;
            }
            std::string error;
            if (ProcessFile(path, error)) {
                ++FDoneCount;
            } else {
                // A file waiting for the printer has no verdict yet.
                if (!FSettler.Waits(WorkFileName(path))) {
                    C.DoMessage("Failed process file \"" + name + "\": " + error);
                }
                ++failed;
            }
        }
    } catch (const std::exception& e) {
        C.DoMessage("Process files fail: " + std::string(e.what()));
        ReleaseAnswered();
        return false;
    }
    ReleaseAnswered();
    return failed == 0;
}

void TReceiptFiles::ReleaseAnswered() {
    FClaims.ReleaseAllBut(
        [this](const std::string& Work) { return FSettler.Waits(Work) || FAnswers.Pending(Work); });
}

bool TReceiptFiles::ProcessFile(const std::string& Path, std::string& ErrorText) {
    ErrorText.clear();
    const std::string work = WorkFileName(Path);
    // An answer folder never holds both answers for one receipt name. What cannot be deleted
    // is logged: the new answer or record then cannot take its place either, and says so.
    for (const std::string& stale :
         {ChangeFileExt(Path, ".rep"), work, ChangeFileExt(Path, ".err"), RecordFileName(Path)}) {
        FAnswers.RemoveFile(stale);
    }

    std::string bytes;
    TRunState state;
    if (::rename(Path.c_str(), work.c_str()) != 0) {
        // Without a work file the receipt keeps its name and is found again by the next scan.
        ErrorText = "Can't rename file. Check permissions : " + C.Config().BonFolder + " " +
                    std::strerror(errno);
        return false;
    }
    // What the cancel routine paid before this file's receipt opens is none of its own.
    C.TakeRoutineCash();
    try {
        bytes = LoadFileBytes(work);
    } catch (const std::exception& e) {
        // Its reason says why the work file cannot be read; no line of it can stand in the answer.
        ErrorText = e.what();
        FAnswers.WriteErrorLines(Path, ErrorText, {});
        return false;
    }
    try {
        FRun.RunBonFile(Path, bytes, state);
    } catch (const std::exception& e) {
        ErrorText = *e.what() != '\0' ? e.what() : kNoErrorText;
        if (state.Recorded) {
            FFinish.FinishPaidReceipt(Path, state);
            if (FSettler.SettleFailedFile(Path, std::move(state.Shown), state.CashRest,
                                          ErrorText) != TSettled::Printed) {
                return false;
            }
            ErrorText.clear();
            return true;
        }
        if (state.MayHaveRun) {
            ErrorText += std::string(" The command may have reached the printer") + kDoubtEnd;
        }
        FAnswers.WriteErrorFile(Path, ErrorText);
        return false;
    }

    TResultList result = AnswerLines(state.Bon, state.Shown);
    if (state.ReceiptNo) {
        result.insert(result.begin(), "Reciept No: " + std::to_string(*state.ReceiptNo));
    }
    FAnswers.InsertDeviceHeader(result);
    if (!FAnswers.WriteAnswer(Path, ".rep", std::move(result))) {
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
            FAnswers.RemoveFile(Path);
        } else {
            C.DoMessage("File \"" + Path + "\" was written again while it was printed. " +
                        "Left for the next scan.");
        }
    }
    return true;
}

bool TReceiptFiles::BatchDue(bool NewFiles) {
    return !FSettler.UnansweredWorkFiles().empty() ||
           (NewFiles && (FAnswers.NonePending() || FolderTakesWrites(ReceiptFolder(C.Config()))));
}
