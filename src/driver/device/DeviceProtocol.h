#pragma once

// The numbers of the printer protocol, named once: control bytes, command bytes, error codes and
// the status bits the operations test.

#include <cstdint>
#include <span>

// ---- Control bytes ----

constexpr uint8_t kStx = 0x01;  // start of a frame
constexpr uint8_t kEtx = 0x03;  // end of a frame
constexpr uint8_t kEot = 0x04;  // end of the reply data
constexpr uint8_t kEnq = 0x05;  // end of the data or status part
constexpr uint8_t kDle = 0x10;  // escape
constexpr uint8_t kNak = 0x15;  // request refused
constexpr uint8_t kSyn = 0x16;  // printer busy

// ---- Command bytes, named after the operations that send them ----

constexpr uint8_t cmdOpenNonFiscalReceipt = 0x26;
constexpr uint8_t cmdCloseNonFiscalReceipt = 0x27;
constexpr uint8_t cmdPrintNonFiscalText = 0x2A;
constexpr uint8_t cmdHeaderLine = 0x2B;  // read and set
constexpr uint8_t cmdOpenFiscalReceipt = 0x30;
constexpr uint8_t cmdSellItem = 0x31;  // also by department
constexpr uint8_t cmdSubtotal = 0x33;
constexpr uint8_t cmdPayment = 0x35;
constexpr uint8_t cmdPrintFiscalText = 0x36;
constexpr uint8_t cmdCloseFiscalReceipt = 0x38;
constexpr uint8_t cmdPrintClientData = 0x39;
constexpr uint8_t cmdSellProgrammedItem = 0x3A;
constexpr uint8_t cmdCancelFiscalReceipt = 0x3C;
constexpr uint8_t cmdSetDateTime = 0x3D;
constexpr uint8_t cmdGetDateTime = 0x3E;
constexpr uint8_t cmdGetDailySums = 0x41;
constexpr uint8_t cmdInvoiceRange = 0x42;  // read and set
constexpr uint8_t cmdRunReport = 0x45;
constexpr uint8_t cmdCashInOut = 0x46;
constexpr uint8_t cmdPrintDiagnostic = 0x47;
constexpr uint8_t cmdFiscalMemoryByBlocks = 0x49;
constexpr uint8_t cmdGetStatus = 0x4A;
constexpr uint8_t cmdGetReceiptState = 0x4C;
constexpr uint8_t cmdShortFiscalMemoryByDates = 0x4F;
constexpr uint8_t cmdPrintBarcode = 0x54;
constexpr uint8_t cmdDepartment = 0x57;  // read the name and set
constexpr uint8_t cmdGetDepartmentInfo = 0x58;
constexpr uint8_t cmdGetDiagnosticInfo = 0x5A;
constexpr uint8_t cmdFiscalMemoryByDates = 0x5E;
constexpr uint8_t cmdShortFiscalMemoryByBlocks = 0x5F;
constexpr uint8_t cmdSetOperatorName = 0x66;
constexpr uint8_t cmdGetReceiptInfo = 0x67;
constexpr uint8_t cmdOpenCashDrawer = 0x6A;
constexpr uint8_t cmdMultiFunction = 0x6B;
constexpr uint8_t cmdPrintReceiptCopy = 0x6D;
constexpr uint8_t cmdGetDailyTaxTotals = 0x6E;
constexpr uint8_t cmdGetLastReceiptNo = 0x71;
constexpr uint8_t cmdGetDeviceInfo = 0x80;

// Whether a request only reads: its frame changes nothing on the printer, whatever became of it.
// The commands that both read and set read when their payload is that of a read.
inline bool IsQueryCommand(uint8_t Cmd, std::span<const uint8_t> Payload) {
    const auto has = [&](uint8_t B) {
        for (const uint8_t P : Payload) {
            if (P == B) {
                return true;
            }
        }
        return false;
    };
    switch (Cmd) {
        case cmdGetDateTime:
        case cmdGetDailySums:
        case cmdGetStatus:
        case cmdGetReceiptState:
        case cmdGetDepartmentInfo:
        case cmdGetDiagnosticInfo:
        case cmdGetReceiptInfo:
        case cmdGetDailyTaxTotals:
        case cmdGetLastReceiptNo:
        case cmdGetDeviceInfo:
            return true;
        case cmdHeaderLine:  // "I" and the line number
            return !Payload.empty() && Payload[0] == 'I';
        case cmdInvoiceRange:  // a range to set holds its start and end
        case cmdDepartment:    // a department to set holds its tax group and name
            return !has(',');
        case cmdMultiFunction:  // "I" the article info, "R" a PLU
            return !Payload.empty() && (Payload[0] == 'I' || Payload[0] == 'R');
        default:
            return false;
    }
}

// ---- Report types of the report command ----

constexpr uint8_t rptDaily = 0;  // X, or Z when cleared
constexpr uint8_t rptDepartments = 3;
constexpr uint8_t rptPlu = 5;
// The other reports, in the order the automation interface numbers them from 1.
inline constexpr uint8_t rptOthers[] = {1, 7, 8};

// ---- Error codes; their texts are in the error table ----

// The link and the packet.
constexpr int32_t errLinkNotActive = 101;
constexpr int32_t errWriteFailed = 102;
constexpr int32_t errNoAnswer = 103;
constexpr int32_t errPacketByte = 104;
constexpr int32_t errPacketData = 105;
constexpr int32_t errNak = 106;
constexpr int32_t errAttemptsUsedUp = 107;
constexpr int32_t errWrongSeq = 109;
constexpr int32_t errWrongCmd = 110;
constexpr int32_t errChecksum = 111;
constexpr int32_t errLength = 112;
constexpr int32_t errBusy = 120;
constexpr int32_t errCmdNotSupported = 132;
// The printer's answer and state.
constexpr int32_t errAnswerShape = 200;
constexpr int32_t errInvalidInput = 201;
constexpr int32_t errInvalidCommand = 204;
constexpr int32_t errSyntax = 205;
constexpr int32_t errDenied = 206;
constexpr int32_t errLackOfFunds = 207;
constexpr int32_t errFiscalNotOpen = 208;
constexpr int32_t errNonFiscalNotOpen = 209;
constexpr int32_t errNoPaper = 210;
constexpr int32_t errFiscalMemory = 211;
constexpr int32_t errFiscalMemoryFull = 212;
constexpr int32_t errFiscalMemoryLocked = 213;
constexpr int32_t errFiscalMemoryEntry = 214;
constexpr int32_t errNonFiscalOpen = 215;
constexpr int32_t errNotAllowedInMode = 216;
constexpr int32_t errFiscalOpen = 217;
constexpr int32_t errClockNotSet = 218;
constexpr int32_t errPrinterFault = 219;
constexpr int32_t errRamDamaged = 220;
constexpr int32_t errLowBattery = 221;
constexpr int32_t errRamCleared = 222;
constexpr int32_t errAmountOverflow = 223;
constexpr int32_t errJournalEnd = 224;
constexpr int32_t errTaxTerminal = 231;
constexpr int32_t errPayment = 250;
constexpr int32_t errHardware = 251;

// ---- Status bits ----

// One status bit test: raises Code with the label "[ByteIndex/Bit]" when the bit is set, or when
// it is clear if RaiseWhenClear.
struct TStatusBitCheck {
    uint8_t ByteIndex;
    uint8_t Bit;
    int32_t Code;
    bool RaiseWhenClear = false;
};

inline constexpr TStatusBitCheck SyntaxError{0, 0, errSyntax};
inline constexpr TStatusBitCheck InvalidCommand{0, 1, errInvalidCommand};
inline constexpr TStatusBitCheck ClockNotSet{0, 2, errClockNotSet};
inline constexpr TStatusBitCheck PrinterFault{0, 4, errPrinterFault};
inline constexpr TStatusBitCheck AmountOverflow{1, 0, errAmountOverflow};
inline constexpr TStatusBitCheck NotAllowedInMode{1, 1, errNotAllowedInMode};
inline constexpr TStatusBitCheck RamCleared{1, 2, errRamCleared};
inline constexpr TStatusBitCheck LowBattery{1, 3, errLowBattery};
inline constexpr TStatusBitCheck RamDamaged{1, 4, errRamDamaged};
inline constexpr TStatusBitCheck TaxTerminalSilent{1, 6, errTaxTerminal};
inline constexpr TStatusBitCheck NoPaper{2, 0, errNoPaper};
inline constexpr TStatusBitCheck JournalEnd{2, 2, errJournalEnd};
inline constexpr TStatusBitCheck FiscalOpen{2, 3, errFiscalOpen};
inline constexpr TStatusBitCheck FiscalNotOpen{2, 3, errFiscalNotOpen, true};
inline constexpr TStatusBitCheck NonFiscalOpen{2, 5, errNonFiscalOpen};
inline constexpr TStatusBitCheck NonFiscalNotOpen{2, 5, errNonFiscalNotOpen, true};
inline constexpr TStatusBitCheck FiscalMemoryError{4, 0, errFiscalMemory};
inline constexpr TStatusBitCheck FiscalMemoryFull{4, 4, errFiscalMemoryFull};
inline constexpr TStatusBitCheck FiscalMemoryLocked{5, 0, errFiscalMemoryLocked};
inline constexpr TStatusBitCheck FiscalMemoryEntryFailed{5, 2, errFiscalMemoryEntry};
