/*
 * A modal settings dialog for the receipt folder and file extension, the serial or TCP connection,
 * and a few other options. EditSettings lists the serial ports, builds the dialog, loads the
 * current settings into its controls and runs it. It stores the controls back only when the dialog
 * is accepted, and accept lets it close only after ValidateInput passes. The test and search
 * buttons call the host while the dialog is disabled. A search changes the global settings only
 * for its own length, and a scope object puts them back. Each time the window is activated, the
 * form is translated again and the enabled state of its controls is refreshed.
 */
#include "SettingsUnit_Dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "ConstUnit.h"
#include "ConstUnit_Program.h"
#include "DialogParts.h"
#include "FormText.h"
#include "FormTranslation.h"
#include "MessageDlg.h"
#include "SettingsUnit.h"
#include "StrResUnit.h"

namespace {

// LoadSettings selects the item whose text equals the stored rate. A rate not listed, say 1200,
// leaves none selected, and StoreSettings then falls back to 115200.
const char* const kBaudRates[] = {"2400",  "4800",  "9600",  "14400", "19200",
                                  "28800", "38400", "56000", "57600", "115200"};

// The search may move ComPort and reads DevicesToWorkWith; the dialog changes no setting
// before OK, so both come back however the search ends, and so does the cursor.
class TSearchScope {
public:
    // Copies are taken before the search writes to Settings().
    TSearchScope()
        : FComPort(Settings().ComPort), FDevicesToWorkWith(Settings().DevicesToWorkWith) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // This runs during stack unwinding too, so cursor and settings come back even when the search
    // throws.
    ~TSearchScope() {
        QApplication::restoreOverrideCursor();
        Settings().ComPort = FComPort;
        Settings().DevicesToWorkWith = FDevicesToWorkWith;
    }
    TSearchScope(const TSearchScope&) = delete;
    TSearchScope& operator=(const TSearchScope&) = delete;

private:
    std::string FComPort;
    std::string FDevicesToWorkWith;
};

// The window's thread stays free while the host talks to the printer; the dialog takes no input
// meanwhile, so that a second search or an OK cannot start in the middle of one.
class TNoInputScope {
public:
    // Disabling the dialog also disables every child widget, buttons included.
    explicit TNoInputScope(QWidget& Dialog) : FDialog(Dialog) { FDialog.setEnabled(false); }
    ~TNoInputScope() { FDialog.setEnabled(true); }
    TNoInputScope(const TNoInputScope&) = delete;
    TNoInputScope& operator=(const TNoInputScope&) = delete;

private:
    QWidget& FDialog;
};

}  // namespace

TSettingsForm::TSettingsForm(ISettingsHost& Host, const std::vector<std::string>& ComPorts,
                             std::string LngFileName, QWidget* Parent)
    : QDialog(Parent), FHost(Host), FLngFileName(std::move(LngFileName)) {
    BuildControls();
    for (const std::string& port : ComPorts) {
        cmbComPorts->addItem(FromAnsi(port));
    }
    // No port is selected until LoadSettings finds the stored one.
    cmbComPorts->setCurrentIndex(-1);
}

void TSettingsForm::BuildControls() {
    setObjectName(QStringLiteral("SettingsForm"));
    setWindowTitle(QStringLiteral("Settings"));

    cbBonFiles = Named(new QLineEdit(this), "cbBonFiles");
    QAction* browse = cbBonFiles->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                            QLineEdit::TrailingPosition);
    connect(browse, &QAction::triggered, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, {}, cbBonFiles->text());
        // A cancelled folder chooser returns an empty string, which leaves the text as it was.
        if (!folder.isEmpty()) {
            cbBonFiles->setText(folder);
        }
    });
    eFileExt = Named(new QLineEdit(this), "eFileExt");

    rbRS232 = Named(new QRadioButton(QStringLiteral("RS 232"), this), "rbRS232");
    rbTCP = Named(new QRadioButton(QStringLiteral("TCP/IP"), this), "rbTCP");
    // This is only the starting state; LoadSettings sets both radio buttons from the settings.
    rbRS232->setChecked(true);
    // Only one connection sheet shows at a time; ShowConnectionSheet picks it from rbTCP.
    FSheets = new QStackedWidget(this);
    shRS232 = Named(new QWidget(FSheets), "shRS232");
    shTCP = Named(new QWidget(FSheets), "shTCP");
    FSheets->addWidget(shRS232);
    FSheets->addWidget(shTCP);

    rbAutoSerach =
        Named(new QRadioButton(QString::fromUtf8("Автоматично търсене на фискалното устроство :"),
                               shRS232),
              "rbAutoSerach");
    cbDierectConn =
        Named(new QRadioButton(QString::fromUtf8("Фиск.устройстово е свързано на определен порт :"),
                               shRS232),
              "cbDierectConn");
    cbDierectConn->setChecked(true);
    lblDevSerial = NamedLabel("lblDevSerial", "Работи само с ФУ номер (ED) :", shRS232);
    edtDevSerial = Named(new QLineEdit(shRS232), "edtDevSerial");
    btnSearch = Named(new QPushButton(QString::fromUtf8("Тест"), shRS232), "btnSearch");
    QLabel* lblAutoSearchHint =
        NamedLabel("lblAutoSearchHint",
                   "Програмата ще търси апарат с посочения сериен номер. \n"
                   "Ако няма такъв ще се използва първото свързано устройство.",
                   shRS232);
    Label2 = NamedLabel("Label2", "Com port:", shRS232);
    cmbComPorts = Named(new QComboBox(shRS232), "cmbComPorts");
    Label5 = NamedLabel("Label5", "Com speed:", shRS232);
    cmbBaudRate = Named(new QComboBox(shRS232), "cmbBaudRate");
    for (const char* rate : kBaudRates) {
        cmbBaudRate->addItem(QString::fromLatin1(rate));
    }
    cmbBaudRate->setCurrentIndex(-1);
    btnTest = Named(new QPushButton(QString::fromUtf8("Тест"), shRS232), "btnTest");

    auto* rs232 = new QGridLayout(shRS232);
    rs232->addWidget(rbAutoSerach, 0, 0, 1, 3);
    rs232->addWidget(lblDevSerial, 1, 0);
    rs232->addWidget(edtDevSerial, 1, 1);
    rs232->addWidget(btnSearch, 1, 2);
    rs232->addWidget(lblAutoSearchHint, 2, 0, 1, 3);
    rs232->addWidget(cbDierectConn, 3, 0, 1, 3);
    rs232->addWidget(Label2, 4, 0);
    rs232->addWidget(cmbComPorts, 4, 1);
    rs232->addWidget(Label5, 5, 0);
    rs232->addWidget(cmbBaudRate, 5, 1);
    rs232->addWidget(btnTest, 5, 2);

    eIPAddress = Named(new QLineEdit(shTCP), "eIPAddress");
    eTCPPort = Named(new QLineEdit(QStringLiteral("0"), shTCP), "eTCPPort");
    auto* tcp = new QGridLayout(shTCP);
    tcp->addWidget(NamedLabel("Label1", "IP Address:", shTCP), 0, 0);
    tcp->addWidget(eIPAddress, 0, 1);
    tcp->addWidget(NamedLabel("Label4", "Port", shTCP), 1, 0);
    tcp->addWidget(eTCPPort, 1, 1);
    tcp->setRowStretch(2, 1);

    edChekPrnInterval = Named(new QSpinBox(this), "edChekPrnInterval");
    // The value is limited to 0 through 9999.
    edChekPrnInterval->setRange(0, 9999);
    edtCshierPass = Named(new QLineEdit(this), "edtCshierPass");
    ckBoxUsePluNoAsDepartNo =
        Named(new QCheckBox(QString::fromUtf8("Използвай арт.ном като номер на департамент"), this),
              "ckBoxUsePluNoAsDepartNo");
    chkCreateLog = Named(new QCheckBox(QString::fromUtf8("Създавай лог"), this), "chkCreateLog");

    auto* files = new QGridLayout;
    files->addWidget(NamedLabel("lblRecieptFolder", "Папка BON", this), 0, 0);
    files->addWidget(cbBonFiles, 0, 1);
    files->addWidget(NamedLabel("Label7", "Разширение на файла", this), 1, 0);
    files->addWidget(eFileExt, 1, 1);
    auto* connection = new QHBoxLayout;
    connection->addWidget(rbRS232);
    connection->addWidget(rbTCP);
    connection->addStretch();
    auto* other = new QGridLayout;
    other->addWidget(NamedLabel("Label3",
                                "Интервал проверка наличие на принтер[мин]:\n"
                                "При 0 - не се проверява",
                                this),
                     0, 0);
    other->addWidget(edChekPrnInterval, 0, 1);
    other->addWidget(NamedLabel("lblCashierPass", "Парола на \nкасиер", this), 1, 0);
    other->addWidget(edtCshierPass, 1, 1);
    other->addWidget(NamedLabel("lblCashierPassInfo",
                                "Ако е зададена парола на касиер, тя се използва\n"
                                "при регистриране на продажбите и трябва да съвпада\n"
                                "с паролите, въведени в касовия апарат.",
                                this),
                     2, 0, 1, 2);
    other->addWidget(ckBoxUsePluNoAsDepartNo, 3, 0, 1, 2);
    other->addWidget(chkCreateLog, 4, 0, 1, 2);
    auto* form = new QVBoxLayout(this);
    form->addLayout(files);
    form->addWidget(NamedLabel("Label6", "Комуникация", this));
    form->addLayout(connection);
    form->addWidget(FSheets);
    form->addWidget(NamedLabel("Label8", "Други", this));
    form->addLayout(other);
    form->addLayout(DialogButtons(*this, "btnOK", "btnNo"));

    // Both buttons call the same slot, which reads rbTCP, so a click on either shows the matching
    // sheet.
    connect(rbRS232, &QRadioButton::clicked, this, &TSettingsForm::ShowConnectionSheet);
    connect(rbTCP, &QRadioButton::clicked, this, &TSettingsForm::ShowConnectionSheet);
    // clicked fires only on user action, not on setChecked, so the enabled state after loading
    // comes from the activation handling in event.
    connect(rbAutoSerach, &QRadioButton::clicked, this, &TSettingsForm::UpdateControls);
    connect(cbDierectConn, &QRadioButton::clicked, this, &TSettingsForm::UpdateControls);
    connect(btnSearch, &QPushButton::clicked, this, &TSettingsForm::btnSearchClick);
    connect(btnTest, &QPushButton::clicked, this, &TSettingsForm::btnTestClick);
}

void TSettingsForm::ShowConnectionSheet() {
    FSheets->setCurrentWidget(rbTCP->isChecked() ? shTCP : shRS232);
}

void TSettingsForm::LoadSettings() {
    const TSettings& s = Settings();
    cbBonFiles->setText(FromAnsi(s.BonFolder));
    rbTCP->setChecked(s.UseTCP);
    rbRS232->setChecked(!s.UseTCP);
    ShowConnectionSheet();
    // findText returns -1 when the rate is not listed, which clears the selection.
    cmbBaudRate->setCurrentIndex(cmbBaudRate->findText(QString::number(s.BaudRate)));
    eIPAddress->setText(FromAnsi(s.IPAddress));
    eTCPPort->setText(QString::number(s.TCPPort));
    edChekPrnInterval->setValue(s.CheckPrnInterval);
    edtCshierPass->setText(FromAnsi(s.CashierPass));
    ckBoxUsePluNoAsDepartNo->setChecked(s.SellByDepartNo);
    chkCreateLog->setChecked(s.LogEnabled);
    eFileExt->setText(FromAnsi(s.FileExt));
    rbAutoSerach->setChecked(s.AutoSearch);
    cbDierectConn->setChecked(!s.AutoSearch);
    edtDevSerial->setText(FromAnsi(s.DevicesToWorkWith));
    // A drop-down list finds its item without regard to case and shows nothing else.
    cmbComPorts->setCurrentIndex(cmbComPorts->findText(FromAnsi(s.ComPort), Qt::MatchFixedString));
}

void TSettingsForm::StoreSettings() const {
    TSettings& s = Settings();
    s.BonFolder = ToAnsi(cbBonFiles->text());
    s.UseTCP = rbTCP->isChecked();
    s.ComPort = ToAnsi(cmbComPorts->currentText());
    // Empty or non-numeric speed text stores 115200.
    if (!TryStrToInt(ToAnsi(cmbBaudRate->currentText()), s.BaudRate)) {
        s.BaudRate = 115200;
    }
    s.IPAddress = ToAnsi(eIPAddress->text());
    // Its result is not checked here; when TCP is chosen, ValidateInput has already rejected a bad
    // port.
    ReadTCPPort(ToAnsi(eTCPPort->text()), s.TCPPort);
    s.CheckPrnInterval = edChekPrnInterval->value();
    s.LogEnabled = chkCreateLog->isChecked();
    s.SellByDepartNo = ckBoxUsePluNoAsDepartNo->isChecked();
    s.AutoSearch = rbAutoSerach->isChecked();
    s.DevicesToWorkWith = ToAnsi(edtDevSerial->text());
    s.FileExt = ToAnsi(eFileExt->text());
    s.CashierPass = Trim(ToAnsi(edtCshierPass->text()));
    // AxLogDir is not edited in this dialog, yet it gets the same trailing delimiter as the
    // receipt folder.
    AppendFolderDelimiter(s.BonFolder);
    AppendFolderDelimiter(s.AxLogDir);
}

bool TSettingsForm::ValidateInput() {
    const TLngMessages& m = LngMessages();
    const std::string folder = ToAnsi(cbBonFiles->text());
    std::error_code error;
    const std::string* failure = nullptr;
    // The error_code overload makes a missing or unreadable folder give false instead of throwing.
    // Checks run in order, and only the first failure is reported.
    if (Trim(folder).empty() || !std::filesystem::is_directory(folder, error)) {
        failure = &m.S_EmptyBONPath;
    } else if (!IsValidBonFileExt(ToAnsi(eFileExt->text()))) {
        // The program's own work and answer files must never be taken for receipts.
        failure = &m.S_EmptyFileBonExt;
    } else if (rbTCP->isChecked()) {
        const std::string address = ToAnsi(eIPAddress->text());
        int32_t port = 0;
        // The address and port are checked only when TCP is chosen; serial fields are not
        // validated.
        if (Trim(address).empty() || !IsValidIP(address)) {
            failure = &m.S_InvalidIPAddres;
        } else if (!ReadTCPPort(ToAnsi(eTCPPort->text()), port) || !IsValidTCPPort(port)) {
            failure = &m.S_InvalidTCPPort;
        }
    }
    if (failure != nullptr) {
        // The error title and the failing message are joined with "\r" into one dialog.
        MessageDlg(m.S_Error + "\r" + *failure, TMsgDlgType::mtError);
    }
    return failure == nullptr;
}

void TSettingsForm::UpdateControls() {
    // With direct connection chosen, the port, speed and test controls are on and the search and
    // serial controls are off; auto search reverses this.
    const bool fixedPort = !rbAutoSerach->isChecked();
    cmbComPorts->setEnabled(fixedPort);
    cmbBaudRate->setEnabled(fixedPort);
    btnSearch->setEnabled(!fixedPort);
    Label5->setEnabled(fixedPort);
    Label2->setEnabled(fixedPort);
    btnTest->setEnabled(fixedPort);
    edtDevSerial->setEnabled(!fixedPort);
    lblDevSerial->setEnabled(!fixedPort);
}

void TSettingsForm::btnTestClick() {
    const std::string speedText = ToAnsi(cmbBaudRate->currentText());
    int32_t speed = 0;
    // An empty speed list selection gives text that fails to parse, so no test is started.
    if (!TryStrToInt(speedText, speed)) {
        // No speed chosen: no test runs, and the application's exception hook logs why.
        throw std::invalid_argument("'" + speedText + "' is not a valid integer value");
    }
    // The scope ends with the function, so the dialog comes back on even if TestConnection throws.
    TNoInputScope noInput(*this);
    FHost.TestConnection(ToAnsi(cmbComPorts->currentText()), speed);
}

void TSettingsForm::btnSearchClick() {
    std::string serial;
    std::string port;
    bool found = false;
    bool wanted = false;
    {
        // Scopes are destroyed in reverse order: the dialog is enabled again first, then the
        // cursor, ComPort and DevicesToWorkWith are restored.
        TSearchScope scope;
        TNoInputScope noInput(*this);
        // The search reads the trimmed serial from the settings, not from the edit box.
        Settings().DevicesToWorkWith = Trim(ToAnsi(edtDevSerial->text()));
        found = FHost.AutoSearchPort(serial);
        // Port and match are read inside the block, before TSearchScope puts the old values back.
        port = Settings().ComPort;
        wanted = IsWantedDevice(serial, Settings().DevicesToWorkWith);
    }
    const TLngMessages& m = LngMessages();
    // For serial "123" and port "COM3" this gives "123" / "COM3" in quotes, followed by a space.
    const std::string device = "\"" + serial + "\" / \"" + port + "\" ";
    // No device gives an error; a matching serial gives information; any other device found gives
    // a warning that names the device in use.
    if (!found) {
        MessageDlg(m.S_NoDevicesFound, TMsgDlgType::mtError);
    } else if (wanted) {
        MessageDlg(m.S_FoundDevice + device, TMsgDlgType::mtInformation);
    } else {
        MessageDlg(m.S_NotFoundSerial + "\r" + m.S_UsingDev + "\r" + device,
                   TMsgDlgType::mtWarning);
    }
}

void TSettingsForm::accept() {
    // A failed check has already shown its message, and the dialog stays open.
    if (ValidateInput()) {
        QDialog::accept();
    }
}

bool EditSettings(ISettingsHost& Host, QWidget* Parent, const std::string& LngFileName) {
    std::vector<std::string> ports;
    EnumComPorts(ports);
    TSettingsForm form(Host, ports, LngFileName, Parent);
    // Controls are filled before exec, so the user starts from the stored values.
    form.LoadSettings();
    if (form.exec() != QDialog::Accepted) {
        return false;
    }
    // Settings change only here, after acceptance; a cancel leaves them as they were.
    form.StoreSettings();
    return true;
}

bool TSettingsForm::event(QEvent* Event) {
    // Activation also runs the first UpdateControls after LoadSettings, since setChecked emits no
    // clicked.
    if (Event->type() == QEvent::WindowActivate) {
        TranslateQtForm(FLngFileName, this);
        UpdateControls();
    }
    return QDialog::event(Event);
}
