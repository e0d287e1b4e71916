// The port: open and close, the three apply operations, overlapped reads and writes, purging,
// line errors, modem lines and error raising.

#include "MyCPort.h"

#include "ComThread.h"
#include "Comm.h"

using namespace platform;

namespace {

// Indexed by code minus 1, where the code is the TComExceptions position plus 1. The order must
// stay that of the enum, all 24 entries.
const char* const kErrorTexts[] = {
    "Unable to open com port",
    "WriteFile function failed",
    "ReadFile function failed",
    "Invalid Async parameter",
    "PurgeComm function failed",
    "Unable to get async status",
    "SetCommState function failed",
    "SetCommTimeouts failed",
    "SetupComm function failed",
    "ClearCommError function failed",
    "GetCommModemStatus function failed",
    "EscapeCommFunction function failed",
    "TransmitCommChar function failed",
    "Cannot set property while connected",
    "EnumPorts function failed",
    "Failed to store settings",
    "Failed to load settings",
    "Link (un)registration failed",
    "Cannot change led state if ComPort is selected",
    "Cannot wait for event if event thread is created",
    "WaitForEvent method failed",
    "A component is linked to OnRxBuf event",
    "Registry error",
    "Port Not Open",
};

// Indexed by TBaudRate: br9600 is index 7, which gives 9600. Entry 0 stands for brCustom and is
// never read, because brCustom takes FCustomBaudRate.
constexpr DWORD kBaudRates[] = {0,     110,   300,   600,   1200,  2400,   4800,   9600,
                                14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};

// The Windows error reported with a port that is not open: its own code, negated.
constexpr int64_t kPortNotOpenError = -(CEPortNotOpen + 1);

// Values stored in TComAsyncRequest::Kind; FinishAsync chooses the error kind and the follow-up
// from them.
constexpr uint8_t kWriteRequest = 0;
constexpr uint8_t kReadRequest = 1;

// Deleter of the request pointer; it closes the event made by NewAsyncRequest.
void FreeAsyncRequest(TComAsyncRequest* Request) {
    if (Request->Overlapped.hEvent != nullptr) {
        CloseHandle(Request->Overlapped.hEvent);
    }
    delete Request;
}

}  // namespace

std::string ComErrorText(int Code) {
    // Code 1 is CE_OpenFailed's text; 0, negatives and codes above 24 give "".
    return Code >= 1 && Code <= 24 ? kErrorTexts[Code - 1] : "";
}

EComPort::~EComPort() = default;

TCustomComPort::TCustomComPort()
    : FHandle(INVALID_HANDLE_VALUE),
      FOwnQueue(std::make_unique<TComSyncQueue>()),
      FSyncQueue(FOwnQueue.get()) {
    // Attaching lets each settings object's setters re-apply through this port.
    FBuffer.AttachPort(this);
    FParity.AttachPort(this);
    FTimeouts.AttachPort(this);
    FFlowControl.AttachPort(this);
}

TCustomComPort::~TCustomComPort() {
    Close();
}

void TCustomComPort::RaiseComError(TComExceptions Kind, int64_t WinError) {
    // For example, CE_WriteFailed (position 1) gives code 2, "WriteFile function failed". With
    // OnException set, the handler gets the error and the caller carries on past this call.
    // Otherwise a positive WinError is added to the message as "(Error: 5)", and anything else,
    // including the negated not-open code, is stored as -1.
    const int Code = Kind + 1;
    const std::string text = ComErrorText(Code);
    if (OnException) {
        const std::string winMessage =
            WinError > 0 ? SystemErrorMessage(GetLastError()) : std::string();
        OnException(this, Kind, text, WinError, winMessage);
        return;
    }
    if (WinError > 0) {
        throw EComPort(Code, static_cast<int32_t>(WinError),
                       text + " (Error: " + std::to_string(WinError) + ")");
    }
    throw EComPort(Code, -1, text);
}

void TCustomComPort::Open() {
    if (FConnected) {
        return;
    }
    CallBeforeOpen();
    OpenDevice();
    // Set before ApplySettings because Applies() reads FConnected, and without it every apply step
    // would be skipped. A failing apply closes the device and clears the flag again before
    // rethrowing.
    FConnected = true;
    try {
        ApplySettings();
    } catch (...) {
        CloseDevice();
        FConnected = false;
        throw;
    }
    // The event thread exists only when some event is selected.
    FThreadCreated = !FEvents.Empty();
    if (FThreadCreated) {
        FEventThread = std::make_unique<TComThread>(this);
    }
    CallAfterOpen();
}

void TCustomComPort::Close() {
    if (!FConnected) {
        return;
    }
    // The notifications and the abort run first; whatever they raise, the event thread is still
    // destroyed while the handle is valid, and then the device closes.
    try {
        CallBeforeClose();
        AbortPending();
    } catch (...) {
        // Closing goes on whatever the notifications or the abort raised.
    }
    if (FThreadCreated) {
        FEventThread.reset();
        FThreadCreated = false;
    }
    CloseDevice();
    FConnected = false;
    CallAfterClose();
}

void TCustomComPort::SetConnected(bool Value) {
    if (Value != FConnected) {
        Value ? Open() : Close();
    }
}

void TCustomComPort::OpenDevice() {
    // "COM1" becomes "\\.\COM1", the device-namespace form. Share mode 0 opens the port
    // exclusively, and FILE_FLAG_OVERLAPPED is what Read and Write rely on.
    const std::string path = "\\\\.\\" + FPort;
    FHandle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED, nullptr);
    if (FHandle == INVALID_HANDLE_VALUE) {
        RaiseComError(CE_OpenFailed, GetLastError());
    }
}

void TCustomComPort::CloseDevice() {
    if (FHandle != INVALID_HANDLE_VALUE && CloseHandle(FHandle)) {
        FHandle = INVALID_HANDLE_VALUE;
    }
}

void TCustomComPort::ApplySettings() {
    // The order in which Open applies the three groups.
    ApplyBufferSizes();
    ApplyLineSettings();
    ApplyTimeoutSettings();
}

void TCustomComPort::ApplyBufferSizes() {
    if (Applies() && !SetupComm(FHandle, FBuffer.InputSize(), FBuffer.OutputSize())) {
        RaiseComError(CE_SetupComFailed, GetLastError());
    }
}

void TCustomComPort::ApplyLineSettings() {
    if (!Applies()) {
        return;
    }
    // The DCB is rebuilt from the fields on every call, so all settings are sent together and none
    // are carried over from the driver's current state.
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate =
        FBaudRate == brCustom ? static_cast<DWORD>(FCustomBaudRate) : kBaudRates[FBaudRate];
    dcb.Flags = dcb::fBinary;
    const TComFlowControl& flow = FFlowControl;
    // Indexed by TDTRFlowControl and TRTSFlowControl, whose order these tables follow.
    constexpr DWORD kDtr[] = {dcb::fDtrControlDisable, dcb::fDtrControlEnable,
                              dcb::fDtrControlHandshake};
    constexpr DWORD kRts[] = {dcb::fRtsControlDisable, dcb::fRtsControlEnable,
                              dcb::fRtsControlHandshake, dcb::fRtsControlToggle};
    dcb.Flags |= (FDiscardNull ? dcb::fNull : 0) | (flow.OutCTSFlow() ? dcb::fOutxCtsFlow : 0) |
                 (flow.OutDSRFlow() ? dcb::fOutxDsrFlow : 0) | kDtr[flow.ControlDTR()] |
                 kRts[flow.ControlRTS()] | (flow.XonXoffOut() ? dcb::fOutX : 0) |
                 (flow.XonXoffIn() ? dcb::fInX : 0) |
                 (flow.DSRSensitivity() ? dcb::fDsrSensitivity : 0) |
                 (flow.TxContinueOnXoff() ? dcb::fTXContinueOnXoff : 0);
    // Error-character replacement takes effect only while parity is checked; otherwise ErrorChar
    // is 0.
    const bool replace = FParity.Check() && FParity.Replace();
    if (FParity.Check()) {
        dcb.Flags |= dcb::fParity | (replace ? dcb::fErrorChar : 0);
    }
    // Both limits are a quarter of the input buffer: 1024 gives 256.
    dcb.XonLim = static_cast<WORD>(FBuffer.InputSize() / 4);
    dcb.XoffLim = dcb.XonLim;
    // dbFive..dbEight are 0..3, so dbEight gives 8 bits.
    dcb.ByteSize = static_cast<BYTE>(5 + FDataBits);
    // TParityBits and TStopBits follow the DCB codes in order (NOPARITY..SPACEPARITY,
    // ONESTOPBIT..TWOSTOPBITS), so they are passed as they are.
    dcb.Parity = static_cast<BYTE>(FParity.Bits());
    dcb.StopBits = static_cast<BYTE>(FStopBits);
    dcb.XonChar = flow.XonChar();
    dcb.XoffChar = flow.XoffChar();
    dcb.ErrorChar = replace ? FParity.ReplaceChar() : 0;
    dcb.EvtChar = FEventChar;
    if (!SetCommState(FHandle, &dcb)) {
        RaiseComError(CE_SetStateFailed, GetLastError());
    }
}

// With the default ReadInterval -1 (MAXDWORD) and both read totals 0, Windows completes a read at
// once with whatever is already buffered.
void TCustomComPort::ApplyTimeoutSettings() {
    if (!Applies()) {
        return;
    }
    // -1 becomes all ones.
    COMMTIMEOUTS timeouts{static_cast<DWORD>(FTimeouts.ReadInterval()),
                          static_cast<DWORD>(FTimeouts.ReadTotalMultiplier()),
                          static_cast<DWORD>(FTimeouts.ReadTotalConstant()),
                          static_cast<DWORD>(FTimeouts.WriteTotalMultiplier()),
                          static_cast<DWORD>(FTimeouts.WriteTotalConstant())};
    if (!SetCommTimeouts(FHandle, &timeouts)) {
        RaiseComError(CE_TimeoutsFailed, GetLastError());
    }
}

std::unique_ptr<TComAsyncRequest, void (*)(TComAsyncRequest*)> TCustomComPort::NewAsyncRequest(
    uint8_t Kind) {
    std::unique_ptr<TComAsyncRequest, void (*)(TComAsyncRequest*)> request(new TComAsyncRequest,
                                                                           FreeAsyncRequest);
    // A manual-reset event, created signalled. The request's deleter closes it on every exit,
    // including a raised error.
    request->Overlapped.hEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    request->Kind = Kind;
    return request;
}

int32_t TCustomComPort::Write(const void* Buffer, int32_t Count) {
    auto request = NewAsyncRequest(kWriteRequest);
    if (FHandle == INVALID_HANDLE_VALUE) {
        RaiseComError(CEPortNotOpen, kPortNotOpenError);
    }
    const auto* bytes = static_cast<const uint8_t*>(Buffer);
    // The write keeps its own copy of the bytes; it is what OnTxBuf receives once the write has
    // finished.
    request->Data.assign(bytes, bytes + std::max(Count, 0));
    request->Size = Count;
    if (Count < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        RaiseComError(CE_WriteFailed, ERROR_INVALID_PARAMETER);
    } else if (!WriteFile(FHandle, Buffer, static_cast<DWORD>(Count), nullptr,
                          &request->Overlapped) &&
               GetLastError() != ERROR_IO_PENDING) {
        RaiseComError(CE_WriteFailed, GetLastError());
    }
    // Listeners hear OnTx(true) before the wait for completion.
    TellListeners(&TComPortListener::OnTx, true);
    return FinishAsync(*request);
}

int32_t TCustomComPort::Read(void* Buffer, int32_t Count) {
    auto request = NewAsyncRequest(kReadRequest);
    if (FHandle == INVALID_HANDLE_VALUE) {
        RaiseComError(CEPortNotOpen, kPortNotOpenError);
    }
    if (Count < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        RaiseComError(CE_ReadFailed, ERROR_INVALID_PARAMETER);
    } else if (!ReadFile(FHandle, Buffer, static_cast<DWORD>(Count), nullptr,
                         &request->Overlapped) &&
               GetLastError() != ERROR_IO_PENDING) {
        RaiseComError(CE_ReadFailed, GetLastError());
    }
    return FinishAsync(*request);
}

int32_t TCustomComPort::FinishAsync(TComAsyncRequest& Request) {
    const TComExceptions failureKind =
        Request.Kind == kWriteRequest ? CE_WriteFailed : CE_ReadFailed;
    DWORD done = 0;
    // The wait is unbounded; because the event is then already set, GetOverlappedResult does not
    // need to wait.
    if (WaitForSingleObject(Request.Overlapped.hEvent, INFINITE) != WAIT_OBJECT_0 ||
        !GetOverlappedResult(FHandle, &Request.Overlapped, &done, FALSE)) {
        RaiseComError(failureKind, GetLastError());
    }
    if (Request.Kind == kWriteRequest) {
        // Write listeners get the whole copied buffer, whatever count completed.
        TellListeners(&TComPortListener::OnTxBuf, this, Request.Data.data(),
                      static_cast<int>(Request.Data.size()));
        return static_cast<int32_t>(done);
    }
    // Bytes that were read are handed over even when the queue count then fails; that failure
    // shows again at the next call.
    try {
        // OnRx(false) goes out only when the driver's input queue is empty after the read.
        if (BytesWaiting() == 0) {
            TellListeners(&TComPortListener::OnRx, false);
        }
    } catch (const EComPort&) {
        // A read that got no bytes passes the error on; one that got bytes swallows it and returns
        // the count.
        if (done == 0) {
            throw;
        }
    }
    return static_cast<int32_t>(done);
}

void TCustomComPort::PurgeBuffers(bool Input, bool Output) {
    // Both flags false gives 0, which is passed as it is.
    const DWORD flags = (Input ? PURGE_RXCLEAR : 0) | (Output ? PURGE_TXCLEAR : 0);
    if (!PurgeComm(FHandle, flags)) {
        RaiseComError(CE_PurgeFailed, GetLastError());
    }
}

void TCustomComPort::AbortPending() {
    // Cancels outstanding overlapped reads and writes; Close calls it before tearing down.
    if (!PurgeComm(FHandle, PURGE_TXABORT | PURGE_RXABORT)) {
        RaiseComError(CE_PurgeFailed, GetLastError());
    }
}

int32_t TCustomComPort::BytesWaiting() {
    COMSTAT stat{};
    DWORD errors = 0;
    // ClearCommError also resets the driver's error flags, so this call clears errors that
    // LineErrors would otherwise report.
    if (!ClearCommError(FHandle, &errors, &stat)) {
        RaiseComError(CE_ClearComFailed, GetLastError());
    }
    return static_cast<int32_t>(stat.cbInQue);
}

TComSignals TCustomComPort::ModemSignals() {
    DWORD status = 0;
    if (!GetCommModemStatus(FHandle, &status)) {
        RaiseComError(CE_ModemStatFailed, GetLastError());
    }
    TComSignals signals;
    // Order follows TComSignal.
    const std::pair<DWORD, TComSignal> lines[] = {
        {MS_CTS_ON, csCTS}, {MS_DSR_ON, csDSR}, {MS_RING_ON, csRing}, {MS_RLSD_ON, csRLSD}};
    for (const auto& [bit, signal] : lines) {
        if (status & bit) {
            signals.Include(signal);
        }
    }
    return signals;
}

TComErrors TCustomComPort::LineErrors() {
    DWORD errors = 0;
    COMSTAT stat{};
    if (!ClearCommError(FHandle, &errors, &stat)) {
        RaiseComError(CE_ClearComFailed, GetLastError());
    }
    TComErrors result;
    const std::pair<DWORD, TComError> kinds[] = {
        {CE_FRAME, ceFrame}, {CE_OVERRUN, ceOverrun}, {CE_RXOVER, ceRxOver}, {CE_TXFULL, ceTxFull},
        {CE_BREAK, ceBreak}, {CE_IOE, ceIO},          {CE_MODE, ceMode}};
    for (const auto& [bit, kind] : kinds) {
        if (errors & bit) {
            result.Include(kind);
        }
    }
    // A parity error is reported only while parity checking is on.
    if ((errors & CE_RXPARITY) && FParity.Check()) {
        result.Include(ceRxParity);
    }
    return result;
}

template <typename T>
void TCustomComPort::ChangeLineSetting(T& Field, T Value) {
    // An unchanged value does not touch the driver, and a changed one reaches it only while the
    // port is open.
    if (Value != Field) {
        Field = Value;
        ApplyLineSettings();
    }
}

void TCustomComPort::SetBaudRate(TBaudRate Value) {
    ChangeLineSetting(FBaudRate, Value);
}

void TCustomComPort::SetCustomBaudRate(int32_t Value) {
    ChangeLineSetting(FCustomBaudRate, Value);
}

void TCustomComPort::SetStopBits(TStopBits Value) {
    ChangeLineSetting(FStopBits, Value);
}

void TCustomComPort::SetDataBits(TDataBits Value) {
    ChangeLineSetting(FDataBits, Value);
}

void TCustomComPort::SetDiscardNull(bool Value) {
    ChangeLineSetting(FDiscardNull, Value);
}

void TCustomComPort::SetEventChar(char Value) {
    ChangeLineSetting(FEventChar, Value);
}

void TCustomComPort::SetPort(const std::string& Value) {
    if (Value != FPort) {
        FPort = Value;
        // A new port name takes effect by closing and reopening; while closed, it is only stored.
        if (FConnected) {
            Close();
            Open();
        }
    }
}

void TCustomComPort::SetBuffer(const TComBuffer& Value) {
    // AssignTo copies without re-applying, so a single apply follows.
    Value.AssignTo(FBuffer);
    ApplyBufferSizes();
}

void TCustomComPort::SetParity(const TComParity& Value) {
    Value.AssignTo(FParity);
    ApplyLineSettings();
}

void TCustomComPort::SetTimeouts(const TComTimeouts& Value) {
    Value.AssignTo(FTimeouts);
    ApplyTimeoutSettings();
}

void TCustomComPort::SetFlowControl(const TComFlowControl& Value) {
    Value.AssignTo(FFlowControl);
    ApplyLineSettings();
}

void TCustomComPort::SetSyncMethod(TSyncMethod Value) {
    // An unchanged value is accepted even while the port is open.
    if (Value == FSyncMethod) {
        return;
    }
    if (FConnected) {
        RaiseComError(CE_ConnChangeProp, 0);
    } else {
        FSyncMethod = Value;
    }
}

void TCustomComPort::SetSyncQueue(TComSyncQueue* Queue) {
    if (FConnected) {
        RaiseComError(CE_ConnChangeProp, 0);
    } else {
        // nullptr brings back the port's own queue.
        FSyncQueue = Queue != nullptr ? Queue : FOwnQueue.get();
    }
}
