// The program as a user runs it: the driver registered from the program folder, the printer
// access object of the engine, the emulator on 127.0.0.1.
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <QThread>
#include <QTimer>
#include <filesystem>
#include <set>
#include <utility>

#include "ConstUnit_Program.h"
#include "Emulator.h"
#include "MainFormFixture.h"
#include "ProgramServices.h"

namespace {

// Derived from the fake-printer fixture, but SetUp swaps in the real services, so the form reaches
// the engine's printer access object over TCP to an emulator, and registers the driver library
// copied into the test folder.
class ProgramEndToEndTest : public MainFormTest {
protected:
    // The order is needed. The base SetUp writes its ini and fake services first. This then
    // overwrites the ini with the emulator's port and replaces every service with
    // ProgramServices(), keeping only the test clock.
    void SetUp() override {
        MainFormTest::SetUp();
        ::setenv("KALVORA_REGISTRY", Path("registry").c_str(), 1);
        // The emulator starts before WriteIni because the ini must carry the port it chose.
        Emulator = fpemu::Emulator::StartTcp();
        WriteIni("[Connection-IP]\r\nip_address=127.0.0.1\r\ntcp_port=" +
                 std::to_string(Emulator->Port()) +
                 "\r\n[OTHER]\r\nuse_tcp=1\r\ncheck_prn_interval=0\r\n");
        // The form registers the driver from this copy in the program folder; the first test looks
        // for that path in the log.
        std::filesystem::copy_file(KALVORA_PATH, Path("Kalvora.so"));
        Services = ProgramServices();
        Services.Now = [this] { return Clock; };
    }
    // The form is reset before the emulator stops. The base TearDown resets FForm again, which
    // does nothing once it is null.
    void TearDown() override {
        FForm.reset();
        Emulator->Stop();
        ::unsetenv("KALVORA_REGISTRY");
        MainFormTest::TearDown();
    }
    // True as soon as any journal line contains Text as a substring, anywhere in the line.
    bool Printed(const std::string& Text) const {
        for (const std::string& line : Emulator->Journal()) {
            if (line.find(Text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<fpemu::Emulator> Emulator;
};

// One call of the file timer prints a.bon and writes a.rep beside it, echoing the receipt body.
// FPInfo.txt must start with the device-name line and hold exactly four newline characters.
TEST_F(ProgramEndToEndTest, FirstStartRegistersTheDriverAndAnswersReceiptFiles) {
    TMainForm& form = Started();
    EXPECT_NE(LogText().find("[INFO]AX driver succsesfully registred: " + Path("Kalvora.so")),
              std::string::npos);
    Put(BonFolder() + "a.bon", "%7^Bread^1.50^2^1\r\n#E1^3\r\n");
    form.FileReadTimerTimer();
    const std::string rep = Get(BonFolder() + "a.rep");
    EXPECT_NE(rep.find("Reciept No: "), std::string::npos) << LogText();
    EXPECT_NE(rep.find("%7^Bread^1.50^2^1\r\n#E1^3\r\n"), std::string::npos);
    EXPECT_TRUE(Printed("Bread"));
    EXPECT_EQ(form.lblModelName->text().toStdString(), form.PrinterObject()->PrnInfo().Model);
    EXPECT_NE(form.lblLastDoc->text(), "0");
    const std::string info = Get(BonFolder() + "FPInfo.txt");
    // rfind from position 0 can only match at the start, so this is a starts-with check.
    EXPECT_EQ(info.rfind("Fiscal device name   : " + form.PrinterObject()->PrnInfo().Model, 0), 0u);
    EXPECT_EQ(std::count(info.begin(), info.end(), '\n'), 4);
}

TEST_F(ProgramEndToEndTest, MenuActionsReachThePrinter) {
    TMainForm& form = Started();
    TModalAnswerer answerer;
    form.mnDayReportNoReset->trigger();
    form.spbEmptyBon->trigger();
    EXPECT_EQ(answerer.Texts, QStringList({"Изпълнението на задачата приключи успешно.",
                                           "Изпълнението на задачата приключи успешно."}));
    EXPECT_TRUE(Printed("Empty"));
}

// A 50 ms GUI timer samples the marquee while the tick waits on the delayed printer. It needs at
// least 10 distinct bar positions and 10 painted frames, all painted on the GUI thread, and a
// click mid-tick answered with the busy warning.
TEST_F(ProgramEndToEndTest, TheWindowPaintsAndAnswersWhileASlowPrinterPrints) {
    TMainForm& form = Started();
    form.RestoreFromTray();
    // The receipt's first two commands are answered with SYN for two seconds each, after the
    // frames that connecting takes.
    Emulator->ClearFrames();
    ASSERT_TRUE(form.ConnectPrinter(false));
    form.DisconnectPrinter();
    // Connecting once and counting the frames tells how many frames a connection takes. normal*N
    // then lets exactly that many pass before the delayed ones.
    const size_t connecting = Emulator->Frames().size();
    Emulator->Script("normal*" + std::to_string(connecting) + ",syn:50:2000*2");
    Put(BonFolder() + "a.bon", "%7^Bread^1.50^2^1\r\n#E1^3\r\n");

    std::set<std::pair<int, int>> positions;
    int paintedAtStart = -1;
    int painted = 0;
    bool clicked = false;
    TModalAnswerer answerer;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // Samples only while the form is busy, so frames painted before the tick are left out.
        if (!form.Busy()) {
            return;
        }
        const TBarFrame frame = form.pMarque->LastFrame();
        positions.insert({frame.L, frame.R});
        // The painted count at the first busy sample is the baseline; painted counts frames since
        // then.
        if (paintedAtStart < 0) {
            paintedAtStart = form.pMarque->PaintedFrames();
        }
        painted = form.pMarque->PaintedFrames() - paintedAtStart;
        // The click happens once, at the third distinct position, so it falls inside the tick.
        if (positions.size() == 3 && !clicked) {
            clicked = true;
            form.mnPRNInfo->trigger();
        }
    });
    probe.start(50);
    // Returns only when the batch is done. The probe must still fire meanwhile, so the checks
    // below need the event loop to keep turning during this call.
    form.FileReadTimerTimer();
    probe.stop();
    answerer.Settle();

    EXPECT_NE(Get(BonFolder() + "a.rep").find("Reciept No: "), std::string::npos) << LogText();
    EXPECT_TRUE(Printed("Bread"));
    EXPECT_GE(positions.size(), 10u);
    EXPECT_GE(painted, 10);
    EXPECT_EQ(form.pMarque->PaintThread(), QThread::currentThread());
    EXPECT_EQ(answerer.Texts, QStringList{"Моля, изчакайте да завърши текущата задача."});
    // Every scripted answer must have been used up.
    EXPECT_EQ(Emulator->ScriptedAnswers(), 0);
}

// COM7 is the pty emulator and COM9 a bare pty with nothing behind it. Both are mapped through
// KALVORA_PORTS. Each row must succeed or fail on the port given alone, even with the search
// saved, and leave the saved settings unchanged.
TEST_F(ProgramEndToEndTest, TheConnectionTestTriesOnlyTheChosenPort) {
    // The printer on COM7; nothing answers on COM9.
    const auto printer = fpemu::Emulator::StartPty(7);
    int master = -1;
    int slave = -1;
    char silent[256];
    // openpty writes the slave's device name into silent.
    ASSERT_EQ(::openpty(&master, &slave, silent, nullptr, nullptr), 0);
    ::setenv("KALVORA_PORTS", (printer->PortMapping() + ",COM9=" + silent).c_str(), 1);
    TMainForm& form = Started();
    const struct {
        bool autoSearch;
        std::string port;
        QString box;
    } rows[] = {
        {false, "COM7", "Успешен тест на фискалния притера."},
        {false, "COM9", "Не успешен тест на фискалния притера."},
        {true, "COM9", "Не успешен тест на фискалния притера."},
        {true, "COM7", "Успешен тест на фискалния притера."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.port + (row.autoSearch ? " with the search saved" : ""));
        Settings().AutoSearch = row.autoSearch;
        // Set to COM7 before every row, so the check below shows the tried port was never saved.
        Settings().ComPort = "COM7";
        TModalAnswerer answerer;
        form.TestConnection(row.port, 115200);
        EXPECT_EQ(answerer.Texts, QStringList{row.box});
        EXPECT_EQ(Settings().AutoSearch, row.autoSearch);
        EXPECT_EQ(Settings().ComPort, "COM7");
        EXPECT_TRUE(Settings().UseTCP);
    }
    ::unsetenv("KALVORA_PORTS");
    ::close(slave);
    ::close(master);
}

}  // namespace
