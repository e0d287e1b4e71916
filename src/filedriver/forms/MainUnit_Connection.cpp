// The main window's printer connection: connect, disconnect, port search and connection test.
#include <QCoreApplication>

#include "ConstUnit_Program.h"
#include "FormText.h"
#include "MainUnit.h"
#include "StrResUnit.h"

namespace {

// Colour given to the connection caption after a successful connect; DisconnectPrinter puts the
// button palette colour back.
const QColor kConnectedColor(0, 255, 0);

}  // namespace

// Gives the connect calls their printer, throwing EAbort when FPrinter is null so ConnectPrinter
// and TryPort take a missing printer through their ordinary failure path.
TPrinterAccess& TMainForm::Printer() {
    // Without a printer object (its creation failed at start) every connection fails.
    if (!FPrinter) {
        throw EAbort("Printer not initialized.");
    }
    return *FPrinter;
}

// Stores the printer's own icon and hint before showing them, so ShowTrayState can bring them back
// once a folder conflict clears.
void TMainForm::SetTrayState(int IconIndex, const std::string& Hint) {
    FPrinterIconIndex = IconIndex;
    FPrinterHint = Hint;
    ShowTrayState();
}

void TMainForm::ShowTrayState() {
    // A failing folder-in-use state wins over the printer state and shows icon 1 with the folder
    // message, while FPrinterIconIndex and FPrinterHint stay stored unchanged.
    const bool inUse = FFolderInUse.Failing();
    FTrayIconIndex = inUse ? 1 : FPrinterIconIndex;
    TrayIcon->setIcon(Icons[FTrayIconIndex]);
    TrayIcon->setToolTip(FromAnsi(inUse ? LngMessages().S_FolderInUse : FPrinterHint));
}

void TMainForm::ShowDeviceLabels() {
    // Reads FPrinter directly, so it may only run after ReadPrinterInfo succeeded, as in
    // ConnectPrinter.
    const TPrnInfo& info = FPrinter->PrnInfo();
    lblModelName->setText(FromAnsi(info.Model));
    lblSerialNo->setText(FromAnsi(info.Serial));
    lblFMNom->setText(FromAnsi(info.FiscalNo));
    lblLastDoc->setText(QString::number(info.LastRecieptNo));
    lblNextInvNo->setText(FromAnsi(info.LastInvoiceNo));
    lblColumnCount->setText(QString::number(info.LineLength));
}

// Opens the TCP or RS232 link named by the settings, reads the device info (with the printer clock
// when WithClock is true), then updates the labels, log and tray. Exceptions derived from
// std::exception are caught here, logged as errors and turned into a false result with the
// fatal-error texts shown.
bool TMainForm::ConnectPrinter(bool WithClock) {
    TSettings& s = Settings();
    const TLngMessages& m = LngMessages();
    try {
        // Auto search applies to the serial link only and may overwrite s.ComPort, which is why
        // the connection text is built after it; its result is ignored, so when nothing answers
        // ComPort stays as it was.
        if (!s.UseTCP && s.AutoSearch) {
            std::string serial;
            AutoSearchPort(serial);
        }
        // Quoted text for the log and errors, e.g. port "ttyS0" at 9600 baud gives
        // "\"ttyS0/9600\"".
        const std::string connection =
            s.UseTCP ? "\"" + s.IPAddress + "/" + std::to_string(s.TCPPort) + "\""
                     : "\"" + s.ComPort + "/" + std::to_string(s.BaudRate) + "\"";
        if (s.UseTCP) {
            if (!IsValidIP(s.IPAddress)) {
                throw EAbort("IP address is not valid.");
            }
            // Out of range, the port would reach another one: no connection is tried.
            if (!IsValidTCPPort(s.TCPPort)) {
                throw EAbort("TCP port is not valid.");
            }
            if (!Printer().ConnectTCP(s.IPAddress, s.TCPPort)) {
                throw EAbort("Faled connect to " + connection);
            }
        } else {
            if (Trim(s.ComPort).empty()) {
                throw EAbort("Com port is not defined.");
            }
            if (!Printer().ConnectRS232(s.ComPort, s.BaudRate)) {
                throw EAbort("Faled connect to " + connection);
            }
        }
        // A link that opens but gives no device info still counts as a failure, as the labels
        // would have nothing to show.
        if (!FPrinter->ReadPrinterInfo(WithClock)) {
            throw EAbort("Fali get device info.");
        }
        ShowDeviceLabels();
        const TPrnInfo& info = FPrinter->PrnInfo();
        Log("Connected to " + connection, false);
        Log("Fiscal printer: \"" + info.Model + "\", Serial: \"" + info.Serial + "\"", false);
        Log("Driver: \"" + info.DriverInfo + "\"", false);
        ShowConnectionInfo();
        pConn->SetColor(kConnectedColor);
        SetTrayState(0, m.S_HintOK);
        lblComError->setText(QStringLiteral("-"));
        imgError->hide();
        // Lets the window repaint the connected state before the caller goes on with printer work.
        QCoreApplication::processEvents();
        return true;
    } catch (const std::exception& e) {
        Log(e.what(), true);
        ShowNotifyHint(1, m.S_PRNFatalError);
        SetTrayState(1, m.S_PRNFatalError);
        pAction->setText(FromAnsi(m.S_PRNFatalError));
        lblComError->setText(FromAnsi(m.S_PRNFatalError));
        imgError->show();
        return false;
    }
}

// Works without a printer object: the caption colour and the log still change.
void TMainForm::DisconnectPrinter() {
    if (FPrinter) {
        FPrinter->DisconnectPRN();
    }
    pConn->SetColor(palette().color(QPalette::Button));
    QCoreApplication::processEvents();
    Log("Disconnected from device", false);
}

void TMainForm::ShowConnectionInfo() {
    const TSettings& s = Settings();
    pConn->setText(s.UseTCP ? FromAnsi(s.IPAddress) + "/" + QString::number(s.TCPPort)
                            : FromAnsi(s.ComPort) + "/" + QString::number(s.BaudRate));
}

// Tries the saved ComPort first, then each enumerated port, stopping at the first whose serial is
// among DevicesToWorkWith; failing that it keeps the first port that answered at all. On success
// the port goes into the settings and the serial into Serial. The printer is disconnected before
// and after, so the caller connects afresh.
bool TMainForm::AutoSearchPort(std::string& Serial) {
    TSettings& s = Settings();
    bool result = false;
    try {
        DisconnectPrinter();
        std::vector<std::string> candidates =
            FServices.EnumSerialPorts ? FServices.EnumSerialPorts() : std::vector<std::string>{};
        // A saved port that is also enumerated is tried twice.
        if (!s.ComPort.empty()) {
            candidates.insert(candidates.begin(), s.ComPort);
        }
        std::string firstPort;
        std::string firstSerial;
        for (const std::string& port : candidates) {
            std::string serial;
            if (!TryPort(port, serial)) {
                continue;
            }
            if (firstPort.empty()) {
                firstPort = port;
                firstSerial = serial;
            }
            if (IsWantedDevice(serial, s.DevicesToWorkWith)) {
                s.ComPort = port;
                Serial = serial;
                result = true;
                break;
            }
        }
        // Example: ports A and B both answer but neither serial is wanted, so A is chosen and the
        // fallback is logged.
        if (!result && !firstPort.empty()) {
            s.ComPort = firstPort;
            Serial = firstSerial;
            result = true;
            Log("Device not found. Will use first available printer on port: " + s.ComPort, false);
        }
    } catch (const std::exception& e) {
        Log(std::string("Auto search comports failed: ") + e.what(), false);
    }
    DisconnectPrinter();
    return result;
}

// Connects at the configured baud rate and reads the info without the clock; the link is left open
// for the caller to close, and failures are logged with IsError false.
bool TMainForm::TryPort(const std::string& Port, std::string& Serial) {
    const std::string prefix = "Checking for fiscal device on port:\"" + Port + "\". ";
    try {
        if (Trim(Port).empty()) {
            throw EAbort("Empty com port supplied.");
        }
        if (!Printer().ConnectRS232(Port, Settings().BaudRate)) {
            throw EAbort("Fali to connect.");
        }
        if (!FPrinter->ReadPrinterInfo(false)) {
            throw EAbort("Fali to get device info.");
        }
        const TPrnInfo& info = FPrinter->PrnInfo();
        Serial = info.Serial;
        Log(prefix + " Found device  \"" + info.Model + "/" + info.Serial + "\"", false);
        // A device that answers with a blank serial counts as not found, although the line above
        // logs it as found.
        return !Trim(Serial).empty();
    } catch (const std::exception& e) {
        Log(prefix + " " + e.what(), false);
        return false;
    }
}

// Points the serial settings at Port and Speed for one ConnectPrinter call, then writes all six
// saved values back whatever the outcome.
void TMainForm::TestConnection(const std::string& Port, int32_t Speed) {
    TSettings& s = Settings();
    const TLngMessages& m = LngMessages();
    StartTask(FromAnsi(m.S_ConnectionTest));
    const bool useTCP = s.UseTCP;
    const int32_t tcpPort = s.TCPPort;
    const std::string ipAddress = s.IPAddress;
    const int32_t baudRate = s.BaudRate;
    const std::string comPort = s.ComPort;
    const bool autoSearch = s.AutoSearch;
    try {
        s.UseTCP = false;
        s.BaudRate = Speed;
        s.ComPort = Port;
        // The test is of the chosen port: a search would report another port's printer.
        s.AutoSearch = false;
        InfoBox(FromAnsi(ConnectPrinter(false) ? m.S_TestOK : m.S_TestFail));
    } catch (const std::exception& e) {
        Log(std::string("Manual test failed: ") + e.what(), false);
        InfoBox(FromAnsi(m.S_Error) + "\n" + FromAnsi(e.what()));
    }
    EndTask();
    DisconnectPrinter();
    // Restored after the catch, so a failing test still leaves the user's settings as they were.
    s.UseTCP = useTCP;
    s.TCPPort = tcpPort;
    s.IPAddress = ipAddress;
    s.BaudRate = baudRate;
    s.ComPort = comPort;
    s.AutoSearch = autoSearch;
    // The caption showed the tested port: it goes back to the settings in force.
    ShowConnectionInfo();
}
