#pragma once

#include <string>

#include "FPAxUnit_Answers.h"
#include "FPAxUnit_Driver.h"
#include "FPAxUnit_Executors.h"
#include "FPAxUnit_RunState.h"

// The rest of a receipt cut off after a payment the printer took: it can no longer be voided.
class TReceiptFinish {
public:
    TReceiptFinish(TDriverCalls& Calls, TReceiptCommands& Commands) : C(Calls), Exec(Commands) {}

    // Pays the receipt on with the file's own payment lines and closes it as the file closes
    // it, their lines added to ResultList. Any other receipt is left to the settling.
    void FinishPaidReceipt(const std::string& Path, TRunState& State, TResultList& ResultList);

private:
    TDriverCalls& C;
    TReceiptCommands& Exec;
};
