// The main window's start-up, close, exception hook and log.
#include <dlfcn.h>
#include <strings.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <filesystem>
#include <memory>
#include <typeinfo>

#include "ComClient.h"
#include "ConstUnit_Program.h"
#include "ErrorInfo.h"
#include "FPAxUnit_Work.h"
#include "FormText.h"
#include "FormTranslation.h"
#include "IniFile.h"
#include "MainUnit.h"
#include "SettingsUnit.h"
#include "StrResUnit.h"
#include "TypeName.h"

namespace {

// Name of the driver library that RegisterOleServer looks for in the application folder.
const char* const kDriverFile = "Kalvora.so";

// Case-insensitive exact match through strcasecmp; an empty list gives false, so with no port
// enumerator CheckSettings always asks for a serial port.
bool ContainsText(const std::vector<std::string>& List, const std::string& Text) {
    for (const std::string& item : List) {
        if (::strcasecmp(item.c_str(), Text.c_str()) == 0) {
            return true;
        }
    }
    return false;
}

// The class name of an exception as the user may report it.
QString ClassName(const std::exception& E) {
    // typeid on a reference gives the dynamic type, so a derived exception reports its own class
    // rather than std::exception.
    return QString::fromStdString(platform::TypeName(typeid(E)));
}

// Loads the driver library at Path, runs its self-registration and unloads it again.
void RunDllRegisterServer(const std::string& Path) {
    // RTLD_NOW resolves every symbol at load time, so a library with missing dependencies fails
    // here rather than on a later call.
    void* library = ::dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        throw EAbort("Failed load library: " + Path);
    }
    // The guard calls dlclose on every exit path, including the throws below.
    const std::unique_ptr<void, int (*)(void*)> unload(library, ::dlclose);
    auto* registerServer =
        reinterpret_cast<platform::DllRegisterServerFunc>(::dlsym(library, "DllRegisterServer"));
    if (registerServer == nullptr) {
        throw EAbort("Failed find DllRegisterServer : " + Path);
    }
    // A failing HRESULT becomes an EAbort that carries the code's text.
    if (const platform::HRESULT result = registerServer(); platform::FAILED(result)) {
        throw EAbort("Failed run DllRegisterServer : " + Path + ". " +
                     platform::HResultText(result));
    }
}

}  // namespace

// Runs once: FFirstActivate is cleared only at the very end, and the FActivating scope guard
// blocks a nested activation. Settings and language load first, the driver is checked before the
// printer object is made, and the receipt folder is held before any leftovers are deleted and the
// timer starts.
void TMainForm::FormActivate() {
    if (!FFirstActivate || FActivating || FClosed) {
        return;
    }
    TWorkScope activating(*this, FActivating);
    const TLngMessages& m = LngMessages();
    LoadSettings();
    LoadLngMessages(LngFileName());
    TranslateQtForm(LngFileName(), this);

    // Registration is tried only when the driver does not already answer with a version.
    if (!CheckOleServer() && !RegisterOleServer()) {
        ErrorBox(FromAnsi(m.S_COMServerNotExist) + "\n" + FromAnsi(m.S_ReinstallProg));
        close();
        return;
    }

    try {
        // Without a CreatePrinter service FPrinter stays null and every later connect fails
        // through Printer().
        if (FServices.CreatePrinter) {
            FPrinter = std::make_unique<TThreadPrinter>(FDriverThread, FServices.CreatePrinter);
            FPrinter->SetOnMessage([this](const std::string& Text) { DriverLog(Text); });
        }
    } catch (const std::exception& e) {
        // Only the exception's class name is shown, not its message.
        QMessageBox::information(this, windowTitle(), ClassName(e));
    }

    Log(ExtractFileName(FProgramPath) + " " + GetModuleVersion() + " started!", false);
    Log(std::string(55, '-'), false);
    Log(" ", false);

    SetTrayState(0, m.S_HintOK);
    lblCurrentTaskName->setText(FromAnsi(m.S_NoActiveTask));
    lbCurrentStatus->setText(QStringLiteral("-"));

    CheckSettings();

    const TSettings& s = Settings();
    // Another program holding the receipt folder ends start-up before any file in it is touched.
    if (!HoldReceiptFolder()) {
        ErrorBox(FromAnsi(m.S_Error) + "\n" + FromAnsi(m.S_FolderInUse) + "\n" +
                 FromAnsi(s.BonFolder));
        close();
        return;
    }
    const auto logFailure = [this](const std::string& Reason) { Log(Reason, true); };
    DeleteTempLeftovers(s.BonFolder, logFailure);
    DeleteTempLeftovers(s.AppFolder, logFailure);
    // Old work files and .rep files are removed with the same limit of 20.
    DeleteOldWorkFiles(s.BonFolder, 20, logFailure);
    DeleteOldFiles(s.BonFolder, "*.rep", 20, {}, logFailure);

    // Cleared only after every check passed; until then ExitWhenIdle refuses to close.
    FFirstActivate = false;
    MinimizeToTray();
    FileReadTimer->start();
}

// Reads the version on the driver thread through FDriverThread.Run; an empty version counts as not
// working, and any failure is logged and gives false.
bool TMainForm::CheckOleServer() {
    try {
        if (!FServices.DriverVersion) {
            throw std::runtime_error("the driver object is not built into this program");
        }
        std::string version;
        FDriverThread.Run([&] { version = FServices.DriverVersion(); });
        return !version.empty();
    } catch (const std::exception& e) {
        Log(std::string("Check OLE server failed: ") + e.what(), true);
        return false;
    }
}

// Registers the library on the driver thread and then checks again, so true means the driver
// really answers afterwards.
bool TMainForm::RegisterOleServer() {
    Log("AX is not registred. Trying to register now.", false);
    const std::string& folder = Settings().AppFolder;
    const std::string path = folder + kDriverFile;
    try {
        if (!std::filesystem::exists(path)) {
            throw EAbort(std::string("AX driver \"") + kDriverFile + "\" not found in " + folder);
        }
        FDriverThread.Run([&path] { RunDllRegisterServer(path); });
        Log("AX driver succsesfully registred: " + path, false);
        return CheckOleServer();
    } catch (const std::exception& e) {
        Log(std::string("Create OLE server fail: ") + e.what(), true);
        return false;
    }
}

// Reports only the first problem found, checked in order: folder exists, folder writable, file
// extension, then either the serial port is among those enumerated or the IP address and TCP port
// are valid. After the error the settings dialog is offered, and its result is saved only when it
// returns true.
void TMainForm::CheckSettings() {
    const TSettings& s = Settings();
    const TLngMessages& m = LngMessages();
    QString message;
    if (!std::filesystem::is_directory(s.BonFolder)) {
        message = FromAnsi(m.S_EmptyBONPath) + "\n" + FromAnsi(s.BonFolder);
    } else if (!CanWriteToFolder(s.BonFolder)) {
        message = FromAnsi(m.S_CantTestBonFolder) + "\n" + FromAnsi(m.S_BONFolderReadWrite);
    } else if (!IsValidBonFileExt(s.FileExt)) {
        message = FromAnsi(m.S_EmptyFileBonExt);
    } else if (!s.UseTCP) {
        const std::vector<std::string> ports =
            FServices.EnumSerialPorts ? FServices.EnumSerialPorts() : std::vector<std::string>{};
        if (!ContainsText(ports, s.ComPort)) {
            message = FromAnsi(m.S_SelectComPorts);
        }
    } else if (!IsValidIP(s.IPAddress)) {
        message = FromAnsi(m.S_InvalidIPAddres);
    } else if (!IsValidTCPPort(s.TCPPort)) {
        message = FromAnsi(m.S_InvalidTCPPort);
    }
    if (message.isEmpty()) {
        return;
    }
    ErrorBox(FromAnsi(m.S_Error) + "\n" + message);
    if (FServices.EditSettings && FServices.EditSettings(*this)) {
        SaveSettingsOrSay();
    }
}

void TMainForm::LoadSettings() {
    ::LoadSettings(IniFileName());
    ShowConnectionInfo();
}

// Returns an empty string on success or the ini error text; only EIniFileException is caught here.
std::string TMainForm::SaveSettings() {
    // The settings are in force whether or not the file takes them.
    ShowConnectionInfo();
    try {
        ::SaveSettings(IniFileName());
        return {};
    } catch (const platform::EIniFileException& e) {
        Log(e.what(), true);
        return e.what();
    }
}

void TMainForm::SaveSettingsOrSay() {
    const std::string failure = SaveSettings();
    if (!failure.empty()) {
        ErrorBox(FromAnsi(LngMessages().S_Error) + "\n" + FromAnsi(failure));
    }
}

// The timer stops first so no tick starts work while the printer object is destroyed; the settings
// are saved after it is gone.
void TMainForm::FormClose() {
    FClosed = true;
    FileReadTimer->stop();
    EndTask();
    HideNotifyHint();
    FPrinter.reset();
    // Nobody is left to answer a box: the status bar says it while the window goes.
    if (const std::string failure = SaveSettings(); !failure.empty()) {
        pAction->setText(FromAnsi(failure));
    }
    Log("Application closed", false);
    emit Closed();
}

// Repeated requests are ignored. New files stop being taken, visible dialogs are rejected through
// the event queue, and the close is attempted once the loop is idle.
void TMainForm::RequestExit() {
    if (FExitRequested) {
        return;
    }
    FExitRequested = true;
    if (FPrinter) {
        FPrinter->StopTakingFiles();
    }
    // A stop from outside has nobody to answer a box: what waits for the user is cancelled.
    QCoreApplication::instance()->installEventFilter(this);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible()) {
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        }
    }
    ExitWhenIdleLater();
}

// Installed on the whole application by RequestExit, so every dialog shown afterwards is rejected
// through the queue; the event itself is always passed on.
bool TMainForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::Show) {
        if (auto* dialog = qobject_cast<QDialog*>(Watched)) {
            // Once its own event loop runs, when it has one.
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        }
    }
    return QMainWindow::eventFilter(Watched, Event);
}

// Queued, so the close runs from the event loop after the current handler returns; does nothing
// unless an exit was requested.
void TMainForm::ExitWhenIdleLater() {
    if (FExitRequested) {
        QMetaObject::invokeMethod(this, &TMainForm::ExitWhenIdle, Qt::QueuedConnection);
    }
}

// It does not queue itself again, so when work is under way the exit waits for another
// ExitWhenIdleLater call.
void TMainForm::ExitWhenIdle() {
    // Before the first activation the settings are not loaded yet, and closing would write
    // the defaults over them.
    if (FClosed || FFirstActivate || WorkUnderWay()) {
        return;
    }
    close();
}

// Only logs, as information, adding the sender's class name when there is a sender.
void TMainForm::AppException(QObject* Sender, const std::exception& E) {
    if (Sender != nullptr) {
        Log(std::string("ApplicationException.") + Sender->metaObject()->className() + ". " +
                E.what(),
            false);
    } else {
        Log(std::string("ApplicationException.: ") + E.what(), false);
    }
}

// Nothing is written while logging is off, errors included; IsError only selects the log kind.
void TMainForm::Log(const std::string& Text, bool IsError) {
    const TSettings& s = Settings();
    if (s.LogEnabled) {
        WriteLogInFolder(Text, s.LogFolder, IsError ? lkError : lkInfo);
    }
}

// Driver messages are logged as information, never as errors.
void TMainForm::DriverLog(const std::string& Text) {
    Log(Text, false);
}
