#include "TCPDeviceUnit.h"

#include <algorithm>
#include <typeinfo>

#include "Clock.h"
#include "TypeName.h"

namespace {

constexpr uint32_t kConnectRetryPauseMs = 100;
constexpr uint64_t kConnectRaiseAfterSec = 3;  // a failing connect is reported after this
constexpr uint64_t kConnectWindowSec = 5;

constexpr uint64_t kSynLimitSec = 40;  // since the write

const TExchangeRules kRules = {
    .NoAnswerRetryMs = 5000,
    .RetryWindowMs = 30 * 1000 + 999,  // 30 whole seconds
    .DamagedRetryCounts = true,
    .CodeTextInMessage = false,
    .SeparateAttempts = false,
    .ShowPartsWhole = true,
    .EndMarkShown = false,
    .Retries = {{errLinkNotActive, TRetryKind::NoAnswer},
                {errNoAnswer, TRetryKind::NoAnswer},
                {errPacketByte, TRetryKind::Damaged},
                {errPacketData, TRetryKind::Damaged},
                {errNak, TRetryKind::Damaged},
                {errWrongSeq, TRetryKind::Damaged},
                {errChecksum, TRetryKind::Damaged},
                {errLength, TRetryKind::Damaged}},
    .MissingLen = {errPacketData, "<LEN>"},
    .MissingSeq = {errPacketByte, "<SEQ>"},
    .MissingCmd = {errPacketByte, "<CMD>"},
    .MissingData = {errPacketByte, "data"},
    .MissingStatus = {errPacketByte, "status"},
    .MissingBcc = {errPacketByte, "contr.sum"},
    .ZeroHeaderIsMissing = true,
    .CmdMismatchCode = errWrongCmd,
    .ChecksumCode = errPacketByte,
    .MinBytesAfterData = 6,
    .StatusEndMarkCounted = false,
    .LengthBeforeChecksumForm = false,
    .TakeApartCapped = false,  // the collection caps the answer, SYN bytes aside
};

}  // namespace

TTCPDevice::TTCPDevice() : TTCPDevice(std::make_unique<platform::TcpClient>()) {}

TTCPDevice::TTCPDevice(std::unique_ptr<platform::ITcpClient> Client) : FClient(std::move(Client)) {}

TTCPDevice::~TTCPDevice() {
    Disconnect();
}

void TTCPDevice::SetHost(const std::string& Address) {
    FClient->SetHost(Address);
}

void TTCPDevice::SetPort(const std::string& Text) {
    int32_t port = 0;
    FClient->SetPort(TryStrToInt(Text, port) ? port : 0);
}

bool TTCPDevice::IsConnected() {
    return FClient->Connected();
}

void TTCPDevice::Disconnect() {
    if (FClient->Connected()) {
        FClient->Disconnect();
    }
}

bool TTCPDevice::Connect() {
    platform::Clock& clock = platform::CurrentClock();
    const uint64_t start = clock.NowMs();
    bool result = false;
    try {
        Disconnect();
        do {
            try {
                FClient->Connect(ConnectTimeout);
                result = FClient->Connected();
            } catch (const std::exception&) {
                if (ElapsedSec(start) > kConnectRaiseAfterSec) {
                    throw;
                }
            }
            // A refused connect, or a host that accepts and drops at once, fails at once: pause
            // rather than spin until the window ends.
            if (!result) {
                clock.SleepMs(kConnectRetryPauseMs);
            }
        } while (!result && ElapsedSec(start) < kConnectWindowSec);
    } catch (const std::exception& e) {
        FLastErrorCode = errWriteFailed;
        FLastErrorMsg = std::string("Failed to connect host. ") + e.what();
        result = false;
    }
    return result;
}

bool TTCPDevice::SendCommand(uint8_t Cmd, TDataBuffer& Data, TDataBuffer& Status) {
    // Status is filled as the answer is taken apart; a later failure must not hand it back.
    const bool done = ExchangeFrame(Cmd, Data, Status, *this, kRules);
    if (!done) {
        Status.clear();
    }
    return done;
}

bool TTCPDevice::RetryAfterFailure(const std::exception& E, int32_t& Attempts) {
    FLastErrorCode = errNoAnswer;
    const auto* client = dynamic_cast<const platform::TcpError*>(&E);
    if (client == nullptr) {
        FLastErrorMsg = "Unexpected error: " + platform::TypeName(typeid(E)) + " / " + E.what();
        return false;
    }
    FLastErrorMsg = client->KindName() + "/" + E.what();
    if (client->Kind() == platform::TcpErrorKind::Other) {
        return false;
    }
    FLastErrorMsg += "[RETRY->]";
    ++Attempts;
    return true;
}

void TTCPDevice::OpenLink() {
    if (FLastErrorCode == errLinkNotActive || FLastErrorCode == errNoAnswer) {
        Disconnect();
    }
    if (!FClient->Connected() && !Connect()) {
        throw ECmdException(errLinkNotActive, LinkLabel());
    }
}

std::string TTCPDevice::LinkLabel() {
    return "[" + FClient->Host() + "]";
}

void TTCPDevice::WriteFrame(const TDataBuffer& Frame) {
    FLastSentHex = HexText(Frame);
    // The write and the answer share one bound: a peer that stops reading holds the caller no
    // longer than a busy printer may.
    FWriteTime = platform::CurrentClock().NowMs();
    try {
        // The check also throws away what is left of an earlier answer (cut short by a stray
        // 0x03 or by the length cap), which would otherwise be taken for this one's, and every
        // command after it would be sent twice.
        FClient->CheckForDisconnect();
        FClient->Write(Frame, FWriteTime + kSynLimitSec * 1000);
    } catch (const std::exception& e) {
        std::string message = e.what();
        std::replace(message.begin(), message.end(), '#', ' ');
        throw ECmdException(errWriteFailed, message);
    }
}

void TTCPDevice::AwaitAnswer(uint64_t /*Start*/) {
    FAnswer.clear();
    FNext = 1;  // after the 0x01
    bool collecting = false;
    bool busy = false;
    int32_t received = 0;
    for (;;) {
        const uint8_t b = ReadAnswerByte(busy);
        busy = b == kSyn;
        if (b == kSyn) {
            if (ElapsedSec(FWriteTime) >= kSynLimitSec) {
                throw ECmdException(errBusy, "");
            }
        } else if (b == kNak) {
            NoteRefused();
            throw ECmdException(errNak, "<NAK>");
        } else if (++received > kMaxReplyFrameBytes) {
            // A device that never stops sending must not keep the caller here for ever.
            throw ECmdException(errPacketData, "<DATA>");
        }
        if (b == kStx) {
            collecting = true;
        }
        if (collecting) {
            FAnswer.push_back(b);
        }
        if (b == kEtx) {
            break;
        }
    }
    if (FAnswer.size() < 4) {
        throw ECmdException(errPacketData, "LEN1");
    }
}

uint8_t TTCPDevice::ReadAnswerByte(bool Busy) {
    // No answer takes longer than a busy printer is given: past that only a byte that has
    // already arrived is taken, so a printer that sends slowly cannot hold the caller.
    const uint64_t deadline = FWriteTime + kSynLimitSec * 1000;
    try {
        return FClient->ReadByte(deadline);
    } catch (const platform::TcpError& e) {
        // A printer still reporting itself busy when the time is up is busy for too long.
        if (Busy && e.Kind() == platform::TcpErrorKind::ReadTimeout &&
            platform::CurrentClock().NowMs() >= deadline) {
            throw ECmdException(errBusy, "");
        }
        throw;
    }
}

bool TTCPDevice::NextAnswerByte(uint8_t& B) {
    if (FNext >= FAnswer.size()) {
        return false;
    }
    B = FAnswer[FNext++];
    return true;
}

size_t TTCPDevice::AnswerBytesLeft() {
    return FAnswer.size() - FNext;
}
