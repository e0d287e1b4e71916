#pragma once

#include <memory>
#include <string>

#include "BaseDeviceUnitRO.h"
#include "TcpClient.h"

// The printer over a TCP connection: the whole answer is collected first and then taken apart;
// a silent or lost link is reconnected before the next attempt.
class TTCPDevice : public TBaseDeviceRO, private TFrameLink {
public:
    static constexpr int ConnectTimeout = 1000;

    TTCPDevice();
    // Takes a client of the caller's choice (tests script one).
    explicit TTCPDevice(std::unique_ptr<platform::ITcpClient> Client);
    ~TTCPDevice() override;

    void SetHost(const std::string& Address);
    // Text as a decimal integer, 0 when it is not one.
    void SetPort(const std::string& Text);

    bool SendCommand(uint8_t Cmd, TDataBuffer& Data, TDataBuffer& Status) override;
    bool Connect() override;
    void Disconnect() override;
    bool IsConnected() override;

    platform::ITcpClient& Client() { return *FClient; }

private:
    // Reconnects after silence or a failed reconnect, and when the link is down.
    void OpenLink() override;
    std::string LinkLabel() override;
    void WriteFrame(const TDataBuffer& Frame) override;
    // Reads until 0x03 and keeps the bytes from the 0x01 on, which are then taken apart.
    void AwaitAnswer(uint64_t Start) override;
    bool NextAnswerByte(uint8_t& B) override;
    size_t AnswerBytesLeft() override;
    bool RetryAfterFailure(const std::exception& E, int32_t& Attempts) override;
    // The next byte of an answer, within the time an answer is given from its write; Busy says
    // the printer's last byte was SYN.
    uint8_t ReadAnswerByte(bool Busy);

    std::unique_ptr<platform::ITcpClient> FClient;
    uint64_t FWriteTime = 0;
    TDataBuffer FAnswer;  // from the 0x01 through the 0x03
    size_t FNext = 0;
};
