/*
 * Drives TFPPrinter against TFakeFprn, a fake driver object that records each call as text in
 * Calls and fails the calls named in FailWith with the given message. SetUp sets the log folder
 * and cashier password the printer passes on, and collects what the printer reports through
 * SetOnMessage in log_. The tests check the exact calls made, that failures either return false
 * with a logged message or raise EAbort with an operation prefix, and that a printer with no
 * driver object reports this on every operation.
 */
#include "FPAxUnit.h"

#include <gtest/gtest.h>

#include "ConstUnit_Program.h"
#include "FakeFprn.h"
#include "FolderHeld.h"

namespace {

using Strings = std::vector<std::string>;

class PrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        Settings().AxLogDir = "/var/log/ax/";
        Settings().CashierPass = "77";
        // fake_ stays as a plain pointer so the tests can read and set its fields while printer_
        // uses the same object.
        fake_ = new TFakeFprn();
        printer_ = std::make_unique<TFPPrinter>(platform::ComPtr<ITavrinoFprnRO>::Attach(fake_),
                                                Settings());
        printer_->SetOnMessage([this](const std::string& m) { log_.push_back(m); });
    }
    void TearDown() override { ResetSettings(); }

    // Returns the EAbort message, or an empty string when nothing was raised; other exceptions
    // pass through.
    std::string Raised(const std::function<void()>& Operation) {
        try {
            Operation();
        } catch (const EAbort& e) {
            return e.what();
        }
        return "";
    }

    TFakeFprn* fake_ = nullptr;
    std::unique_ptr<TFPPrinter> printer_;
    Strings log_;
};

TEST_F(PrinterTest, ConnectTakesThePortNumberFromTheName) {
    // The rows show the number read after the port name's first three characters and cut to two
    // digits, COM123 giving 12, and 1 used when none follows; the baudrate and the log folder from
    // the settings pass through unchanged.
    const std::pair<std::string, std::string> rows[] = {
        {"COM3", "InitRS232(3,9600,'','/var/log/ax/')"},
        {"COM10", "InitRS232(10,9600,'','/var/log/ax/')"},
        {"COM123", "InitRS232(12,9600,'','/var/log/ax/')"},
        {"LPT", "InitRS232(1,9600,'','/var/log/ax/')"},
    };
    for (const auto& [port, call] : rows) {
        fake_->Calls.clear();
        EXPECT_TRUE(printer_->ConnectRS232(port, 9600));
        EXPECT_EQ(fake_->Calls, Strings{call});
    }
    EXPECT_TRUE(printer_->ConnectTCP("10.0.0.1", 4999));
    EXPECT_EQ(fake_->Calls.back(), "InitTCP('10.0.0.1',4999,'','/var/log/ax/')");

    fake_->FailWith = {{"InitRS232", "No answer"}, {"InitTCP", "Refused"}};
    EXPECT_FALSE(printer_->ConnectRS232("COM3", 9600));
    EXPECT_FALSE(printer_->ConnectTCP("10.0.0.1", 4999));
    // Failures return false and log the driver's message after a fixed prefix.
    EXPECT_EQ(log_, (Strings{"FP ERROR.Connect on COM3/9600 failed:  No answer",
                             "FP ERROR.ConnectTCP 10.0.0.1/4999 failed:  Refused"}));
}

TEST_F(PrinterTest, ReadPrinterInfo) {
    printer_->PrnInfo().LastRecieptNo = 4;
    // With false, LastRecieptNo and PrinterClock are not read, so they keep 4 and 0; true reads
    // them from the fake.
    ASSERT_TRUE(printer_->ReadPrinterInfo(false));
    const TPrnInfo& info = printer_->PrnInfo();
    EXPECT_EQ(info.Model + "|" + info.Serial + "|" + info.FiscalNo + "|" + info.LastInvoiceNo,
              "FP-700|DT123456|02123456|0");
    EXPECT_EQ(info.LineLength, 42);
    EXPECT_EQ(info.LastRecieptNo, 4);
    EXPECT_EQ(info.PrinterClock, 0);
    EXPECT_EQ(info.DriverInfo, "Lib. version: 2.6. Maker, example.org");
    ASSERT_TRUE(printer_->ReadPrinterInfo(true));
    EXPECT_EQ(info.LastRecieptNo, 17);
    EXPECT_EQ(info.PrinterClock, 45000.5);

    printer_->PrnInfo() = TPrnInfo{};
    fake_->FailWith = {{"FPSerial", "Lost"}};
    // A failure part way keeps the fields read before it and returns false.
    EXPECT_FALSE(printer_->ReadPrinterInfo(true));
    EXPECT_EQ(log_, Strings{"FP ERROR.Get printer info failed:  Lost"});
    EXPECT_EQ(info.Model, "FP-700");  // read before the failure
    EXPECT_EQ(info.FiscalNo, "");
}

TEST_F(PrinterTest, ManualReports) {
    const TDateTime start = 45292, end = 45322;  // 01.01.24, 31.01.24
    const std::pair<int, std::string> rows[] = {
        {0, "RunXReport()"},
        {1, "RunZReport()"},
        {2, "RunFMDateReport(01.01.24,31.01.24,0)"},
        {3, "RunDepartReport(1)"},
        {4, "RunPluReport()"},
        {5, "RunOtherReport(2)"},
        {6, "RunFMBlockReport(3,9,1)"},
    };
    for (const auto& [kind, call] : rows) {
        fake_->Calls.clear();
        // Kinds 0 to 6 each map to one report call, and dates are written as dd.mm.yy.
        EXPECT_TRUE(printer_->RunManualReport(kind, true, start, end, false, 3, 9));
        EXPECT_EQ(fake_->Calls, Strings{call});
    }
    fake_->Calls.clear();
    // An unknown kind makes no call and still returns true.
    EXPECT_TRUE(printer_->RunManualReport(7, true, start, end, true, 1, 1));
    EXPECT_EQ(fake_->Calls, Strings{});
    fake_->FailWith = {{"RunZReport", "Paper"}};
    EXPECT_FALSE(printer_->RunManualReport(1, false, start, end, false, 1, 1));
    EXPECT_EQ(log_, Strings{"FP ERROR.Manal report failed:  Paper"});
}

TEST_F(PrinterTest, Departments) {
    TDepartmentInf department;
    department.Edited = true;
    ASSERT_TRUE(printer_->ReadDepartment(7, department));
    // Reading fills the requested number, the tax group and exit code from the fake, and clears
    // Edited.
    EXPECT_EQ(department.DepNom, 7);
    EXPECT_EQ(department.TaxGroup, 3);
    EXPECT_EQ(department.ExitCode, "1");
    EXPECT_FALSE(department.Edited);

    department.DepNom = 9;
    department.DepName = "Bread";
    department.Description = "Daily";
    EXPECT_TRUE(printer_->WriteDepartment(7, department));
    // The write uses the number argument 7, not DepNom 9, and the tax group read before.
    EXPECT_EQ(fake_->Calls.back(), "SetDepartData(7,'Bread',3,'Daily')");

    fake_->FailWith = {{"GetDepartData", "No dep"}, {"SetDepartData", "Refused"}};
    EXPECT_FALSE(printer_->ReadDepartment(7, department));
    EXPECT_FALSE(printer_->WriteDepartment(7, department));
    // A read failure is logged with a prefix, a write failure with the bare message.
    EXPECT_EQ(log_, (Strings{"Read department fail: No dep", "Refused"}));

    // A getter that fails after it handed out its text: the text is freed all the same (the
    // sanitizer build reports a leak otherwise).
    fake_->FailWith.clear();
    for (const char* broken : {"DepName", "Description"}) {
        SCOPED_TRACE(broken);
        fake_->Broken = {broken};
        EXPECT_FALSE(printer_->ReadDepartment(7, department));
    }
}

TEST_F(PrinterTest, ServiceOperationsRaiseWithTheirPrefix) {
    printer_->PrintTestReceipt();
    printer_->PrintDiagReceipt();
    printer_->CopyLastReceipt();
    printer_->SumInOut(-20.5);
    printer_->DisconnectPRN();
    // The test receipt opens with the cashier password from the settings, adds one line and
    // closes.
    EXPECT_EQ(fake_->Calls,
              (Strings{"StartBon(1,1,'Test casier','77','0','','','','','','')",
                       "AddLine('Empty','',1)", "EndBon()", "PrintDiagReciept()",
                       "CopyLastReciept()", "InOutAmnt(-20.5,1)", "CloseConnection()"}));

    fake_->FailWith = {{"AddLine", "E1"},
                       {"PrintDiagReciept", "E2"},
                       {"CopyLastReciept", "E3"},
                       {"InOutAmnt", "E4"},
                       {"CloseConnection", "E5"}};
    // Each service call raises EAbort with its own prefix and the driver's message; the test
    // receipt fails at its AddLine call.
    EXPECT_EQ(Raised([&] { printer_->PrintTestReceipt(); }), "Test reciept fail E1");
    EXPECT_EQ(Raised([&] { printer_->PrintDiagReceipt(); }), "Test FP Test fail E2");
    EXPECT_EQ(Raised([&] { printer_->CopyLastReceipt(); }), "Copy last rec fail E3");
    EXPECT_EQ(Raised([&] { printer_->SumInOut(1); }), "SumInOut fail E4");
    // Disconnecting does not raise; its failure is logged as the prefix joined straight to the
    // message.
    EXPECT_EQ(Raised([&] { printer_->DisconnectPRN(); }), "");
    EXPECT_EQ(log_, Strings{"DisconnectPRNE5"});
}

TEST_F(PrinterTest, WithoutADriverObjectEveryOperationReportsIt) {
    // A default-constructed ComPtr holds no driver object.
    TFPPrinter printer{platform::ComPtr<ITavrinoFprnRO>(), Settings()};
    printer.SetOnMessage([this](const std::string& m) { log_.push_back(m); });
    EXPECT_FALSE(printer.ConnectRS232("COM1", 9600));
    EXPECT_FALSE(printer.RunManualReport(9, false, 0, 0, false, 0, 0));
    // ProcessFiles also returns false and logs the fixed message instead of raising.
    EXPECT_FALSE(printer.ProcessFiles({"1\tx.bon"}, FolderHeld));
    EXPECT_EQ(Raised([&] { printer.CopyLastReceipt(); }),
              "Copy last rec fail Printer not initialized.");
    EXPECT_EQ(log_, (Strings{"FP ERROR.Connect on COM1/9600 failed:  Printer not initialized.",
                             "FP ERROR.Manal report failed:  Printer not initialized.",
                             "Process files fail: Printer not initialized."}));
}

}  // namespace
