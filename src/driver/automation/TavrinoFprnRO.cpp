/*
 * Connects the driver object to one printer and keeps a record of what each member wrote to it.
 * Init builds a serial or TCP device through NewDevice, connects, checks the status, reads the
 * identity and line width, and cancels a receipt left open on the printer; any failure drops the
 * device and records the error. BeginWire resets the device's record before a member, and EndWire
 * copies it into FWire and FReceiptWire afterwards. The TWireFacts getters then read those copies
 * without talking to the printer. CloseConnection disconnects and frees the device, and both Close
 * and the destructor go through it.
 */
#include "TavrinoFprnRO.h"

#include "ConstUnit.h"
#include "RS232DeviceUnit.h"
#include "TCPDeviceUnit.h"
#include "TavrinoFprnRO_Frame.h"

namespace {

const char* const NotInitialized = "Device is not initiqlized. Call \"init\" first!";

}  // namespace

TTavrinoFprnRO::TTavrinoFprnRO() : TAutoObject(ITavrinoFprnRODesc) {}

// Numbers and dates of the library are always formatted with "." and ":" by the helper unit,
// whatever the process locale says, so there is no setting to make here.
void TTavrinoFprnRO::Initialize() {
    FLogFile.clear();
    FSerial.clear();
    FModel.clear();
    FFiscalNo.clear();
    FCharPerLine = 0;
    // The last invoice number reads "0" until a receipt changes it, the same as the field's
    // initializer.
    FLastInvoiceNo.assign(1, '0');
    FStatusBytes.clear();
    ClearError();
}

TTavrinoFprnRO::~TTavrinoFprnRO() {
    // Res is thrown away here because no caller can read it; the call only disconnects a device
    // that is still held.
    int32_t Res = ResOk;
    CloseConnection(&Res);
    FStatusBytes.clear();
}

void TTavrinoFprnRO::ClearError() {
    FLastErrorCode = 0;
    FLastErrorMsg.clear();
}

void TTavrinoFprnRO::BeginWire() {
    if (FDevice) {
        FDevice->FWire = {};
    }
}

void TTavrinoFprnRO::EndWire(bool Failed) {
    // With no device (before Init, or after a failed Init), a failure clears FWire so FramesSent
    // reads fsNone, while a success keeps the previous record.
    if (!FDevice) {
        if (Failed) {
            FWire = {};
        }
        return;
    }
    // A member that succeeds without any exchange, such as a property served from fields, keeps
    // the earlier record, so FramesSent still describes the last call that talked to the printer;
    // a failure always replaces it.
    if (Failed || FDevice->FWire.Exchanges > 0) {
        FWire = FDevice->FWire;
    }
    FReceiptWire = FDevice->FReceiptWire;
}

void* TTavrinoFprnRO::InProcessInterface(platform::REFIID riid) {
    // Only IID_IKalvoraWireFacts is answered here. The embedded TWireFacts forwards AddRef and
    // Release to this object, so the interface lives exactly as long as the driver object.
    return riid == IID_IKalvoraWireFacts ? static_cast<IKalvoraWireFacts*>(&FWireFacts) : nullptr;
}

HRESULT TTavrinoFprnRO::TWireFacts::Get_FramesSent(int32_t* Value) {
    return Slot(Value, [&] {
        // Example: WrittenWhole 3 and Refused 3 gives fsAllRefused, Refused 2 gives fsMayHaveRun,
        // and WrittenWhole 0 gives fsNone whatever Refused holds.
        const TWireRecord& Wire = FOwner.FWire;
        *Value = Wire.WrittenWhole == 0              ? fsNone
                 : Wire.Refused >= Wire.WrittenWhole ? fsAllRefused
                                                     : fsMayHaveRun;
    });
}

HRESULT TTavrinoFprnRO::TWireFacts::Get_ClientBlocks(int32_t* Value) {
    return Slot(Value, [&] {
        // When both flags are set, the value is 3 (cbOwn | cbUnknown).
        const TReceiptWire& Receipt = FOwner.FReceiptWire;
        *Value = (Receipt.OwnClientBlock ? cbOwn : cbNone) |
                 (Receipt.UnknownClientBlock ? cbUnknown : cbNone);
    });
}

HRESULT TTavrinoFprnRO::TWireFacts::Get_CashRest(int64_t* Value) {
    return Slot(Value, [&] { *Value = FOwner.FReceiptWire.CashRest; });
}

void TTavrinoFprnRO::LogMessage(const std::string& Text, TLogKind Kind) {
    // An empty or blank log path turns logging off.
    if (!Trim(FLogFile).empty()) {
        WriteLog(Text, FLogFile, Kind);
    }
}

void TTavrinoFprnRO::CheckConnected() {
    // A missing device is reported with ResFail (500); a device that exists but lost its link is
    // reported with errLinkNotActive.
    if (!FDevice) {
        throw ECmdException(ResFail, NotInitialized);
    }
    if (!FDevice->IsConnected()) {
        throw ECmdException(errLinkNotActive, "Device is not connected!");
    }
}

void TTavrinoFprnRO::HandleError(const std::exception& E, const std::string& Context) {
    FLastErrorMsg = E.what();
    const auto* Cmd = dynamic_cast<const ECmdException*>(&E);
    // Any exception that is not an ECmdException, such as an EAbort from an argument check, is
    // recorded with code ResFail (500).
    FLastErrorCode = Cmd ? Cmd->Code : ResFail;
    // Example: the context "Init fail" and the message "Device is not connected!" are logged as
    // "Init fail. Device is not connected!".
    LogMessage(Context.empty() ? FLastErrorMsg : Context + ". " + FLastErrorMsg, lkError);
}

void TTavrinoFprnRO::DeviceCheck(bool Ok, const std::string& Prefix) {
    if (!Ok) {
        // The device's own code and message go into the exception, so LastErrorCode reports the
        // device's error; a Prefix such as "[CancelRec]" marks which step failed.
        throw ECmdException(FDevice->FLastErrorCode, Prefix + FDevice->FLastErrorMsg);
    }
}

void TTavrinoFprnRO::CheckPrinterStatus() {
    // The status bytes stay in FStatusBytes, which CancelWhenReceiptOpen reads next in Init; any
    // warning text the device finds in them fails the call with errHardware.
    DeviceCheck(FDevice->GetStatus(true, FStatusBytes));
    std::string Warnings;
    FDevice->StatusWarnings(FStatusBytes, Warnings);
    if (!Trim(Warnings).empty()) {
        throw ECmdException(errHardware, Warnings);
    }
}

// A receipt left open on the printer ([2/3] fiscal, [2/5] non-fiscal) is cancelled; the
// driver's own receipt state is left alone.
void TTavrinoFprnRO::CancelWhenReceiptOpen() {
    if (TBaseDevice::IsFlagSet(FStatusBytes, FiscalOpen) ||
        TBaseDevice::IsFlagSet(FStatusBytes, NonFiscalOpen)) {
        DeviceCheck(FDevice->CancelOpenReceipt(), "[CancelRec]");
    }
}

// A port number of 0 or below selects the TCP device.
std::unique_ptr<TBaseDeviceRO> TTavrinoFprnRO::NewDevice(int32_t ComPort, int32_t BaudRate,
                                                         int32_t PortNo,
                                                         const std::string& IPAddress) {
    // Example: ComPort 3 with BaudRate 115200 gives port "COM3" at "115200"; ComPort 0 uses
    // IPAddress and PortNo instead.
    if (ComPort <= 0) {
        auto Tcp = std::make_unique<TTCPDevice>();
        Tcp->SetHost(IPAddress);
        Tcp->SetPort(std::to_string(PortNo));
        return Tcp;
    }
    auto Serial = std::make_unique<TRS32Device>();
    Serial->SetPortName("COM" + std::to_string(ComPort));
    Serial->SetBaudRate(std::to_string(BaudRate));
    return Serial;
}

int32_t TTavrinoFprnRO::Init(int32_t ComPort, int32_t BaudRate, int32_t PortNo,
                             const std::string& LogFile, const std::string& IPAddress) {
    // The log path is set first, so even the argument checks below can log their failure.
    FLogFile = LogFile;
    ClearError();
    BeginWire();
    try {
        LogMessage("Init. " + GetModulePath(true) + "." + GetModuleVersion() + " " +
                       "ComPort:" + std::to_string(ComPort) +
                       ", BaudRate:" + std::to_string(BaudRate) + ", IPAddress:" + IPAddress +
                       ", TCPPort:" + std::to_string(PortNo) + ", LogFolder:" + LogFile,
                   lkInfo);
        // These checks apply only to the TCP path; a positive ComPort ignores IPAddress.
        if (ComPort <= 0 && Trim(IPAddress).empty()) {
            throw EAbort(
                "Invalid COM Port and IP address. Add valid ComPort or IP Address to connect.");
        }
        if (ComPort <= 0 && !IsValidIP(IPAddress)) {
            throw EAbort("Invalid IP address. Must valid ComPort or IP Address to connect.");
        }
        FDevice.reset();
        FDevice = NewDevice(ComPort, BaudRate, PortNo, IPAddress);
        // The receipt facts carry over to the new device, so reconnecting does not lose what was
        // written for the receipt.
        FDevice->FReceiptWire = FReceiptWire;
        // The device's settle messages go to this object's log; the callback captures this, and
        // the device is owned through FDevice.
        FDevice->OnSettleLog = [this](TBaseDevice*, const std::string& Text) {
            LogMessage(Text, lkInfo);
        };
        LogMessage(ComPort > 0
                       ? "Connecting to \"COM" + std::to_string(ComPort) + "/" +
                             std::to_string(BaudRate) + "\""
                       : "Connecting to \"IP: " + IPAddress + ":" + std::to_string(PortNo) + "\"",
                   lkInfo);
        DeviceCheck(FDevice->Connect());
        CheckPrinterStatus();
        TDiagnosticInfo Info{};
        DeviceCheck(FDevice->GetDiagnosticInfo(false, Info));
        FModel = Info.FPModel;
        FSerial = Info.FPSerial;
        FFiscalNo = Info.FPFiscalNo;
        TPrnConst Params{};
        DeviceCheck(FDevice->GetDeviceInfo(Params));
        // This step relies on the FStatusBytes that CheckPrinterStatus read above.
        CancelWhenReceiptOpen();
        // The width is reset first, so no width from an earlier connection is kept.
        FCharPerLine = 0;
        TryStrToInt(Params.Items[TPrnConst::CharsPerLineIndex], FCharPerLine);
        LogMessage("Connected to: " + FModel + "/" + FSerial +
                       ", CharPerLine=" + std::to_string(FCharPerLine),
                   lkInfo);
        EndWire(false);
        return ResOk;
    } catch (const std::exception& E) {
        EndWire(true);
        // A failed Init leaves no device at all, the previous one included.
        FDevice.reset();
        HandleError(E, "Init fail");
        return ResFail;
    }
}

HRESULT TTavrinoFprnRO::InitRS232(int32_t ComPort, int32_t BaudRate, BSTR /*Reserved*/,
                                  BSTR LogFile, int32_t* Res) {
    // Res is 500 before the arguments are converted, so a conversion that throws leaves the call
    // failed.
    return Slot(Res, [&] {
        *Res = ResFail;
        *Res = Init(ComPort, BaudRate, 0, AnsiText(LogFile), {});
    });
}

HRESULT TTavrinoFprnRO::InitTCP(BSTR IPAddress, int32_t PortNo, BSTR /*Reserved*/, BSTR LogFile,
                                int32_t* Res) {
    return Slot(Res, [&] {
        *Res = ResFail;
        *Res = Init(0, 0, PortNo, AnsiText(LogFile), AnsiText(IPAddress));
    });
}

HRESULT TTavrinoFprnRO::CloseConnection(int32_t* Res) {
    // The result is ResOk even when Disconnect throws. In that case the error shows only in
    // LastErrorCode and LastErrorMsg, and the device is kept.
    return Slot(Res, [&] {
        *Res = ResOk;
        ClearError();
        if (!FDevice) {
            return;
        }
        try {
            FDevice->Disconnect();
            FDevice.reset();
        } catch (const std::exception& E) {
            HandleError(E, {});
        }
    });
}

HRESULT TTavrinoFprnRO::Close(int32_t* Res) {
    return CloseConnection(Res);
}
