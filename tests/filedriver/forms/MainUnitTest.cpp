/*
 * Tests of the main window of a file-driven fiscal printer program, built on the MainFormTest
 * fixture and its Started(), Form(), Journal, LogText(), Printer, Services, Clock and Path()
 * helpers. Each test drives the form directly through FormActivate, timer ticks and menu actions.
 * It then checks the Journal of printer calls, the log text, the widgets and the files left in the
 * program and receipt folders. RegistrationTest makes the driver-version service fail until a
 * marker file exists, and FileLoopTest places receipt files with chosen ages. Looping tests reset
 * the form, logger and log folder between rows so each row starts from a fresh start-up.
 */
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

#include "ConstUnit_Program.h"
#include "ErrorInfo.h"
#include "FolderLock.h"
#include "IniFile.h"
#include "MainFormFixture.h"
#include "OstrelinApp.h"
#include "StrResUnit.h"

namespace {

// After start-up the timer runs at 2000 ms, the labels hold their defaults, no printer call has
// been made, and the log holds the start banner and a separator of 55 dashes.
TEST_F(MainFormTest, StartUpLogsConnectsNothingAndStartsTheTimer) {
    TMainForm& form = Started();
    EXPECT_TRUE(form.FileReadTimer->isActive());
    EXPECT_EQ(form.FileReadTimer->interval(), 2000);
    EXPECT_EQ(form.lbCurrentStatus->text(), "-");
    EXPECT_EQ(form.lblCurrentTaskName->text(), "Няма активна задача");
    EXPECT_EQ(form.pConn->text(), "127.0.0.1/4999");
    EXPECT_TRUE(Journal.empty());
    const std::string log = LogText();
    EXPECT_NE(log.find("[INFO]Ostrelin " + GetModuleVersion() + " started!\r\n"),
              std::string::npos);
    EXPECT_NE(log.find("[INFO]" + std::string(55, '-') + "\r\n"), std::string::npos);
    // The settings file gained its two offered keys; no language file was created.
    EXPECT_TRUE(platform::TIniFile(Path("Ostrelin.ini")).ValueExists("OTHER", "ax_logdir"));
    EXPECT_FALSE(std::filesystem::exists(Path("Ostrelin.Lng")));
}

// With no notification area, start-up minimises the window and keeps it visible. mnHide then
// cannot hide it, and PMenuConfig restores it.
TEST_F(MainFormTest, WithoutNotificationAreaTheWindowMinimisesNormally) {
    TMainForm& form = Started();
    ASSERT_FALSE(form.HasTray());
    // Processing events lets the queued window-state change apply before isMinimized is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.isMinimized());
    EXPECT_TRUE(form.isVisible());
    form.mnHide->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.isVisible());
    form.PMenuConfig->trigger();
    EXPECT_FALSE(form.isMinimized());
}

// The language file exists before Started(), so its strings apply at start-up. The lblModelName
// and imgError keys are ignored: the label stays "-" and the image keeps its pixmap and gets no
// text.
TEST_F(MainFormTest, LanguageFileTranslatesAndGainsTheMissingKeys) {
    // "Инфо" in Windows-1251, and a device label that translation must leave alone.
    Put(Path("Ostrelin.Lng"),
        "[MainForm]\r\nmnPRNInfo=\xC8\xED\xF4\xEE\r\nlblModelName=Never\r\nimgError=Never\r\n"
        "[Messages]\r\nS_NoActiveTask=Idle\r\n");
    TMainForm& form = Started();
    EXPECT_EQ(form.mnPRNInfo->text(), "Инфо");
    EXPECT_EQ(form.lblModelName->text(), "-");
    EXPECT_TRUE(form.imgError->text().isEmpty());
    EXPECT_FALSE(form.imgError->pixmap().isNull());
    EXPECT_EQ(form.lblCurrentTaskName->text(), "Idle");
    // The title keeps its built-in text, and no key named MainForm is written for it below.
    EXPECT_EQ(form.windowTitle(), "Tavrino - file printer");
    const platform::TIniFile lng(Path("Ostrelin.Lng"));
    // "Функции" in Windows-1251.
    EXPECT_EQ(lng.ReadString("MainForm", "mnFuncs", ""), "\xD4\xF3\xED\xEA\xF6\xE8\xE8");
    // Keys missing from the language file are written back with their built-in text, so
    // PMenuConfig gains "Maximize". lblComError and the form's own name are never offered, and the
    // Messages section ends with 52 entries, counting the one given.
    EXPECT_EQ(lng.ReadString("MainForm", "PMenuConfig", ""), "Maximize");
    EXPECT_FALSE(lng.ValueExists("MainForm", "lblComError"));
    EXPECT_FALSE(lng.ValueExists("MainForm", "MainForm"));
    EXPECT_EQ(lng.ReadSection("Messages").size(), 52u);
}

// The driver-version service throws "Class not registered" until the file "registered" exists in
// the program folder, so the first registration check fails. PROBE_MARK passes that marker path to
// the probe library, and PROBE_HRESULT starts unset so a row can set it.
class RegistrationTest : public MainFormTest {
protected:
    void SetUp() override {
        MainFormTest::SetUp();
        Services.DriverVersion = [this]() -> std::string {
            if (!std::filesystem::exists(Path("registered"))) {
                throw std::runtime_error("Class not registered");
            }
            return "1.0.0.1";
        };
        setenv("PROBE_MARK", Path("registered").c_str(), 1);
        unsetenv("PROBE_HRESULT");
    }
    // Both variables are removed before the base teardown so no later test inherits them.
    void TearDown() override {
        unsetenv("PROBE_MARK");
        unsetenv("PROBE_HRESULT");
        MainFormTest::TearDown();
    }
    // Starts the window and tells whether it ended the program.
    bool StartEnds(QStringList& Boxes) {
        // The spy exists before FormActivate so a Closed signal sent during activation is counted.
        // The answerer collects the text of each modal box shown while it lives.
        QSignalSpy closed(&Form(), &TMainForm::Closed);
        TModalAnswerer answerer;
        Form().FormActivate();
        Boxes = answerer.Texts;
        return closed.count() == 1;
    }
    // The driver library is looked for under this name in the program folder.
    std::string Driver() const { return Path("Kalvora.so"); }
};

// With a registering probe in place, start-up recovers. The failed check is logged, registration
// runs and is logged, and no box is shown and the program keeps running.
TEST_F(RegistrationTest, UnregisteredDriverIsRegisteredFromTheProgramFolder) {
    std::filesystem::copy_file(REGISTER_PROBE, Driver());
    QStringList boxes;
    EXPECT_FALSE(StartEnds(boxes));
    EXPECT_TRUE(boxes.isEmpty());
    const std::string log = LogText();
    EXPECT_NE(log.find("[ERROR]Check OLE server failed: Class not registered"), std::string::npos);
    EXPECT_NE(log.find("[INFO]AX is not registred. Trying to register now."), std::string::npos);
    EXPECT_NE(log.find("[INFO]AX driver succsesfully registred: " + Driver()), std::string::npos);
}

TEST_F(RegistrationTest, FailedRegistrationEndsTheProgram) {
    // The refused code comes from EACCES, so its row expects the system's reason, "Permission
    // denied", instead of a hex OLE code like the row before.
    const std::string refused = std::to_string(platform::HResultFromErrno(EACCES));
    // Each row gives the library copied in as the driver (null: none), the PROBE_HRESULT value
    // (null: left unset) and the error text expected in the log.
    const struct {
        const char* library;
        const char* hresult;
        std::string logged;
    } rows[] = {
        {nullptr, nullptr,
         "Create OLE server fail: AX driver \"Kalvora.so\" not found in " + Path("")},
        {NO_REGISTER_PROBE, nullptr, "Create OLE server fail: Failed find DllRegisterServer : "},
        {REGISTER_PROBE, "-2147467259",
         "Create OLE server fail: Failed run DllRegisterServer : " + Driver() +
             ". OLE error 80004005"},
        // The system refused a registry write: its reason comes with the code.
        {REGISTER_PROBE, refused.c_str(),
         "Create OLE server fail: Failed run DllRegisterServer : " + Driver() +
             ". Permission denied"},
    };
    // The form, logger, log folder, driver copy and marker are all removed, so every row starts
    // from a first start-up.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.logged);
        FForm.reset();
        GlobalLogger.reset();
        std::filesystem::remove_all(Path("Log"));
        std::filesystem::remove(Driver());
        std::filesystem::remove(Path("registered"));
        if (row.library) {
            std::filesystem::copy_file(row.library, Driver());
        }
        if (row.hresult) {
            setenv("PROBE_HRESULT", row.hresult, 1);
        }
        QStringList boxes;
        EXPECT_TRUE(StartEnds(boxes)) << LogText();
        // Every failure shows exactly one box with the same reinstall message and ends the
        // program. FirstActivatePending stays true because start-up never finished.
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0],
                  "COM сървърът не открит или не е регистран в системата.\n"
                  "Моля инсталирайте програмата отново.");
        EXPECT_NE(LogText().find("[ERROR]" + row.logged), std::string::npos);
        EXPECT_NE(LogText().find("[INFO]Application closed"), std::string::npos);
        EXPECT_TRUE(Form().FirstActivatePending());
    }
}

// The search resumes one character past each match's start, so overlapping matches count: "aa"
// occurs twice in "aaa".
size_t Occurrences(const std::string& Text, const std::string& Part) {
    size_t count = 0;
    for (size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1)) {
        ++count;
    }
    return count;
}

// Receipt writes a file into the receipt folder and moves its access and modification times Age
// seconds into the past. Tick calls the timer handler directly, with no event loop and no 2000 ms
// wait.
class FileLoopTest : public MainFormTest {
protected:
    void Receipt(const std::string& Name, time_t Age, const std::string& Bytes = ":Hello\r\n") {
        const std::string path = BonFolder() + Name;
        Put(path, Bytes);
        const time_t when = time(nullptr) - Age;
        const utimbuf times{when, when};
        // A failing ASSERT here returns only from Receipt; the calling test goes on.
        ASSERT_EQ(utime(path.c_str(), &times), 0);
    }
    void Tick() { Form().FileReadTimerTimer(); }
};

TEST_F(FileLoopTest, FirstTickTakesFilesOldestFirstAndWritesTheDeviceFile) {
    Started();
    Receipt("new.bon", 60);
    Receipt("old.bon", 3600);
    Receipt("empty.bon", 7200, "");
    Receipt("other.txt", 7200);
    Tick();
    // The first tick connects, reads with flag 0, and processes only the non-empty .bon files,
    // older first: old.bon (3600 s) before new.bon (60 s). It then disconnects. A second
    // connection reads with flag 1 for the information refresh, whose result fills FPInfo.txt.
    const std::vector<std::string> expected = {"ConnectTCP 127.0.0.1/4999",
                                               "ReadPrinterInfo 0",
                                               "ProcessFiles old.bon new.bon",
                                               "DisconnectPRN",
                                               "ConnectTCP 127.0.0.1/4999",
                                               "ReadPrinterInfo 1",
                                               "DisconnectPRN"};
    EXPECT_EQ(Journal, expected);
    EXPECT_EQ(Get(BonFolder() + "FPInfo.txt"),
              "Fiscal device name   : FP-55\r\n"
              "Fiscal device serial : ED000123\r\n"
              "Fiscal nom           : 4000123456\r\n"
              "Printer clock        : 15.03.2023 18:00:00\r\n");
    EXPECT_EQ(Form().lblLastTaskName->text(), "Обработка на файл");
    EXPECT_EQ(Form().lblModelName->text(), "FP-55");
    EXPECT_FALSE(Form().Busy());
}

// What a crash left of the program's own temporary files goes at start; a shop's file of a like
// name, and one a running program still writes, stay.
TEST_F(FileLoopTest, StartRemovesTheTemporaryFilesACrashLeft) {
    // A forked child exits at once and is reaped, so its pid names a process known to have ended,
    // while getpid() names a running one.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    const std::string ended = std::to_string(child);
    const std::string running = std::to_string(::getpid());
    // Form() builds the window without starting it, so the files below are in place before
    // start-up runs.
    Form();
    const struct {
        std::string Path;
        bool Stays;
    } rows[] = {
        {BonFolder() + "tmp.$$$.", false},
        {BonFolder() + "FPInfo.txt." + ended + ".4.tmp.", false},
        {BonFolder() + "a.$$$.rec.." + ended + ".9.tmp.", false},
        {BonFolder() + "a.$$$.rec.." + running + ".9.tmp.", true},
        {BonFolder() + "tmp.$$$", true},
        {BonFolder() + "shop." + ended + ".1.tmp", true},
        {Path("Ostrelin.ini." + ended + ".2.tmp."), false},
    };
    for (const auto& row : rows) {
        Put(row.Path, "left");
    }
    Started();
    for (const auto& row : rows) {
        EXPECT_EQ(std::filesystem::exists(row.Path), row.Stays) << row.Path;
    }
}

TEST_F(FileLoopTest, WorkFilesWaitingForThePrinterAreSettledAlsoWhilePaused) {
    Started();
    Receipt("a.bon", 60);
    Printer->FilesWaiting = true;
    // Paused, the tick settles them but takes no new file and refreshes nothing.
    Form().chkProcessPause->setChecked(true);
    Tick();
    const std::vector<std::string> settled = {"ConnectTCP 127.0.0.1/4999", "ReadPrinterInfo 0",
                                              "ProcessFiles", "DisconnectPRN"};
    EXPECT_EQ(Journal, settled);
    Form().chkProcessPause->setChecked(false);
    {
        // Another program took the folder: the file this one began is still settled on its
        // own printer, and no new file is taken.
        std::filesystem::remove(BonFolder() + "Ostrelin.lock.");
        // Once the lock file is removed, a second lock in this process takes the folder, and the
        // tick still settles the printer's waiting files.
        TFolderLock other;
        ASSERT_EQ(other.Lock(BonFolder()), TFolderLock::TResult::Locked);
        Journal.clear();
        Tick();
        EXPECT_EQ(Journal, settled);
    }
    // With the other lock gone at the block's end, the next tick takes a.bon as its third call.
    Journal.clear();
    Tick();
    EXPECT_EQ(Journal.at(2), "ProcessFiles a.bon");
}

// A folder already locked before FormActivate ends start-up. The test expects one Closed signal,
// one box naming the folder, the error in the log, and no printer call.
TEST_F(FileLoopTest, ASecondProgramOnTheReceiptFolderEndsAtStart) {
    std::filesystem::create_directories(BonFolder());
    TFolderLock first;
    ASSERT_EQ(first.Lock(BonFolder()), TFolderLock::TResult::Locked);
    QSignalSpy closed(&Form(), &TMainForm::Closed);
    TModalAnswerer answerer;
    Form().FormActivate();
    EXPECT_EQ(closed.count(), 1);
    const std::string text = "Another program works on the receipt folder " + BonFolder();
    EXPECT_EQ(answerer.Texts, QStringList{"Грешка\nДруга програма вече работи с папката BON.\n" +
                                          QString::fromStdString(BonFolder())});
    EXPECT_NE(LogText().find("[ERROR]" + text), std::string::npos);
    EXPECT_TRUE(Journal.empty());
}

// In the first pass no other program exists, and the form locks the receipt folder again after it
// is deleted and made anew. In the second pass it waits until the other lock is released. In both,
// once a.bon is taken, a fresh lock attempt gets HeldByOther.
TEST_F(FileLoopTest, AReceiptFolderMadeAgainIsHeldAgainUnlessAnotherProgramTookIt) {
    const std::string inUse = "[ERROR]Another program works on the receipt folder " + BonFolder();
    const auto taken = [this] {
        return std::count(Journal.begin(), Journal.end(), "ProcessFiles a.bon");
    };
    for (const bool otherFirst : {false, true}) {
        SCOPED_TRACE(otherFirst);
        FForm.reset();
        GlobalLogger.reset();
        std::filesystem::remove_all(Path("Log"));
        Started();
        std::filesystem::remove_all(BonFolder());
        std::filesystem::create_directory(BonFolder());
        Receipt("a.bon", 60);
        if (otherFirst) {
            // The lock lives in an optional so reset() can release it in the middle of the block.
            std::optional<TFolderLock> other(std::in_place);
            ASSERT_EQ(other->Lock(BonFolder()), TFolderLock::TResult::Locked);
            Tick();
            Tick();
            EXPECT_EQ(taken(), 0);
            // Said once, not at every tick.
            EXPECT_EQ(Occurrences(LogText(), inUse), 1u);
            // Said for as long as it lasts, through pause and unpause.
            for (const bool paused : {true, false, true}) {
                Form().chkProcessPause->setChecked(paused);
                Tick();
                EXPECT_EQ(Form().pAction->text(), "Друга програма вече работи с папката BON.");
                EXPECT_EQ(Form().TrayIcon->toolTip(), Form().pAction->text());
                EXPECT_EQ(Form().TrayIconIndex(), 1);
            }
            // The last loop pass left the pause on, so after release the paused text shows, and
            // unpausing lets the next tick take the file.
            other.reset();
            Tick();
            EXPECT_EQ(Form().pAction->text(), "Спрян от потребителя");
            Form().chkProcessPause->setChecked(false);
        }
        Tick();
        EXPECT_EQ(taken(), 1);
        EXPECT_TRUE(Form().pAction->text().isEmpty());
        EXPECT_EQ(Form().TrayIconIndex(), 0);
        EXPECT_EQ(Form().TrayIcon->toolTip(), "Драйвер за фискален принтер");
        TFolderLock later;
        EXPECT_EQ(later.Lock(BonFolder()), TFolderLock::TResult::HeldByOther);
        // The Journal is cleared so the second pass counts a.bon from zero.
        Journal.clear();
    }
}

// While paused, pAction shows the paused text and a tick does nothing. A tick while busy makes no
// printer call either, and after SetBusy(false) the tick reaches the printer.
TEST_F(FileLoopTest, TicksSkipWhilePausedOrBusy) {
    Started();
    Receipt("a.bon", 60);
    Form().chkProcessPause->setChecked(true);
    EXPECT_EQ(Form().pAction->text(), "Спрян от потребителя");
    Tick();
    Form().chkProcessPause->setChecked(false);
    EXPECT_TRUE(Form().pAction->text().isEmpty());
    Form().SetBusy(true);
    Tick();
    EXPECT_TRUE(Journal.empty());
    Form().SetBusy(false);
    Tick();
    EXPECT_FALSE(Journal.empty());
}

TEST_F(FileLoopTest, RefreshAfterMoreThanTwentyWholeMinutesAndTheCheckInterval) {
    WriteIni(
        "[Connection-IP]\r\nip_address=127.0.0.1\r\ntcp_port=4999\r\n"
        "[OTHER]\r\nuse_tcp=1\r\ncheck_prn_interval=20\r\n");
    Started();
    // The information refresh and the connectivity check both read with flag 1, so both count
    // here.
    const auto refreshes = [this] {
        return std::count(Journal.begin(), Journal.end(), "ReadPrinterInfo 1");
    };
    Tick();  // the information, both times start at 0
    Tick();  // the connectivity check
    EXPECT_EQ(refreshes(), 2);
    const std::string log = LogText();
    EXPECT_NE(log.find("[INFO]Getting info."), std::string::npos);
    EXPECT_NE(log.find("[INFO]Checking connectivity."), std::string::npos);
    // Clock counts days, so 20.0 / 1440 moves it exactly twenty minutes, which is not yet enough.
    // One more minute makes 21 and brings the third refresh.
    Clock += 20.0 / 1440;
    Tick();
    EXPECT_EQ(refreshes(), 2);
    Clock += 1.0 / 1440;
    Tick();
    EXPECT_EQ(refreshes(), 3);
}

TEST_F(FileLoopTest, ARefusedExtensionIsABadSettingThatLeavesTheRefreshRunning) {
    // Each of these extensions is refused: "rep", empty, wildcards and a path separator.
    for (const std::string ext : {"rep", "", "*", "b?n", "a/b"}) {
        SCOPED_TRACE(ext);
        FForm.reset();
        Journal.clear();
        GlobalLogger.reset();
        std::filesystem::remove_all(Path("Log"));
        std::filesystem::remove(BonFolder() + "FPInfo.txt");
        WriteIni("[Files]\r\nfile_ext=" + ext +
                 "\r\n[Connection-IP]\r\nip_address=127.0.0.1\r\ntcp_port=4999\r\n"
                 "[OTHER]\r\nuse_tcp=1\r\ncheck_prn_interval=0\r\n");
        int dialogs = 0;
        // The stub only counts calls. Its result is always false, since dialogs starts at 0 and
        // only grows.
        Services.EditSettings = [&](TMainForm&) { return ++dialogs < 0; };
        {
            TModalAnswerer answerer;
            Started();
            EXPECT_EQ(answerer.Texts, QStringList{"Грешка\nНевалидно разширение за БОН файлове."});
        }
        EXPECT_EQ(dialogs, 1);
        Receipt("a.rep", 60);
        Tick();
        Clock += 1.0 / 1440;
        Tick();
        // Over both ticks only one refresh appears and a.rep is never processed. The bad extension
        // is logged exactly once.
        const std::vector<std::string> refresh = {"ConnectTCP 127.0.0.1/4999", "ReadPrinterInfo 1",
                                                  "DisconnectPRN"};
        EXPECT_EQ(Journal, refresh);
        EXPECT_TRUE(std::filesystem::exists(BonFolder() + "FPInfo.txt"));
        EXPECT_EQ(
            Occurrences(LogText(), "[ERROR]Invalid receipt file extension \"" + ext + "\"\r\n"),
            1u);
    }
}

TEST_F(FileLoopTest, AnInformationFileThatCannotBeWrittenWaitsForTheNextRefresh) {
    Started();
    // A folder in its place, which no rights let the program replace.
    const std::string blocked = BonFolder() + "FPInfo.txt";
    std::filesystem::create_directory(blocked);
    Put(blocked + "/keep", "x");
    const auto refreshes = [this] {
        return std::count(Journal.begin(), Journal.end(), "ReadPrinterInfo 1");
    };
    const std::string failure = "[ERROR]Cannot create file \"" + blocked + "\"";
    // The second tick, a minute later, makes no new refresh, so a failed write is not retried at
    // once. The next try waits for the refresh more than twenty minutes on.
    Tick();
    Clock += 1.0 / 1440;
    Tick();
    EXPECT_EQ(refreshes(), 1);
    EXPECT_EQ(Journal.back(), "DisconnectPRN");
    Clock += 21.0 / 1440;
    Tick();
    EXPECT_EQ(refreshes(), 2);
    // Two failed writes produce one log line. A repeat is logged only after a write has succeeded
    // in between.
    EXPECT_EQ(Occurrences(LogText(), failure), 1u);

    std::filesystem::remove_all(blocked);
    Clock += 21.0 / 1440;
    Tick();
    EXPECT_EQ(refreshes(), 3);
    EXPECT_TRUE(std::filesystem::is_regular_file(blocked));
    // Once written again, a new failure is logged again.
    std::filesystem::remove(blocked);
    std::filesystem::create_directory(blocked);
    Put(blocked + "/keep", "x");
    Clock += 21.0 / 1440;
    Tick();
    EXPECT_EQ(Occurrences(LogText(), failure), 2u);
}

TEST_F(FileLoopTest, FailedConnectionShowsTheErrorState) {
    TMainForm& form = Started();
    // With ConnectAnswers false the fixture's printer refuses the connection. Tray index 1, the
    // tooltip copied to lblComError and pAction, the error image and a hint of kind 1 follow.
    Printer->ConnectAnswers = false;
    Receipt("a.bon", 60);
    Tick();
    EXPECT_EQ(form.TrayIconIndex(), 1);
    EXPECT_EQ(form.TrayIcon->toolTip(), "Няма връзка или повреда във фискалния принтер!");
    EXPECT_EQ(form.lblComError->text(), form.TrayIcon->toolTip());
    EXPECT_EQ(form.pAction->text(), form.TrayIcon->toolTip());
    EXPECT_FALSE(form.imgError->isHidden());
    ASSERT_NE(CurrentHint(), nullptr);
    EXPECT_EQ(CurrentHint()->Kind, 1);
    // The printer's own report, made on the driver thread, comes first.
    const std::string log = LogText();
    const size_t reported = log.find("[INFO]FP ERROR.ConnectTCP 127.0.0.1/4999 failed:  refused");
    ASSERT_NE(reported, std::string::npos);
    // The search starts at the driver's report, so the form's own error must come after it.
    EXPECT_NE(log.find("[ERROR]Faled connect to \"127.0.0.1/4999\"", reported), std::string::npos);
    // Nothing is written to the information file when the connection fails.
    EXPECT_FALSE(std::filesystem::exists(BonFolder() + "FPInfo.txt"));
    // The next good connection clears the error, but not the status text.
    Printer->ConnectAnswers = true;
    Tick();
    EXPECT_EQ(form.TrayIconIndex(), 0);
    EXPECT_EQ(form.lblComError->text(), "-");
    EXPECT_TRUE(form.imgError->isHidden());
    EXPECT_EQ(form.pAction->text(), "Няма връзка или повреда във фискалния принтер!");
}

TEST_F(FileLoopTest, EveryDriverCallComesFromOneThreadBesideTheWindows) {
    std::set<std::thread::id> versionThreads;
    // Each version query records its thread, so it can be compared with the threads the printer
    // saw.
    Services.DriverVersion = [&versionThreads] {
        versionThreads.insert(std::this_thread::get_id());
        return std::string("1.0.0.1");
    };
    TMainForm& form = Started();
    Receipt("a.bon", 60);
    Tick();
    TModalAnswerer answerer;
    // The day report runs while the answerer handles its boxes. Afterwards a.bon appears only
    // once, the Journal ends with a disconnect, and every printer and version call came from one
    // thread other than the test's.
    form.mnDayReportNoReset->trigger();
    EXPECT_EQ(std::count(Journal.begin(), Journal.end(), "ProcessFiles a.bon"), 1);
    EXPECT_EQ(Journal.back(), "DisconnectPRN");
    ASSERT_EQ(Printer->Threads.size(), 1u);
    EXPECT_NE(*Printer->Threads.begin(), std::this_thread::get_id());
    EXPECT_EQ(versionThreads, Printer->Threads);
}

TEST_F(MainFormTest, AnInvalidAddressOrPortOpensTheSettingsAndConnectsNowhere) {
    const struct {
        std::string address, port;
        QString box;         // empty: no complaint at start
        std::string logged;  // empty: connected
    } rows[] = {
        {"127.0.1", "4999", "Невалиден IP адрес", "IP address is not valid."},
        {"127.0.0.1", "0", "Невалиден IP порт", "TCP port is not valid."},
        {"127.0.0.1", "-1", "Невалиден IP порт", "TCP port is not valid."},
        {"127.0.0.1", "65536", "Невалиден IP порт", "TCP port is not valid."},
        {"127.0.0.1", "107636", "Невалиден IP порт", "TCP port is not valid."},
        {"127.0.0.1", "1e3", "Невалиден IP порт", "TCP port is not valid."},
        {"127.0.0.1", "", "Невалиден IP порт", "TCP port is not valid."},
        {"127.0.0.1", "65535", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address + "/" + row.port);
        FForm.reset();
        GlobalLogger.reset();
        std::filesystem::remove_all(Path("Log"));
        WriteIni("[Connection-IP]\r\nip_address=" + row.address + "\r\ntcp_port=" + row.port +
                 "\r\n[OTHER]\r\nuse_tcp=1\r\n");
        int dialogs = 0;
        // Counting dialogs shows that settings open once for each bad row and never for the good
        // one.
        Services.EditSettings = [&dialogs](TMainForm&) { return ++dialogs < 0; };
        {
            TModalAnswerer answerer;
            Started();
            EXPECT_EQ(answerer.Texts,
                      row.box.isEmpty() ? QStringList{} : QStringList{"Грешка\n" + row.box});
        }
        EXPECT_EQ(dialogs, row.box.isEmpty() ? 0 : 1);
        Journal.clear();
        // For a bad row ConnectPrinter returns false without any printer call and logs only the
        // validation error.
        EXPECT_EQ(Form().ConnectPrinter(false), row.logged.empty());
        if (row.logged.empty()) {
            EXPECT_EQ(Journal.front(), "ConnectTCP 127.0.0.1/65535");
        } else {
            EXPECT_TRUE(Journal.empty());
            EXPECT_NE(LogText().find("[ERROR]" + row.logged), std::string::npos);
            // Nothing was tried, so nothing says it failed to connect.
            EXPECT_EQ(LogText().find("Faled connect"), std::string::npos);
        }
        // Saved at exit as the user wrote it.
        Form().FormClose();
        EXPECT_EQ(platform::TIniFile(Path("Ostrelin.ini"))
                      .ReadString("Connection-IP", "tcp_port", "missing"),
                  row.port);
    }
}

TEST_F(MainFormTest, PortSearchPrefersAListedSerialNumber) {
    // The listed serials are XX9 and ED0777, and COM3 answers ed0777. The match ignores case, so
    // COM3 is chosen and the serial comes back as the printer gave it.
    WriteIni("[Connection-RS]\r\ncomport=COM1\r\ndevices_to_workwith=XX9,ED0777\r\n");
    Started();
    Printer->SerialOnPort = {{"COM1", "ED0001"}, {"COM3", "ed0777"}};
    std::string serial;
    EXPECT_TRUE(Form().AutoSearchPort(serial));
    EXPECT_EQ(Settings().ComPort, "COM3");
    EXPECT_EQ(serial, "ed0777");
    // Without a match the configured port, tried first, wins.
    Settings().ComPort = "COM1";
    Settings().DevicesToWorkWith.clear();
    EXPECT_TRUE(Form().AutoSearchPort(serial));
    EXPECT_EQ(Settings().ComPort, "COM1");
    EXPECT_NE(LogText().find("Device not found. Will use first available printer on port: COM1"),
              std::string::npos);
    EXPECT_NE(LogText().find("Checking for fiscal device on port:\"COM2\".  Fali to connect."),
              std::string::npos);
}

TEST_F(MainFormTest, ConnectionTestPutsTheSettingsBack) {
    Started();
    TModalAnswerer answerer;
    // The test on COM2 at 9600 reports success in one box, but UseTCP, the 115200 baud rate and
    // the shown connection stay as they were.
    Form().TestConnection("COM2", 9600);
    EXPECT_EQ(Journal.front(), "ConnectRS232 COM2/9600");
    EXPECT_EQ(answerer.Texts, QStringList{"Успешен тест на фискалния притера."});
    EXPECT_TRUE(Settings().UseTCP);
    EXPECT_EQ(Settings().BaudRate, 115200);
    EXPECT_EQ(Form().pConn->text(), "127.0.0.1/4999");
}

// An object whose event handler fails.
class TFailingObject : public QObject {
public:
    bool event(QEvent*) override { throw std::runtime_error("out of paper"); }
};

class TAbortingObject : public QObject {
public:
    // EAbort here stands for the silent kind of exception, unlike the runtime_error above.
    bool event(QEvent*) override { throw EAbort("silent"); }
};

TEST_F(MainFormTest, ExceptionsOfEventHandlersAreLoggedNeverShown) {
    Started();
    TFailingObject failing;
    TAbortingObject aborting;
    TModalAnswerer answerer;
    QEvent event(QEvent::User);
    // Events sent to the throwing objects reach the application's handler. The runtime_error text
    // is logged with an ApplicationException prefix, the EAbort leaves no trace, and no box is
    // shown.
    QCoreApplication::sendEvent(&failing, &event);
    QCoreApplication::sendEvent(&aborting, &event);
    EXPECT_TRUE(answerer.Texts.isEmpty());
    EXPECT_NE(LogText().find("[INFO]ApplicationException.QObject. out of paper"),
              std::string::npos);
    EXPECT_EQ(LogText().find("silent"), std::string::npos);
}

}  // namespace
