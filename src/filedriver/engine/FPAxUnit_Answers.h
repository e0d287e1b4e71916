#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FPAxUnit_Driver.h"
#include "FPAxUnit_Parser.h"

using TResultList = std::vector<std::string>;

// What the printer shows of a receipt file: the lines its answer lists.
struct TShown {
    bool Opened = false;  // its receipt was opened: the operator and invoice lines
    // The invoice's own client block printed, by a close that answered: its "#L" lines. A close
    // cut off, or a crash, leaves unknown whether it printed.
    bool OwnClientBlock = false;
    std::vector<bool> Lines;  // per command of the file, whether its effect shows
};
// Every line of Bon shows, the receipt it opens (if any) opened; whether its own client block
// printed, nothing tells.
TShown AllShown(const TParsedBon& Bon);
// The lines of the answer to Bon, but the receipt number and the device header: the operator,
// the invoice, then the commands that show, in file order.
TResultList AnswerLines(const TParsedBon& Bon, const TShown& Shown);

// Ends the text of an ".err" whose file may have been executed: the shop checks the printer
// before sending it again.
inline constexpr const char* kDoubtEnd = "; the printer cannot tell whether the file was executed.";

// The answer files of receipt files, ".rep" and ".err", and the answers the folder refused.
class TAnswers {
public:
    explicit TAnswers(TDriverCalls& Calls) : C(Calls) {}

    // Writes the answer Ext of Path and drops what the answer ends; a refused answer waits and is
    // kept in the record. True when written.
    bool WriteAnswer(const std::string& Path, const std::string& Ext, TResultList Lines);
    // Answers Path ".err" with its work file's lines; one that cannot be read is answered all the
    // same, Message then ending in why.
    void WriteErrorFile(const std::string& Path, std::string& Message);
    // Answers Path ".err" with Lines, the work file's as far as they were read, and Message.
    void WriteErrorLines(const std::string& Path, const std::string& Message, TResultList Lines);
    // Without the printer: writes the answers the folder refused before.
    void WritePendingAnswers();
    // The answer of the work file Work waits for the folder.
    bool Pending(const std::string& Work) const { return FPendingAnswers.count(Work) != 0; }
    bool NonePending() const { return FPendingAnswers.empty(); }
    // The printer's header of an answer, when the printer's numbers are known.
    void InsertDeviceHeader(TResultList& ResultList);
    // Deletes the file Path; a refusal is logged once for that file. True when it is gone.
    bool RemoveFile(const std::string& Path);

private:
    // An answer the folder refused, tried again every tick.
    struct TPendingAnswer {
        std::string Path;
        std::string Ext;
        TResultList Lines;
        uint64_t LoggedAtMs = 0;
        // Renamed into place; the folder's flush failed.
        bool InPlace = false;
    };
    // Keeps the answer of Path in its record: one the folder refused, for a restart, or one
    // written (Answered), so that the work file is never answered again.
    void KeepAnswer(const std::string& Path, const std::string& Ext, const TResultList& Lines,
                    bool Answered);

    TDriverCalls& C;
    // Keyed by the work file's path.
    std::map<std::string, TPendingAnswer> FPendingAnswers;
    std::set<std::string> FRemoveRefused;  // files whose refused deletion was logged
};

// The quoted name of the receipt file Path, as log lines give it.
std::string QuotedName(const std::string& Path);
