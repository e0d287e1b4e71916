#pragma once

#include <memory>
#include <string>

#include "BaseDeviceUnitRO.h"
#include "MyCPort.h"

// The printer over an RS-232 port: the answer is read byte by byte against time limits, waiting
// while the printer reports that it is busy.
class TRS32Device : public TBaseDeviceRO, private TFrameLink {
public:
    TRS32Device();
    ~TRS32Device() override;

    // "COM" followed by the port number.
    void SetPortName(const std::string& Name);
    // A text that names no rate gives 9600.
    void SetBaudRate(const std::string& Text);

    bool SendCommand(uint8_t Cmd, TDataBuffer& Data, TDataBuffer& Status) override;
    bool Connect() override;
    void Disconnect() override;
    bool IsConnected() override;

    TComPort& ComPort() { return *FComPort; }

private:
    void OpenLink() override;
    std::string LinkLabel() override;
    // Purges both queues first: what is left of an earlier answer is not this one's.
    void WriteFrame(const TDataBuffer& Frame) override;
    // Skips bytes until the 0x01 or NAK that starts the answer, while SYN keeps it waiting.
    void AwaitAnswer(uint64_t Start) override;
    // A byte of the answer after its start, within the byte limit and the call's window.
    bool NextAnswerByte(uint8_t& B) override;
    void DrainAnswer(uint64_t Start) override;
    bool RetryAfterFailure(const std::exception& E, int32_t& Attempts) override;
    // True with a byte read within Limit ms and by Deadline, though one read is always made;
    // a failed port read raises 101 with the port's reason.
    bool ReadByteTimeout(uint8_t& B, uint32_t Limit, uint64_t Deadline = UINT64_MAX);

    std::unique_ptr<TComPort> FComPort;
    uint64_t FAnswerDeadline = 0;
};
