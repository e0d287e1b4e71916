#include "FPAxUnit_Verdict.h"

#include <algorithm>

#include "ConstUnit.h"

bool AllZero(const TFiscalSums& Sums) {
    return std::all_of(Sums.begin(), Sums.end(), [](int64_t sum) { return sum == 0; });
}

namespace {

// The driver's link codes that can end a command without any frame of it taken: not connected,
// not written whole, NAK, attempts used up (the last one stops before its write).
constexpr int32_t kNotConnected = 101;
constexpr int32_t kNotWritten = 102;
constexpr int32_t kNak = 106;
constexpr int32_t kAttemptsUsedUp = 107;

}  // namespace

bool NoFrameTaken(int32_t Code, const std::string& Message) {
    if (Code != kNotConnected && Code != kNotWritten && Code != kNak && Code != kAttemptsUsedUp) {
        return false;
    }
    // The message holds each failed attempt's text, then its retry mark: "[RETRY->]" after no
    // answer, "[RETRY->>]" after a damaged answer or a NAK, "[RETRY->>>]" after a drained line.
    // Only attempts answered by NAK leave the printer without the frame.
    static const std::string kRetryMark = "[RETRY->";
    static const std::string kNakText = "<NAK>\r\n";
    static const std::string kNakRetry = kNakText + "[RETRY->>]";
    for (size_t mark = Message.find(kRetryMark); mark != std::string::npos;
         mark = Message.find(kRetryMark, mark + 1)) {
        if (mark < kNakText.size() ||
            Message.compare(mark - kNakText.size(), kNakRetry.size(), kNakRetry) != 0) {
            return false;
        }
    }
    return true;
}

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

TVerdict JudgeFiscal(const TFiscalSums& Before, const TFiscalSums& Now, int64_t NumberMoved,
                     int64_t Amount, bool SameRun) {
    for (size_t i = 0; i < Now.size(); ++i) {
        if (Now[i] < Before[i]) {
            return {false,
                    "The day's fiscal sums went down since its receipt was begun (a daily report "
                    "in between)"};
        }
    }
    if (Amount == 0) {
        if (NumberMoved == 0 && Now == Before) {
            return {false, {}};
        }
        return {false, "Its receipt's total is 0, so the day's fiscal sums do not show it"};
    }
    const int64_t totalMoved = Now[0] - Before[0];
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
    if (NumberMoved == 1 && totalMoved == Amount) {
        return {true, {}};
    }
    return {false,
            "Other receipts were made on the printer meanwhile (the last receipt number "
            "moved by " +
                std::to_string(NumberMoved) + ", the day's total by " +
                FormatFloat("0.00", static_cast<double>(totalMoved) / 100) +
                ", the receipt's total is " +
                FormatFloat("0.00", static_cast<double>(Amount) / 100) + ")"};
}

TBookedPayments BookedPayments(const std::vector<TPaymentLine>& Lines, const TFiscalSums& Before,
                               const TFiscalSums& Now) {
    // The day's sums hold the total first, then the payment types 1 on; type 0 is cash, as 1.
    std::vector<int64_t> took(Now.size(), 0);
    for (size_t i = 1; i < Now.size() && i < Before.size(); ++i) {
        took[i] = Now[i] - Before[i];
    }
    TBookedPayments booked;
    for (const TPaymentLine& line : Lines) {
        const size_t type = line.PayType == 0 ? 1 : static_cast<size_t>(line.PayType);
        const bool stands = line.PayType >= 0 && type < took.size() && took[type] > 0;
        if (stands) {
            took[type] -= line.Amount == 0 ? took[type] : line.Amount;
        }
        booked.Booked.push_back(stands);
    }
    booked.CashBeyond = took.size() > 1 ? std::max<int64_t>(took[1], 0) : 0;
    return booked;
}

TVerdict JudgeText(const TReceiptRecord& Record, int64_t NumberMoved) {
    // A receipt of text alone moves no fiscal sum; once open, it is closed, never cancelled.
    if (NumberMoved == 0 || (!Record.TextSent && !Record.TextWritten)) {
        return {false, {}};
    }
    if (Record.TextSent) {
        return {true, {}};
    }
    return {false,
            "Its receipt was closed after its first text line went out, and no answer came for "
            "that line"};
}
