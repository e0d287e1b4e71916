// Error texts and the status routines of the device.
#include "BaseDeviceUnit.h"

namespace {

// One row of the error table: a code and its fixed text.
struct TErrorEntry {
    int32_t Code;
    const char* Text;
};

// Texts in the ANSI code page (Windows-1251): 213 holds the Cyrillic small em (0xEC), 233 and
// 235 the Cyrillic capital O (0xCE) in place of the Latin letters.
constexpr TErrorEntry kErrorTexts[] = {
    {errLinkNotActive, "COM port is not active."},
    {errWriteFailed, "Error writing to COM."},
    {errNoAnswer, "Fiscal printer does not respond."},
    {errPacketByte, "Fail read byte from packet."},
    {errPacketData, "Fail read data from packet."},
    {errNak, "NAK. Printer does not recognize the command."},
    {errAttemptsUsedUp, "Fail read data from port."},
    {errWrongSeq, "Error in the packet. Wrong serial number."},
    {errWrongCmd, "Error in packet. Command error."},
    {errChecksum, "Error in packet. Invalid checksum."},
    {errLength, "Error in packet. Invalid length."},
    {errBusy, "Device is bussy."},
    {130, "Printer returns an error: "},
    {errCmdNotSupported, "This command is not supported."},
    {errAnswerShape, "Invalid data from the printer. Varying length of the declared."},
    {errInvalidInput, "Invalid input data."},
    {203, "Received an error message from the printer."},
    {errInvalidCommand, "Invalid command."},
    {errSyntax, "Syntax error in command."},
    {errDenied, "The command execution is denied."},
    {errLackOfFunds, "Lack of funds."},
    {errFiscalNotOpen, "Not opened fisc. receipt."},
    {errNonFiscalNotOpen, "Not opened comment receipt."},
    {errNoPaper, "No paper."},
    {errFiscalMemory, "There is an error in the fiscal memory."},
    {errFiscalMemoryFull, "Fiscal memory is full."},
    {errFiscalMemoryLocked,
     "Fisk.\xEC"
     "emory is locked."},
    {errFiscalMemoryEntry, "The last entry in the fiscal memory is not successful."},
    {errNonFiscalOpen, "There is opened comment reciept."},
    {errNotAllowedInMode, "The command is not allowed in the current fiscal regime."},
    {errFiscalOpen, "There is oppened fisc.reciept."},
    {errClockNotSet, "The clock is not set."},
    {errPrinterFault, "The printer is malfunctioning or oppened."},
    {errRamDamaged, "There is the destruction of RAM after switching."},
    {errLowBattery, "Low battery (Clock is in RESET)."},
    {errRamCleared, "Committed Clearing RAM."},
    {errAmountOverflow, "Overflow of some fields in amounts."},
    {errJournalEnd, "End of el.journal."},
    {225, "Printer cover is opened."},
    {226, "Low paper."},
    {227, "It has a memory for at least 50 entries in fisc.memory."},
    {228, "Error reading from fisc.memory."},
    {229, "Not connected customer display."},
    {230, "Open a fiscal receipt rotated 90 degrees."},
    {errTaxTerminal, "Tax gprs terminal does not answer."},
    {233,
     "\xCE"
     "pened fiscal receipt."},
    {235,
     "\xCE"
     "pened comment receipt."},
    {236, "Very close to the end of el.journal."},
    {237, "State of Sw7."},
    {238, "State of Sw6."},
    {239, "State of Sw5."},
    {240, "State of Sw4."},
    {241, "State of Sw3."},
    {242, "State of Sw2."},
    {243, "State of Sw1."},
    {244, "Individual number of the printer and number of fisc.memory are set."},
    {245, "Unique identifier code is set."},
    {246, "Fiscal memori is formated."},
    {247, "The printer is in the fiscal mode."},
    {248, "Close to the end el.journal - 10MB."},
    {249, "Not assigned unique identification number."},
    {errPayment,
     "Error in payment. The accumulated amount is negative or payment type has limited "
     "functionality."},
    {errHardware, "Printer hardware error."},
};

// clang-format off
// Every flag a failure message names, in the order of the message.
constexpr TStatusBitCheck kDescribedFlags[] = {
    SyntaxError, InvalidCommand, ClockNotSet, AmountOverflow, NotAllowedInMode, RamCleared,
    LowBattery, RamDamaged, JournalEnd, NoPaper, FiscalMemoryError, FiscalMemoryFull,
    FiscalMemoryEntryFailed, FiscalMemoryLocked};

// The flags that make a connected printer unfit for work.
constexpr TStatusBitCheck kWarningFlags[] = {
    ClockNotSet, RamCleared, LowBattery, RamDamaged, JournalEnd, FiscalMemoryError,
    FiscalMemoryFull, FiscalMemoryEntryFailed, FiscalMemoryLocked};
// clang-format on

void RemoveLeadingComma(std::string& Text) {
    // Drops one comma at the very start only; the text after it keeps its leading space.
    if (!Text.empty() && Text.front() == ',') {
        Text.erase(0, 1);
    }
}

}  // namespace

// Linear search of kErrorTexts; a hit returns its text, a space and Detail, a miss a space and
// Detail alone. E.g. ErrorText(errBusy, "") returns "Device is bussy. " with a trailing space.
std::string TBaseDevice::ErrorText(int32_t Code, const std::string& Detail) {
    for (const TErrorEntry& entry : kErrorTexts) {
        if (entry.Code == Code) {
            return std::string(entry.Text) + " " + Detail;
        }
    }
    return " " + Detail;
}

// Raises for the first failing check in the list's order, so with several flags set the earliest
// listed decides the code. A plain check fails on a set bit, a RaiseWhenClear check on a clear
// one: FiscalNotOpen raises errFiscalNotOpen with "[2/3]" when bit 3 of byte 2 is clear.
void TBaseDevice::CheckStatusBits(const TDataBuffer& Status,
                                  std::initializer_list<TStatusBitCheck> Checks) {
    for (const TStatusBitCheck& check : Checks) {
        if (IsBitSet(Status, check.ByteIndex, check.Bit) != check.RaiseWhenClear) {
            throw ECmdException(check.Code, "[" + std::to_string(check.ByteIndex) + "/" +
                                                std::to_string(check.Bit) + "]");
        }
    }
}

void TBaseDevice::CheckStatusBasic(const TDataBuffer& Status) {
    // Refused before any bit is tested; e.g. a five-byte status raises errAnswerShape with
    // "[6/5]".
    if (Status.size() != 6) {
        throw ECmdException(errAnswerShape, "[6/" + std::to_string(Status.size()) + "]");
    }
    CheckStatusBits(Status, {SyntaxError, InvalidCommand});
}

void TBaseDevice::CheckStatus(const TDataBuffer& Status) {
    CheckStatusBasic(Status);
    // Syntax and command errors are tested first by the basic check, then these five in this
    // order.
    CheckStatusBits(Status, {RamDamaged, LowBattery, RamCleared, NotAllowedInMode, AmountOverflow});
}

// Builds a text of every described flag that is set, skipping the one whose code is Skip so a flag
// the exception already names is not repeated; returns true when nothing was described.
bool TBaseDevice::StatusToText(const TDataBuffer& Status, int32_t Skip, std::string& Text) {
    for (const TStatusBitCheck& flag : kDescribedFlags) {
        if (flag.Code == Skip || !IsFlagSet(Status, flag)) {
            continue;
        }
        // Syntax error comes first in the list and assigns rather than appends, so whatever Text
        // held on entry is dropped when that flag is set.
        if (flag.Code == errSyntax) {
            Text = ErrorText(flag.Code, "");
        } else {
            Text += ", " + ErrorText(flag.Code, "");
        }
    }
    RemoveLeadingComma(Text);
    return Trim(Text).empty();
}

// Lists every set warning flag, each joined by a comma; FLastErrorCode ends as the code of the
// last set flag in list order and is untouched when none is set. Returns true when no warning is
// set.
bool TBaseDevice::StatusWarnings(const TDataBuffer& Status, std::string& Text) {
    Text.clear();
    for (const TStatusBitCheck& flag : kWarningFlags) {
        if (IsFlagSet(Status, flag)) {
            Text += ", " + ErrorText(flag.Code, "");
            FLastErrorCode = flag.Code;
        }
    }
    RemoveLeadingComma(Text);
    Text = Trim(Text);
    return Text.empty();
}

// Turns an exception into the last error: a command exception sets the code, its table text with
// the exception text, and the set status flags; any other exception only replaces the message and
// keeps the previous code.
void TBaseDevice::HandleException(const std::exception& E, const TDataBuffer& Status) {
    const auto* cmd = dynamic_cast<const ECmdException*>(&E);
    if (cmd == nullptr) {
        FLastErrorMsg = E.what();
        return;
    }
    FLastErrorCode = cmd->Code;
    FLastErrorMsg = ErrorText(cmd->Code, cmd->what());
    if (!Status.empty()) {
        std::string flags;
        // The exception's own code is skipped, so its text is not repeated among the flags.
        StatusToText(Status, cmd->Code, flags);
        FLastErrorMsg += " " + flags;
    }
}
