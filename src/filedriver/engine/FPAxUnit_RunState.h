#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "FPAxUnit_Parser.h"
#include "FPAxUnit_Work.h"

// How far a receipt file got on the printer.
struct TRunState {
    bool Recorded = false;  // its record is written: a receipt of it may be open
    // A command that moves cash or prints a report or copy ran, or may have reached the printer
    // before the link failed: sending the file again could repeat it.
    bool MayHaveRun = false;
    // What its record holds, when it has one.
    TReceiptRecord Record;
    TParsedBon Bon;
    // The payment under way, by its place in the list (the list's size: the rest paid at the
    // end), and what the payments before it tendered, in hundredths.
    std::optional<size_t> Paying;
    int64_t Tendered = 0;
};
