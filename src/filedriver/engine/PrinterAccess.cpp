/*
 * Writes the answers refused before, drops answered work files, then reports whether a batch is
 * due.
 */
#include "PrinterAccess.h"

bool TidyAndCheckDue(TPrinterAccess& Printer, bool NewFiles) {
    Printer.WritePendingAnswers();
    Printer.RemoveAnsweredWorkFiles();
    return Printer.BatchDue(NewFiles);
}
