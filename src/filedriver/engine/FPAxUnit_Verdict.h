#pragma once

// What the printer's numbers tell about a receipt file after a fault: whether its receipt was
// closed or its daily report ran. Where they fit more than one story (another till, a daily
// report in between), they tell nothing, and the verdict says why.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FPAxUnit_Work.h"

struct TVerdict {
    bool Printed = false;
    std::string Doubt;  // why the printer cannot tell; empty when it can
};

bool AllZero(const TFiscalSums& Sums);

// A daily report with reset ran when the day's sums went back to 0, did not when they stayed as
// they were; none when they cannot tell (0 before, or moved by other receipts).
std::optional<bool> ReportRanBySums(const TFiscalSums& Before, const TFiscalSums& Now);

// A fiscal receipt of Amount hundredths (none: cut off before its first payment, so only the
// driver's cancel routine could have closed it), cut off: the day's sums went from Before to Now
// and the last receipt number moved by NumberMoved meanwhile. Nothing but this program uses the
// printer while a file waits, so more than the file's own receipt means someone else did.
// SameRun: settled by the run that began it, so no daily report ran in between.
TVerdict JudgeFiscal(const TFiscalSums& Before, const TFiscalSums& Now, int64_t NumberMoved,
                     std::optional<int64_t> Amount, bool SameRun);

// A payment line of a fiscal receipt: the payment type it is sent with, and its amount in
// hundredths (0 pays what is still due).
struct TPaymentLine {
    int32_t PayType = 1;
    int64_t Amount = 0;
};
// Which payment lines of a receipt closed from Before to Now ran whole as written: a line stands
// when its type of the day's payment totals took all it pays, beyond the lines before it. A line
// of 0 pays what is still due; cash gives change, so a cash line pays no more than is due. One
// flag per line.
std::vector<bool> BookedPayments(const std::vector<TPaymentLine>& Lines, const TFiscalSums& Before,
                                 const TFiscalSums& Now);

// A receipt of text alone as its record tells, ended meanwhile, the last receipt number having
// moved by NumberMoved since it was begun. SameRun: the run that began it saw its first line go
// out when the record says so; after a restart it may not have.
TVerdict JudgeText(const TReceiptRecord& Record, int64_t NumberMoved, bool SameRun);
