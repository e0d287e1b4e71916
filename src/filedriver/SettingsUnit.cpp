/*
 * Moves the program's settings between an ini file and the process-wide Settings() object.
 * LoadSettings reads each key with a default, then makes the three folders end in "/" and fills
 * the pay-type map only from a PAYTYPES section that exists. SaveSettings writes the same keys
 * back to the same sections, leaving out the two keys that loading only seeds. Each call opens its
 * own TIniFile on the given name, so the two share nothing but Settings().
 */
#include "SettingsUnit.h"

#include <algorithm>

#include "ConstUnit.h"
#include "ConstUnit_Program.h"
#include "EnumPorts.h"
#include "IniFile.h"

namespace {

const char* const kFiles = "Files";
const char* const kConnectionRS = "Connection-RS";
const char* const kConnectionIP = "Connection-IP";
const char* const kOther = "OTHER";
const char* const kPayTypes = "PAYTYPES";

// Keys run from PayNo_1 to PayNo_<PayTypeCount>, counting from 1, while PayTypeMap is indexed from
// 0; both loops subtract 1 for that reason.
std::string PayNoKey(int N) {
    return "PayNo_" + std::to_string(N);
}

// These two keys are offered to the user in the file and never written by the program again.
void CreateWhenMissing(platform::TIniFile& ini, const char* Ident, const char* Value) {
    // An existing key is left as it stands, even with an empty value, so the user's choice is
    // never overwritten.
    if (ini.ValueExists(kOther, Ident)) {
        return;
    }
    try {
        ini.WriteString(kOther, Ident, Value);
    } catch (const platform::EIniFileException&) {
        // Loading goes on from a file we may only read.
    }
}

}  // namespace

// A value that trims to nothing gets no "/", so an unset folder never turns into the root folder;
// "C:/bon" becomes "C:/bon/" and "C:/bon/" stays as it is.
void AppendFolderDelimiter(std::string& Folder) {
    if (!Trim(Folder).empty() && Folder.back() != '/') {
        Folder += '/';
    }
}

void LoadSettings(const std::string& FileName) {
    platform::TIniFile ini(FileName);
    TSettings& s = Settings();
    // BonFolder and LogFolder default to what Settings() already holds, so a missing key keeps the
    // earlier value; every other key falls back to a fixed default.
    s.BonFolder = ini.ReadString(kFiles, "folder", s.BonFolder);
    s.FileExt = ini.ReadString(kFiles, "file_ext", "bon");
    s.ComPort = ini.ReadString(kConnectionRS, "comport", "COM1");
    s.BaudRate = ini.ReadInteger(kConnectionRS, "baudrate", 115200);
    s.DevicesToWorkWith = ini.ReadString(kConnectionRS, "devices_to_workwith", "");
    s.AutoSearch = ini.ReadBool(kConnectionRS, "autosearch", false);
    s.IPAddress = ini.ReadString(kConnectionIP, "ip_address", "");
    ReadTCPPort(ini.ReadString(kConnectionIP, "tcp_port", ""), s.TCPPort);
    s.LogFolder = ini.ReadString(kOther, "log_folder", s.LogFolder);
    s.LogEnabled = ini.ReadBool(kOther, "log_enabled", true);
    s.UseTCP = ini.ReadBool(kOther, "use_tcp", false);
    s.CheckPrnInterval = ini.ReadInteger(kOther, "check_prn_interval", 20);
    s.CashierPass = ini.ReadString(kOther, "cashier_pass", "");
    s.SellByDepartNo = ini.ReadBool(kOther, "sell_by_departno", false);
    // Seeding comes before the two reads below, so they return either the user's value or the one
    // just written; a file that cannot be written still gives the read defaults "" and false.
    CreateWhenMissing(ini, "ax_logdir", "");
    CreateWhenMissing(ini, "errtext_in_errfile", "0");
    s.ErrTextInErrFile = ini.ReadBool(kOther, "errtext_in_errfile", false);
    s.AxLogDir = ini.ReadString(kOther, "ax_logdir", "");
    // Delimiters are added after all reads, so values from the file and values kept from
    // Settings() end in "/" alike.
    AppendFolderDelimiter(s.LogFolder);
    AppendFolderDelimiter(s.BonFolder);
    AppendFolderDelimiter(s.AxLogDir);
    // With no section the map keeps its earlier entries. With a section only values above 0 are
    // stored: PayNo_3=5 sets PayTypeMap[2] to {3, 5}, while PayNo_2=0 or a missing PayNo_2 leaves
    // PayTypeMap[1] unchanged.
    if (ini.SectionExists(kPayTypes)) {
        for (int n = 1; n <= PayTypeCount; ++n) {
            const int32_t to = ini.ReadInteger(kPayTypes, PayNoKey(n), 0);
            if (to > 0) {
                s.PayTypeMap[n - 1] = {n, to};
            }
        }
    }
}

void SaveSettings(const std::string& FileName) {
    platform::TIniFile ini(FileName);
    const TSettings& s = Settings();
    ini.WriteString(kFiles, "folder", s.BonFolder);
    ini.WriteString(kFiles, "file_ext", s.FileExt);
    ini.WriteString(kConnectionRS, "comport", s.ComPort);
    ini.WriteInteger(kConnectionRS, "baudrate", s.BaudRate);
    ini.WriteString(kConnectionRS, "devices_to_workwith", s.DevicesToWorkWith);
    ini.WriteBool(kConnectionRS, "autosearch", s.AutoSearch);
    ini.WriteString(kConnectionIP, "ip_address", s.IPAddress);
    // A port that does not read stays in the file as the user wrote it, not as 0.
    if (IsValidTCPPort(s.TCPPort)) {
        ini.WriteInteger(kConnectionIP, "tcp_port", s.TCPPort);
    }
    ini.WriteString(kOther, "log_folder", s.LogFolder);
    ini.WriteBool(kOther, "log_enabled", s.LogEnabled);
    ini.WriteBool(kOther, "use_tcp", s.UseTCP);
    ini.WriteInteger(kOther, "check_prn_interval", s.CheckPrnInterval);
    ini.WriteString(kOther, "cashier_pass", s.CashierPass);
    ini.WriteBool(kOther, "sell_by_departno", s.SellByDepartNo);
    // All PayTypeCount slots are written, so saving creates the PAYTYPES section even when loading
    // found none.
    for (int n = 1; n <= PayTypeCount; ++n) {
        ini.WriteInteger(kPayTypes, PayNoKey(n), s.PayTypeMap[n - 1].ToType);
    }
}

void EnumComPorts(std::vector<std::string>& Items) {
    Items = EnumSerialPorts();
    std::sort(Items.begin(), Items.end(),
              [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
}
