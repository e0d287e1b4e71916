/*
 * Decides, from the day's fiscal sums and the last receipt number read before and after a fault,
 * whether a receipt was closed, a daily report ran, or which payment lines were booked. Sums are
 * in hundredths: index 0 is the day's total, 1 on the payment types. A verdict is Printed only
 * when the numbers allow a single story; otherwise Doubt says why they cannot tell, and it stays
 * empty where they plainly show nothing happened. The functions keep no state.
 */
#include "FPAxUnit_Verdict.h"

#include <algorithm>

#include "ConstUnit.h"

// An empty set of sums counts as all zero.
bool AllZero(const TFiscalSums& Sums) {
    return std::all_of(Sums.begin(), Sums.end(), [](int64_t sum) { return sum == 0; });
}

// With Before {500, 500, 0…}: Now all 0 gives true, Now equal to Before gives false, any other Now
// gives none. When Before is all 0, a reset cannot be seen.
std::optional<bool> ReportRanBySums(const TFiscalSums& Before, const TFiscalSums& Now) {
    if (AllZero(Before)) {
        return std::nullopt;
    }
    if (Now == Before) {
        return false;
    }
    if (AllZero(Now)) {
        return true;
    }
    return std::nullopt;
}

// Before must hold at least as many sums as Now.
TVerdict JudgeFiscal(const TFiscalSums& Before, const TFiscalSums& Now, int64_t NumberMoved,
                     std::optional<int64_t> Amount, bool SameRun) {
    for (size_t i = 0; i < Now.size(); ++i) {
        if (Now[i] < Before[i]) {
            return {false,
                    "The day's fiscal sums went down since its receipt was begun (a daily report "
                    "in between)"};
        }
    }
    // Only an Amount that holds 0 matches here; an empty Amount goes on below.
    if (Amount == 0) {
        if (NumberMoved == 0 && Now == Before) {
            return {false, {}};
        }
        return {false, "Its receipt's total is 0, so the day's fiscal sums do not show it"};
    }
    const int64_t totalMoved = Now[0] - Before[0];
    // The total did not move: no receipt with money closed, but a cancelled one may still have
    // moved the number.
    if (totalMoved == 0) {
        if (Now != Before) {
            return {false, "The day's payment sums moved, but not its total"};
        }
        // Within one run only the cancelled receipt itself moves the number by one.
        if (NumberMoved != 0 && AllZero(Before) && !(SameRun && NumberMoved == 1)) {
            return {false,
                    "The day's fiscal sums were 0 and stayed 0 while the last receipt number "
                    "moved (a daily report in between would hide the receipt)"};
        }
        return {false, {}};
    }
    if (NumberMoved == 0) {
        return {false, "The day's fiscal sums moved, but not the last receipt number"};
    }
    // Without its total, the receipt closed is any one receipt: nothing else used the printer.
    if (NumberMoved == 1 && (!Amount || totalMoved == *Amount)) {
        return {true, {}};
    }
    std::string moved =
        "Other receipts were made on the printer meanwhile (the last receipt "
        "number moved by " +
        std::to_string(NumberMoved) + ", the day's total by " +
        FormatFloat("0.00", static_cast<double>(totalMoved) / 100);
    if (Amount) {
        moved +=
            ", the receipt's total is " + FormatFloat("0.00", static_cast<double>(*Amount) / 100);
    }
    return {false, moved + ")"};
}

std::vector<bool> BookedPayments(const std::vector<TPaymentLine>& Lines, const TFiscalSums& Before,
                                 const TFiscalSums& Now) {
    // The day's sums hold the total first, then the payment types 1 on; type 0 is cash, as 1.
    std::vector<int64_t> took(Now.size(), 0);
    for (size_t i = 1; i < Now.size() && i < Before.size(); ++i) {
        took[i] = Now[i] - Before[i];
    }
    // What is still due starts as the move of the day's total.
    int64_t due = Now.empty() || Before.empty() ? 0 : Now[0] - Before[0];
    std::vector<bool> booked;
    for (const TPaymentLine& line : Lines) {
        const size_t type = line.PayType == 0 ? 1 : static_cast<size_t>(line.PayType);
        int64_t pays = line.Amount == 0 ? due : line.Amount;
        if (type == 1) {
            // Due 1000, a cash line of 2000: it pays 1000 and the rest is change.
            pays = std::min(pays, due);
        }
        // A negative type, a type past the sums or a zero payment never stands.
        const bool stands =
            line.PayType >= 0 && type < took.size() && pays > 0 && took[type] >= pays;
        if (stands) {
            // Taken sums are used up: with the card total moved by 500, two card lines of 300 give
            // true then false.
            took[type] -= pays;
            due -= pays;
        }
        booked.push_back(stands);
    }
    return booked;
}

TVerdict JudgeText(const TReceiptRecord& Record, int64_t NumberMoved, bool SameRun) {
    // A receipt of text alone moves no fiscal sum; once open, it is closed, never cancelled.
    if (NumberMoved == 0 || (!Record.TextSent && !Record.TextWritten)) {
        // Nothing was closed, or nothing of its text had been sent, so nothing printed.
        return {false, {}};
    }
    // The first line's answer came, so the closed receipt is its own.
    if (Record.TextSent) {
        return {true, {}};
    }
    return {false, std::string("Its receipt was closed after its first text line ") +
                       (SameRun ? "went out" : "was about to go out") +
                       ", and no answer came for that line"};
}
