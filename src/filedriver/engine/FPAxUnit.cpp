/*
 * Wraps a driver object reached through COM behind TFPPrinter. The first constructor creates the
 * driver in-process and the second takes one already made; both log the driver's version and
 * vendor. Each operation hands its driver call to FCalls.Run as a lambda that fills a result slot
 * and returns an HRESULT. Exceptions raised on the way are caught: the methods that return bool
 * log them and return false, DisconnectPRN only logs, and the print methods pass their work and a
 * context text to WithContext.
 */
#include "FPAxUnit.h"

#include "ComClient.h"
#include "ConstUnit_Program.h"
#include "FPAxUnit_Parser.h"
#include "FPAxUnit_Wide.h"

using platform::BSTR;
using platform::HRESULT;

// A failed creation throws EAbort carrying the HRESULT's text, and the constructor that takes only
// Settings lets it escape, so that constructor never yields a printer without a driver object.
platform::ComPtr<ITavrinoFprnRO> CreateDriverObject() {
    platform::ComPtr<ITavrinoFprnRO> driver;
    const HRESULT result =
        platform::CoCreateInstance(CLASS_TavrinoFprnRO, nullptr, platform::CLSCTX_INPROC_SERVER,
                                   IID_ITavrinoFprnRO, driver.ReceiveVoid());
    if (platform::FAILED(result)) {
        throw EAbort("Cannot create the driver object. " + FailureText(result));
    }
    return driver;
}

// Delegates to the other constructor, so both paths log the version in the same way.
TFPPrinter::TFPPrinter(const TSettings& Settings) : TFPPrinter(CreateDriverObject(), Settings) {}

TFPPrinter::TFPPrinter(platform::ComPtr<ITavrinoFprnRO> Driver, const TSettings& Settings)
    : FCalls(std::move(Driver), Settings) {
    // Version and vendor are read only when FCalls reports a driver, so a null driver passed in
    // logs nothing here.
    if (FCalls.HasDriver()) {
        const std::string version = FCalls.ReadText(&ITavrinoFprnRO::Get_DriverVersion);
        const std::string vendor = FCalls.ReadText(&ITavrinoFprnRO::Get_DriverVendor);
        FCalls.DoMessage("AX version: " + version);
        FCalls.DoMessage("AX Vendor: " + vendor);
    }
}

TFPPrinter::~TFPPrinter() = default;

// The line logged is "FP ERROR." + Context + " " + what(); callers' contexts end in ": ", so "Get
// printer info failed: " yields two spaces before the message.
void TFPPrinter::DoError(const std::string& Context, const std::exception& E) {
    FCalls.DoMessage("FP ERROR." + Context + " " + E.what());
}

bool TFPPrinter::ConnectRS232(const std::string& Port, int32_t Speed) {
    try {
        // "COM12" is port 12; only the fourth and fifth characters count.
        const int32_t comPort = StrToIntDef(Port.size() > 3 ? Port.substr(3, 2) : "", 1);
        // The configured AxLogDir goes in as the driver's log folder; after LoadSettings it is
        // either empty or ends in "/".
        FCalls.Run([&](int32_t* res) {
            return FCalls.Driver()->InitRS232(comPort, Speed, TWideText(""),
                                              TWideText(FCalls.Config().AxLogDir), res);
        });
        // True only when Run returned without throwing.
        return true;
    } catch (const std::exception& e) {
        DoError("Connect on " + Port + "/" + std::to_string(Speed) + " failed: ", e);
        return false;
    }
}

bool TFPPrinter::ConnectTCP(const std::string& Address, int32_t Port) {
    try {
        FCalls.Run([&](int32_t* res) {
            return FCalls.Driver()->InitTCP(TWideText(Address), Port, TWideText(""),
                                            TWideText(FCalls.Config().AxLogDir), res);
        });
        return true;
    } catch (const std::exception& e) {
        DoError("ConnectTCP " + Address + "/" + std::to_string(Port) + " failed: ", e);
        return false;
    }
}

bool TFPPrinter::ReadPrinterInfo(bool WithClock) {
    try {
        // Fields are filled one after another, so an exception partway leaves the earlier fields
        // already set in PrnInfo while the method returns false.
        FCalls.PrnInfo().Model = FCalls.ReadText(&ITavrinoFprnRO::Get_FPModel);
        FCalls.CheckLastError();
        FCalls.PrnInfo().Serial = FCalls.ReadText(&ITavrinoFprnRO::Get_FPSerial);
        FCalls.CheckLastError();
        int32_t lineLength = 0;
        FCalls.CheckHResult(FCalls.Driver()->Get_FPLineLength(&lineLength));
        FCalls.PrnInfo().LineLength = lineLength;
        FCalls.CheckLastError();
        FCalls.PrnInfo().FiscalNo = FCalls.ReadText(&ITavrinoFprnRO::Get_FPFiscalNo);
        FCalls.CheckLastError();
        FCalls.PrnInfo().LastInvoiceNo = FCalls.ReadText(&ITavrinoFprnRO::Get_LastInvoiceNo);
        // The printer clock and the last receipt number are read only when WithClock asks for
        // them.
        if (WithClock) {
            platform::DATE clock = 0;
            FCalls.CheckHResult(FCalls.Driver()->Get_FPDateTime(&clock));
            FCalls.PrnInfo().PrinterClock = clock;
            int32_t number = 0;
            FCalls.CheckHResult(FCalls.Driver()->Get_LastRecieptNo(&number));
            FCalls.PrnInfo().LastRecieptNo = number;
        }
        const std::string version = FCalls.ReadText(&ITavrinoFprnRO::Get_DriverVersion);
        // DriverInfo becomes "<version>. <vendor>".
        FCalls.PrnInfo().DriverInfo =
            version + ". " + FCalls.ReadText(&ITavrinoFprnRO::Get_DriverVendor);
        return true;
    } catch (const std::exception& e) {
        DoError("Get printer info failed: ", e);
        return false;
    }
}

bool TFPPrinter::RunManualReport(int32_t Kind, bool Flag, TDateTime StartDate, TDateTime EndDate,
                                 bool Detailed, int32_t StartBlock, int32_t EndBlock) {
    try {
        // Checked before the switch, so any Kind fails when the driver is not initialised; an
        // unknown Kind otherwise does nothing and returns true.
        FCalls.CheckInitialized();
        ITavrinoFprnRO* driver = FCalls.Driver();
        switch (Kind) {
            case ReportKind::X:
                FCalls.Run([&](int32_t* res) { return driver->RunXReport(res); });
                break;
            case ReportKind::Z:
                FCalls.Run([&](int32_t* res) { return driver->RunZReport(res); });
                break;
            case ReportKind::FMDate:
                FCalls.Run([&](int32_t* res) {
                    // Detailed goes to the driver as 1 or 0, as Flag does for the department and
                    // block reports.
                    return driver->RunFMDateReport(StartDate, EndDate, Detailed ? 1 : 0, res);
                });
                break;
            case ReportKind::Depart:
                FCalls.Run(
                    [&](int32_t* res) { return driver->RunDepartReport(Flag ? 1 : 0, res); });
                break;
            case ReportKind::Plu:
                FCalls.Run([&](int32_t* res) { return driver->RunPluReport(res); });
                break;
            case ReportKind::Other:
                FCalls.Run([&](int32_t* res) { return driver->RunOtherReport(2, res); });
                break;
            case ReportKind::FMBlock:
                FCalls.Run([&](int32_t* res) {
                    return driver->RunFMBlockReport(StartBlock, EndBlock, Flag ? 1 : 0, res);
                });
                break;
            default:
                break;
        }
        return true;
    } catch (const std::exception& e) {
        DoError("Manal report failed: ", e);
        return false;
    }
}

bool TFPPrinter::ReadDepartment(int32_t Number, TDepartmentInf& Department) {
    try {
        platform::ComPtr<IDepatmentData> data;
        FCalls.CheckHResult(FCalls.Driver()->GetDepartData(Number, data.Receive()));
        FCalls.CheckLastError();
        // A successful call that returns no object leaves Department untouched and still returns
        // true.
        if (data) {
            int32_t value = 0;
            FCalls.CheckHResult(data->Get_DepNom(&value));
            Department.DepNom = value;
            TWideText text;
            FCalls.CheckHResult(data->Get_DepName(text.Receive()));
            Department.DepName = text.Ansi();
            FCalls.CheckHResult(data->Get_Description(text.Receive()));
            Department.Description = text.Ansi();
            FCalls.CheckHResult(data->Get_TaxGroup(&value));
            Department.TaxGroup = value;
            FCalls.CheckHResult(data->Get_DepExists(&value));
            // ExitCode holds DepExists as decimal text, 1 becoming "1", and Edited is cleared so
            // the record counts as freshly read.
            Department.ExitCode = std::to_string(value);
            Department.Edited = false;
        }
        return true;
    } catch (const std::exception& e) {
        // Logged without DoError's "FP ERROR." prefix.
        FCalls.DoMessage("Read department fail: " + std::string(e.what()));
        return false;
    }
}

bool TFPPrinter::WriteDepartment(int32_t Number, const TDepartmentInf& Department) {
    try {
        FCalls.Run([&](int32_t* res) {
            return FCalls.Driver()->SetDepartData(Number, TWideText(Department.DepName),
                                                  Department.TaxGroup,
                                                  TWideText(Department.Description), res);
        });
        return true;
    } catch (const std::exception& e) {
        FCalls.DoMessage(e.what());
        return false;
    }
}

void TFPPrinter::DisconnectPRN() {
    try {
        // The method has no result; a failure is only logged.
        FCalls.Run([&](int32_t* res) { return FCalls.Driver()->CloseConnection(res); });
    } catch (const std::exception& e) {
        FCalls.DoMessage("DisconnectPRN" + std::string(e.what()));
    }
}

void TFPPrinter::PrintTestReceipt() {
    // Three steps in order: open a receipt with the configured cashier password, add one line,
    // close it. An exception from any step stops the steps after it.
    WithContext("Test reciept fail ", [&] {
        ITavrinoFprnRO* driver = FCalls.Driver();
        const TWideText empty("");
        FCalls.Run([&](int32_t* res) {
            return driver->StartBon(1, 1, TWideText("Test casier"),
                                    TWideText(FCalls.Config().CashierPass), TWideText("0"), empty,
                                    empty, empty, empty, empty, empty, res);
        });
        FCalls.Run(
            [&](int32_t* res) { return driver->AddLine(TWideText("Empty"), empty, 1, res); });
        FCalls.Run([&](int32_t* res) { return driver->EndBon(res); });
    });
}

void TFPPrinter::PrintDiagReceipt() {
    WithContext("Test FP Test fail ", [&] {
        FCalls.Run([&](int32_t* res) { return FCalls.Driver()->PrintDiagReciept(res); });
    });
}

void TFPPrinter::CopyLastReceipt() {
    WithContext("Copy last rec fail ", [&] {
        FCalls.Run([&](int32_t* res) { return FCalls.Driver()->CopyLastReciept(res); });
    });
}

// Amount goes to the driver as the double it is given; nothing here rounds it.
void TFPPrinter::SumInOut(double Amount) {
    WithContext("SumInOut fail ", [&] {
        FCalls.Run([&](int32_t* res) { return FCalls.Driver()->InOutAmnt(Amount, 1, res); });
    });
}
