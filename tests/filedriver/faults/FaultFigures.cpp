/*
 * Turns the end of a fault case into counts. Finish waits for the answers of the waited files and
 * tallies, per file, whether it got a ".rep", an ".err" or both, against how often it ran on the
 * printers. It then checks that the non-cash payments the ".rep" files list match those the
 * printers booked, resends the plain ".err" files and counts the runs again. Report reads the
 * TFigures that Finish filled and turns them into expectations, and it appends one tab-separated
 * line when FAULT_FIGURES names a file. Details carries each file's history and each printer's
 * journal and frames into any failure message.
 */
#include "FaultFigures.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace faults {

namespace {

// Long enough for a command that meets silence on every retry, its settling and a few ticks.
constexpr int kSettleMs = 30000;

// The payments other than cash, by the printer's letter: those the ".rep" files of Files list
// ("#E2^30.00"), and those the printers booked. Cash is left out: it gives change.
using TPayments = std::map<char, int64_t>;

// Sums the amounts of the "#E<type>^<amount>" lines of each ".rep" per letter, in hundredths. A
// file with no ".rep" adds nothing.
TPayments ListedPayments(const TRig& Rig, const std::vector<TReceipt>& Files) {
    static const char kLetters[] = "PPNCDIJKLMQR";
    TPayments listed;
    for (const TReceipt& file : Files) {
        if (!Rig.Answered(file, ".rep")) {
            continue;
        }
        std::istringstream lines(Rig.Answer(file, ".rep"));
        for (std::string line; std::getline(lines, line);) {
            const size_t caret = line.find('^');
            if (line.rfind("#E", 0) != 0 || caret == std::string::npos) {
                continue;
            }
            // The type is the digits between "#E" and the caret. Only types 2 to 11 count, and
            // each picks its letter from kLetters by index, so "#E2^30.00" adds 3000 under
            // kLetters[2]. Type 1 and an unparsable type, which atoi reads as 0, are skipped.
            const int type = std::atoi(line.substr(2, caret - 2).c_str());
            if (type > 1 && type < 12) {
                // llround keeps an amount such as 30.00, read back as a slightly smaller double,
                // from becoming 2999.
                listed[kLetters[type]] += std::llround(std::atof(line.c_str() + caret + 1) * 100);
            }
        }
    }
    return listed;
}

// Adds up the dayPayments of every printer of every program. It leaves out 'P', which
// ListedPayments never yields, and zero amounts, so that letters with nothing booked don't make
// the two maps differ.
TPayments BookedPayments(TRig& Rig) {
    TPayments booked;
    for (int i = 0; i < Rig.Programs(); ++i) {
        for (const auto& printer : Rig.Program(i).Printers()) {
            printer->WithPrinter([&](fpemu::Printer& p) {
                for (const auto& [letter, amount] : p.State().dayPayments) {
                    if (letter != 'P' && amount != 0) {
                        booked[letter] += amount;
                    }
                }
            });
        }
    }
    return booked;
}

}  // namespace

TFigures Finish(TRig& Rig, const std::vector<TReceipt>& Waited,
                const std::vector<TReceipt>& Stuck) {
    TFigures figures;
    std::vector<TReceipt> files = Waited;
    files.insert(files.end(), Stuck.begin(), Stuck.end());
    figures.Files = static_cast<int>(files.size());
    figures.Stuck = static_cast<int>(Stuck.size());
    // A timeout only fails an expectation, so the counting goes on with whatever answers exist.
    // Stuck files are counted but not waited for.
    EXPECT_TRUE(Rig.WaitSettled(Waited, kSettleMs)) << Rig.Program().LogText();
    // Read before the resend, so closed[i] is how often file i ran on the first pass.
    const std::vector<int> closed = Rig.Executed(files);
    for (size_t i = 0; i < files.size(); ++i) {
        const bool rep = Rig.Answered(files[i], ".rep");
        const bool err = Rig.Answered(files[i], ".err");
        // An ".err" that says the printer cannot tell is no lie: the shop checks by hand.
        const bool plainErr =
            err && Rig.Answer(files[i], ".err").find(kCannotTell) == std::string::npos;
        figures.Details += files[i].Name + (rep ? " .rep" : "") + (err ? " .err" : "") +
                           (err && !plainErr ? " (cannot tell)" : "") + ", ran " +
                           std::to_string(closed[i]) + "\n";
        // Each file lands in exactly one of Answered, TwoAnswers and Unanswered, by its pair of
        // answers; for example, rep true and err false counts as answered.
        figures.Answered += rep != err;
        figures.TwoAnswers += rep && err;
        figures.Unanswered += !rep && !err;
        figures.CannotTell += err && !plainErr;
        // A "cannot tell" ".err" is never counted here, and an ".err" that sits beside a ".rep" is
        // left to TwoAnswers.
        figures.PrintedErr += plainErr && !rep && closed[i] > 0;
        figures.RepNotPrinted += rep && !err && closed[i] == 0;
        // The line end in the pattern keeps numbers such as 05 from matching.
        figures.ZeroNumber +=
            rep && Rig.Answer(files[i], ".rep").find("Reciept No: 0\r\n") != std::string::npos;
    }
    // Compared before the resend, so both sides cover only the first pass.
    EXPECT_EQ(ListedPayments(Rig, files), BookedPayments(Rig))
        << "the payments the answers list are not those booked\n"
        << Rig.Program().LogText();
    const std::vector<TReceipt> resent = Rig.ResendFailed(files);
    EXPECT_TRUE(Rig.WaitSettled(resent, kSettleMs)) << Rig.Program().LogText();
    // after[i] counts every run so far, so a value above 1 means the file ran again once it had
    // already run.
    const std::vector<int> after = Rig.Executed(files);
    for (size_t i = 0; i < files.size(); ++i) {
        figures.PrintedTwice += after[i] > 1;
        figures.Details +=
            files[i].Name + " after the resend: ran " + std::to_string(after[i]) + "\n";
    }
    figures.Details += Rig.Program().LogText();
    // What each printer printed and was sent, for a failure that no log line explains.
    for (int i = 0; i < Rig.Programs(); ++i) {
        for (const auto& printer : Rig.Program(i).Printers()) {
            figures.Details += "paper of a printer of program " + std::to_string(i) + ":\n";
            for (const std::string& line : printer->Journal()) {
                figures.Details += "  " + line + "\n";
            }
            for (const fpemu::FrameLogEntry& frame : printer->Frames()) {
                figures.Details += "  " + fpemu::FormatFrame(frame) + "\n";
            }
        }
    }
    return figures;
}

std::string InMode(const std::string& Group, fpemu::LastDocument Mode) {
    return Group +
           (Mode == fpemu::LastDocument::Any ? " (--last-doc any)" : " (--last-doc closed)");
}

void ExpectTheAnswerShowsThePaper(TRig& Rig, const TReceipt& File) {
    std::string paper;
    for (const std::string& line : Rig.Program().Printer().Journal()) {
        paper += line + "\n";
    }
    const std::string log = Rig.Program().LogText();
    // Paper that shows this EIK must come with the log line naming the client block as printed by
    // the driver.
    if (paper.find("EIK 111111110") != std::string::npos) {
        EXPECT_NE(log.find("the client block of an unknown client printed by the driver"),
                  std::string::npos)
            << log;
    }
    // A ".rep" of a run without a fault lists what the driver answered as done.
    if (!Rig.Answered(File, ".rep") ||
        log.find("of file \"" + File.Name + ".bon\" was printed, although") == std::string::npos) {
        return;
    }
    const std::string answer = Rig.Answer(File, ".rep");
    const size_t client = answer.find("#LB ");
    if (client != std::string::npos) {
        // The EIK is the rest of the "#LB " line up to its line end; for example, "#LB
        // 123456789\r\n" gives 123456789, which must then appear as "EIK 123456789" on the paper.
        const std::string eik =
            answer.substr(client + 4, answer.find_first_of("\r\n", client) - client - 4);
        EXPECT_NE(paper.find("EIK " + eik), std::string::npos) << answer << paper;
    }
    // A "#E2^" payment in the answer needs the word CREDIT somewhere on the paper.
    if (answer.find("#E2^") != std::string::npos) {
        EXPECT_NE(paper.find("CREDIT"), std::string::npos) << answer << paper;
    }
}

void Report(const std::string& Group, const TFigures& F) {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    SCOPED_TRACE(F.Details);
    // Together with the Unanswered check below, stuck files are the only ones allowed to go
    // unanswered.
    EXPECT_EQ(F.Answered, F.Files - F.Stuck);
    EXPECT_EQ(F.PrintedErr, 0) << "printed but answered \".err\"";
    EXPECT_EQ(F.RepNotPrinted, 0) << "answered \".rep\" but not printed";
    EXPECT_EQ(F.TwoAnswers, 0) << "both answers";
    EXPECT_EQ(F.ZeroNumber, 0) << "\"Reciept No: 0\" in a \".rep\"";
    EXPECT_EQ(F.PrintedTwice, 0) << "printed twice once the \".err\" files were resent";
    EXPECT_EQ(F.Unanswered, F.Stuck) << "no answer";
    const char* path = std::getenv("FAULT_FIGURES");
    // With FAULT_FIGURES unset or empty, nothing is written.
    if (path == nullptr || *path == '\0') {
        return;
    }
    // One write per line, so cases running side by side never mix their lines.
    const std::string line =
        Group + "\t" + name + "\t" + std::to_string(F.Files) + "\t" + std::to_string(F.Answered) +
        "\t" + std::to_string(F.PrintedErr) + "\t" + std::to_string(F.RepNotPrinted) + "\t" +
        std::to_string(F.TwoAnswers) + "\t" + std::to_string(F.ZeroNumber) + "\t" +
        std::to_string(F.PrintedTwice) + "\t" + std::to_string(F.Unanswered) + "\t" +
        std::to_string(F.CannotTell) + "\n";
    // O_APPEND puts each write at the current end of the file.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(fd);
}

}  // namespace faults
