/*
 * Finishes a fiscal receipt that was cut off after a payment. It compares the printer's paid
 * amount with what was answered. If the cut-off payment ran, it sends the file's later payment
 * lines, pays any rest in cash and closes the receipt. Failures are only logged.
 */
#include "FPAxUnit_Finish.h"

#include <cmath>

#include "ConstUnit.h"

void TReceiptFinish::FinishPaidReceipt(const std::string& Path, TRunState& State,
                                       TResultList& ResultList) {
    if (!State.Paying || State.Record.Kind != TRecordKind::Fiscal) {
        return;
    }
    const TCommandList& list = State.Bon.CommandList;
    // Whether it ran, the day's payment totals tell once the receipt is settled.
    if (*State.Paying < list.size()) {
        AddResultLine(list[*State.Paying]->RawLine, ResultList);
    }
    try {
        // Tendered beyond the payments answered: the one cut off ran.
        const auto [total, payed] = C.ReceiptAmounts();
        // The comparison is in hundredths: Tendered 500 with payed 6.00 gives 600, so the payment
        // ran and the receipt is finished.
        if (std::llround(payed * 100) <= State.Tendered) {
            return;
        }
        bool paid = false;
        for (size_t i = *State.Paying + 1; i < list.size(); ++i) {
            if (auto* payment = dynamic_cast<TPaymentObject*>(list[i].get())) {
                Exec.PrintPayment(*payment);
                AddResultLine(payment->RawLine, ResultList);
                paid = true;
            }
        }
        // When there is no later payment line, total minus payed is paid instead.
        Exec.PayTheRest(paid ? C.ReceiptRest() : total - payed);
        Exec.CloseReceipt();
    } catch (const std::exception& e) {
        C.DoMessage("File \"" + ExtractFileName(Path) +
                    "\": its receipt could not be paid and closed as the file says: " + e.what());
    }
}
