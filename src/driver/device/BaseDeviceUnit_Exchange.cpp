// One exchange of a request and its answer, the same on every transport: attempts, retries, and
// the answer taken apart; what differs comes from the transport's rules and its link.

#include "BaseDeviceUnit.h"
#include "Clock.h"

namespace {

// Attempt refuses a try once the count passes this, so counts 0 through 3 give four counted tries
// before errAttemptsUsedUp.
constexpr int32_t kMaxRetries = 3;
constexpr uint32_t kDamagedRetryPauseMs = 200;

// A code missing from the transport's list stops the exchange.
TRetryKind RetryOf(const TExchangeRules& Rules, int32_t Code) {
    for (const auto& [code, kind] : Rules.Retries) {
        if (code == Code) {
            return kind;
        }
    }
    return TRetryKind::Stop;
}

}  // namespace

// Repeats Attempt until one succeeds, a retry kind stops it, or RetryWindowMs since start has
// passed. Each failure appends its text and a marker naming the retry kind to FLastErrorMsg, so
// the message keeps every attempt. Only NoAnswer failures, and Damaged ones when the rules say so,
// raise the attempt count; a Mismatch retries without counting.
bool TBaseDevice::ExchangeFrame(uint8_t Cmd, TDataBuffer& Data, TDataBuffer& Status,
                                TFrameLink& Link, const TExchangeRules& Rules) {
    platform::Clock& clock = platform::CurrentClock();
    const uint64_t start = BeginCommand();
    int32_t attempts = 0;
    bool done = false;
    bool stop = false;
    do {
        try {
            Attempt(Cmd, Data, Status, attempts, start, Link, Rules);
            done = true;
        } catch (const ECmdException& e) {
            // ErrorText gives the table text and a space, or a lone space for an unknown code,
            // ahead of the exception's own text.
            FLastErrorMsg += (Rules.CodeTextInMessage ? ErrorText(e.Code, "") : "") + e.what();
            FLastErrorCode = e.Code;
            switch (RetryOf(Rules, e.Code)) {
                case TRetryKind::NoAnswer:
                    // A no-answer is retried only while the command is younger than
                    // NoAnswerRetryMs, even if the wider retry window is still open.
                    if (ElapsedMs(start) > Rules.NoAnswerRetryMs) {
                        stop = true;
                    } else {
                        FLastErrorMsg += "\r\n[RETRY->]";
                        ++attempts;
                    }
                    break;
                case TRetryKind::Damaged:
                    // Pause before resending after a damaged or refused answer; with
                    // DamagedRetryCounts off these retries are bounded only by the retry window.
                    clock.SleepMs(kDamagedRetryPauseMs);
                    FLastErrorMsg += "\r\n[RETRY->>]";
                    attempts += Rules.DamagedRetryCounts ? 1 : 0;
                    break;
                case TRetryKind::Mismatch:
                    // Throw away the rest of an answer that belongs to another request, so its
                    // bytes are not read as the next answer.
                    Link.DrainAnswer(start);
                    FLastErrorMsg += "\r\n[RETRY->>>]";
                    break;
                case TRetryKind::StopCounted:
                    FLastErrorMsg += "\r\n[" + std::to_string(attempts) + "]";
                    stop = true;
                    break;
                case TRetryKind::Stop:
                    stop = true;
                    break;
            }
        } catch (const std::exception& e) {
            // Any other exception is left to the link, which decides on a retry and may change the
            // count through the reference.
            stop = !Link.RetryAfterFailure(e, attempts);
        }
    } while (!done && !stop && ElapsedMs(start) <= Rules.RetryWindowMs);

    return EndCommand(Cmd, start, done);
}

void TBaseDevice::Attempt(uint8_t Cmd, TDataBuffer& Data, TDataBuffer& Status, int32_t Attempts,
                          uint64_t Start, TFrameLink& Link, const TExchangeRules& Rules) {
    // Runs before the attempt check, so a dead link reports errLinkNotActive rather than the
    // attempts used up.
    Link.OpenLink();
    if (Attempts > kMaxRetries) {
        throw ECmdException(errAttemptsUsedUp, Link.LinkLabel());
    }
    if (Rules.SeparateAttempts && !FLastRecvHex.empty()) {
        FLastRecvHex += '\r';
    }
    const TDataBuffer frame = BuildFrame(Cmd, Data);
    FAttemptCounts = false;
    Link.WriteFrame(frame);
    // The link raises unless the whole frame went out; Data is still the payload here.
    FAttemptCounts = !IsQueryCommand(Cmd, Data);
    // Only changing frames sent whole are counted; NoteRefused counts refusals with the same flag,
    // so query frames appear in neither count.
    FWire.WrittenWhole += FAttemptCounts ? 1 : 0;
    DoSendFrame(frame);
    // Emptied so a status left by an earlier failed attempt cannot pass as this answer's.
    Status.clear();
    Link.AwaitAnswer(Start);
    ReadFrame(Cmd, Data, Status, Link, Rules);
}

void TBaseDevice::NoteRefused() {
    FWire.Refused += FAttemptCounts ? 1 : 0;
}

// Takes the answer apart after its start byte: length, the SEQ and CMD echoes, data up to EOT,
// status up to ENQ, checksum up to ETX, then checks length and checksum. Each byte that does not
// come raises the code and label the rules give for that part.
void TBaseDevice::ReadFrame(uint8_t Cmd, TDataBuffer& Data, TDataBuffer& Status, TFrameLink& Link,
                            const TExchangeRules& Rules) {
    TReplyAccumulator reply(Status);
    int32_t taken = 1;  // the 0x01
    const auto next = [&](const TFrameFailure& Missing) {
        uint8_t b = 0;
        if (!Link.NextAnswerByte(b)) {
            throw ECmdException(Missing.Code, Missing.Detail);
        }
        return b;
    };
    const auto take = [&](uint8_t B, const TFrameFailure& Part) {
        AppendHexByte(B, FLastRecvHex);
        DoReceiveByte(B);
        // A device that never stops sending must not keep the caller here for ever.
        if (++taken > kMaxReplyFrameBytes && Rules.TakeApartCapped) {
            throw ECmdException(errPacketData, Part.Detail);
        }
    };
    const auto header = [&](const TFrameFailure& Missing) {
        const uint8_t b = next(Missing);
        take(b, Missing);
        if (b == 0 && Rules.ZeroHeaderIsMissing) {
            throw ECmdException(Missing.Code, Missing.Detail);
        }
        reply.AddHeader(b);
        return b;
    };
    // SEQ and CMD echo the request.
    const auto echo = [&](const TFrameFailure& Missing, uint8_t Sent, int32_t Code) {
        const uint8_t got = header(Missing);
        if (got != Sent) {
            throw ECmdException(Code, "[" + HexByte(got) + "/" + HexByte(Sent) + "]");
        }
    };

    // A part read up to its end mark; Add keeps each byte, the mark included.
    const auto part = [&](const TFrameFailure& Missing, uint8_t Mark, bool ShowMark,
                          void (TReplyAccumulator::*Add)(uint8_t)) {
        TDataBuffer whole;
        uint8_t b = 0;
        do {
            b = next(Missing);
            (reply.*Add)(b);
            if (b == Mark && !ShowMark) {
                break;
            }
            // Shown whole, a part is logged and counted only once its end mark came, so a part cut
            // short leaves none of its bytes in the log and the cap is checked after the part.
            if (Rules.ShowPartsWhole) {
                whole.push_back(b);
            } else {
                take(b, Missing);
            }
        } while (b != Mark);
        for (const uint8_t w : whole) {
            take(w, Missing);
        }
    };

    const uint8_t len = header(Rules.MissingLen);
    echo(Rules.MissingSeq, FSeq, errWrongSeq);
    echo(Rules.MissingCmd, Cmd, Rules.CmdMismatchCode);
    part(Rules.MissingData, kEot, true, &TReplyAccumulator::AddData);
    if (Link.AnswerBytesLeft() < Rules.MinBytesAfterData) {
        throw ECmdException(Rules.MissingStatus.Code, Rules.MissingStatus.Detail);
    }
    part(Rules.MissingStatus, kEnq, true, &TReplyAccumulator::AddStatus);
    // The status must be six bytes; one rule form counts the status part with its ENQ (7), the
    // other the Status buffer (6).
    if (Rules.StatusEndMarkCounted ? reply.StatusPartBytes() != 7 : Status.size() != 6) {
        throw ECmdException(errPacketData, "<STATUS>");
    }
    // The checksum's bytes are those above 0x03, and its end mark adds nothing.
    part(Rules.MissingBcc, kEtx, Rules.EndMarkShown, &TReplyAccumulator::AddBcc);
    // The order only decides which error is raised when both the length and the checksum form are
    // wrong; the checksum value is checked last either way.
    if (Rules.LengthBeforeChecksumForm) {
        reply.CheckLength(len);
        reply.CheckBccForm(Rules.ChecksumCode);
    } else {
        reply.CheckBccForm(Rules.ChecksumCode);
        reply.CheckLength(len);
    }
    reply.CheckBccValue(Rules.ChecksumCode);
    // Data is replaced only after every check passed, so a failed attempt leaves the request
    // payload in Data for the retry.
    Data = reply.Data();
}
