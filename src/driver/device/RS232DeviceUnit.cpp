/*
 * Serial transport for the printer: the device owns a COM port, Connect sets fixed line settings
 * and opens it, and SendCommand runs the shared ExchangeFrame with the device itself as the link
 * and kRules as its rules. During an exchange the shared code calls back OpenLink, WriteFrame,
 * AwaitAnswer, NextAnswerByte, DrainAnswer and, for unexpected errors, RetryAfterFailure.
 * AwaitAnswer waits through busy bytes for the answer's start and sets FAnswerDeadline, which
 * NextAnswerByte then holds to for every later byte. All reads go through ReadByteTimeout, a poll
 * of one-byte reads with short pauses.
 */
#include "RS232DeviceUnit.h"

#include <algorithm>

#include "Clock.h"

namespace {

constexpr uint32_t kStartLimitMs = 700;  // for each byte before the answer starts
constexpr uint32_t kByteLimitMs = 500;   // for each byte of the answer
constexpr uint32_t kDrainLimitMs = 300;
constexpr uint64_t kDrainWindowMs = 7000;
constexpr uint64_t kLateAnswerMs = 4000;  // since the last SYN
constexpr uint64_t kSynLimitSec = 20;     // since the command start
// Used both as the exchange's retry window and as the answer deadline counted from the command
// start.
constexpr uint64_t kRetryWindowMs = 20000;
constexpr uint32_t kDrainPauseMs = 50;
constexpr uint32_t kReadPauseMs = 10;

// The printer's line: no handshake, DTR and RTS off, and reads that give up on a silent line
// after 50 ms between bytes or 50 + 50 ms per byte.
constexpr int32_t kReadInterval = 50;
constexpr int32_t kReadTotalMultiplier = 50;
constexpr int32_t kReadTotalConstant = 50;

// A no-answer is retried for 4 s from the start and counts toward the attempt limit; damaged or
// refused answers wait and do not count; a wrong SEQ or CMD echo drains the line and retries;
// codes not listed, such as a dead link, a failed write or errBusy, stop at once.
const TExchangeRules kRules = {
    .NoAnswerRetryMs = 4000,
    .RetryWindowMs = kRetryWindowMs,
    .DamagedRetryCounts = false,
    .CodeTextInMessage = true,
    .SeparateAttempts = true,
    .ShowPartsWhole = false,
    .EndMarkShown = true,
    .Retries = {{errNoAnswer, TRetryKind::NoAnswer},
                {errPacketByte, TRetryKind::Damaged},
                {errPacketData, TRetryKind::Damaged},
                {errNak, TRetryKind::Damaged},
                {errChecksum, TRetryKind::Damaged},
                {errLength, TRetryKind::Damaged},
                {errWrongSeq, TRetryKind::Mismatch},
                {errCmdNotSupported, TRetryKind::Mismatch},
                {errAttemptsUsedUp, TRetryKind::StopCounted}},
    .MissingLen = {errPacketByte, "<LEN>"},
    .MissingSeq = {errPacketByte, "<SEQ>"},
    .MissingCmd = {errPacketByte, "<CMD>"},
    .MissingData = {errPacketData, "<DATA>"},
    .MissingStatus = {errPacketData, "<STATUS>"},
    .MissingBcc = {errPacketData, "<BCC>"},
    .ZeroHeaderIsMissing = false,
    .CmdMismatchCode = errCmdNotSupported,
    .ChecksumCode = errChecksum,
    .MinBytesAfterData = 0,
    .StatusEndMarkCounted = true,
    .LengthBeforeChecksumForm = true,
    .TakeApartCapped = true,
};

}  // namespace

TRS32Device::TRS32Device() : FComPort(std::make_unique<TComPort>()) {}

TRS32Device::~TRS32Device() {
    Disconnect();
}

void TRS32Device::SetPortName(const std::string& Name) {
    FComPort->SetPort(Name);
}

void TRS32Device::SetBaudRate(const std::string& Text) {
    FComPort->SetBaudRate(BaudRateFromText(Text));
}

bool TRS32Device::IsConnected() {
    return FComPort->Connected();
}

void TRS32Device::Disconnect() {
    if (FComPort->Connected()) {
        FComPort->Close();
    }
}

// A failure to close the old port is recorded but does not stop the new open; a failure while
// setting up or opening overwrites that message and gives false. Otherwise the result is whether
// the port reports connected after Open.
bool TRS32Device::Connect() {
    bool result = false;
    try {
        Disconnect();
    } catch (const std::exception& e) {
        FLastErrorCode = errWriteFailed;
        FLastErrorMsg =
            "Failed to close com port \"" + FComPort->Port() + "\": " + std::string(e.what());
    }
    try {
        FComPort->SetDataBits(dbEight);
        FComPort->SetStopBits(sbOneStopBit);
        FComPort->Parity().SetBits(prNone);
        FComPort->SetSyncMethod(smNone);
        FComPort->FlowControl().SetFlowControl(fcNone);
        FComPort->Timeouts().SetReadInterval(kReadInterval);
        FComPort->Timeouts().SetReadTotalMultiplier(kReadTotalMultiplier);
        FComPort->Timeouts().SetReadTotalConstant(kReadTotalConstant);
        FComPort->SetEvents({});
        FComPort->Open();
        result = FComPort->Connected();
    } catch (const std::exception& e) {
        FLastErrorMsg = "Failed open port " + FComPort->Port() + "/" +
                        BaudRateText(FComPort->BaudRate()) + " " + e.what();
        FLastErrorCode = errWriteFailed;
    }
    return result;
}

// Polls one-byte reads with a 10 ms pause after each empty one until Limit from now or Deadline,
// whichever is earlier; one read is made even when Deadline has already passed.
bool TRS32Device::ReadByteTimeout(uint8_t& B, uint32_t Limit, uint64_t Deadline) {
    platform::Clock& clock = platform::CurrentClock();
    const uint64_t start = clock.NowMs();
    const uint64_t end = std::min(start + Limit, Deadline);
    do {
        int32_t got = 0;
        try {
            got = FComPort->Read(&B, 1);
        } catch (const std::exception& e) {
            // The line itself failed (an adapter pulled out): no wait would tell more, and a
            // silent printer is not what it is.
            throw ECmdException(errLinkNotActive, e.what());
        }
        if (got == 1) {
            return true;
        }
        clock.SleepMs(kReadPauseMs);
    } while (clock.NowMs() < end);
    return false;
}

bool TRS32Device::NextAnswerByte(uint8_t& B) {
    // No answer outlives the call's window: past it a byte is taken only when one port read
    // finds it, so a printer that sends slowly cannot hold the caller.
    return ReadByteTimeout(B, kByteLimitMs, FAnswerDeadline);
}

void TRS32Device::AwaitAnswer(uint64_t Start) {
    platform::Clock& clock = platform::CurrentClock();
    uint64_t lastSyn = clock.NowMs();
    uint8_t b = 0;
    for (;;) {
        if (!ReadByteTimeout(b, kStartLimitMs)) {
            throw ECmdException(errNoAnswer, "<01>");
        }
        DoReceiveByte(b);
        // SYN means busy: it restarts the late-answer clock, but busy for 20 s from the command
        // start raises errBusy, which the serial rules do not retry.
        if (b == kSyn) {
            lastSyn = clock.NowMs();
            DoSynNak(b);
            if (ElapsedSec(Start) >= kSynLimitSec) {
                throw ECmdException(errBusy, "");
            }
        } else if (clock.NowMs() - lastSyn >= kLateAnswerMs) {
            throw ECmdException(errNoAnswer, "<01><" + HexByte(b) + ">");
        }
        if (b == kStx || b == kNak) {
            break;
        }
    }
    // Counted from the command start, not from now, so later attempts leave less time for their
    // answers.
    FAnswerDeadline = Start + kRetryWindowMs;
    AppendHexByte(b, FLastRecvHex);
    // A NAK is counted as a refusal and raised as errNak, which the serial rules retry after a
    // pause.
    if (b == kNak) {
        NoteRefused();
        DoSynNak(b);
        throw ECmdException(errNak, "<NAK>");
    }
}

void TRS32Device::OpenLink() {
    if (!FComPort->Connected()) {
        throw ECmdException(errLinkNotActive, LinkLabel());
    }
}

std::string TRS32Device::LinkLabel() {
    return "[" + FComPort->Port() + "]";
}

void TRS32Device::WriteFrame(const TDataBuffer& Frame) {
    int32_t written = 0;
    try {
        // Purging first keeps bytes left from an earlier answer from being read as this one's.
        FComPort->PurgeBuffers(true, true);
        FLastSentHex = HexText(Frame);
        written = FComPort->Write(Frame.data(), static_cast<int32_t>(Frame.size()));
    } catch (const std::exception& e) {
        throw ECmdException(errWriteFailed, e.what());
    }
    if (written < static_cast<int32_t>(Frame.size())) {
        throw ECmdException(errWriteFailed,
                            std::to_string(written) + "/" + std::to_string(Frame.size()));
    }
}

void TRS32Device::DrainAnswer(uint64_t Start) {
    uint8_t b = 0;
    try {
        // Reads until 300 ms of silence or 7 s since the command start; the window is tested after
        // a read, so that byte is already gone.
        while (ReadByteTimeout(b, kDrainLimitMs) && ElapsedMs(Start) <= kDrainWindowMs) {
        }
    } catch (const ECmdException&) {
        // Nothing is left to drain from a failed line; the next attempt meets its failure.
    }
    platform::CurrentClock().SleepMs(kDrainPauseMs);
}

// Replaces the message gathered so far with the unexpected error and never asks for a retry, so
// the exchange stops.
bool TRS32Device::RetryAfterFailure(const std::exception& E, int32_t& /*Attempts*/) {
    FLastErrorMsg = std::string("Unexpected error: ") + E.what();
    return false;
}

bool TRS32Device::SendCommand(uint8_t Cmd, TDataBuffer& Data, TDataBuffer& Status) {
    return ExchangeFrame(Cmd, Data, Status, *this, kRules);
}
