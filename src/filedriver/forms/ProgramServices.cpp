/*
 * Fills a TMainFormServices with the functions the main form uses for the driver version, the
 * printer object, the port list and its dialogs. Each entry forwards to one routine.
 */
#include "ProgramServices.h"

#include "AboutDialog.h"
#include "EnumPorts.h"
#include "ErrorInfo.h"
#include "FPAxUnit.h"
#include "FPAxUnit_Wide.h"
#include "PayTypesRelation.h"
#include "uDepartments.h"

std::string ReadDriverVersion() {
    const platform::ComPtr<ITavrinoFprnRO> driver = CreateDriverObject();
    platform::BSTR version = nullptr;
    // A failed result becomes an EAbort carrying the error description; on success TakeText
    // converts the string and frees it.
    if (platform::FAILED(driver->Get_DriverVersion(&version))) {
        throw EAbort("DriverVersion: " + platform::TakeErrorDescription());
    }
    return TakeText(version);
}

TMainFormServices ProgramServices() {
    TMainFormServices services;
    services.DriverVersion = ReadDriverVersion;
    services.CreatePrinter = [](const TSettings& Copy) {
        // Each printer is built from the settings copy it is handed.
        return std::make_unique<TFPPrinter>(Copy);
    };
    services.EnumSerialPorts = [] { return EnumSerialPorts(); };
    services.EditSettings = [](TMainForm& Main) {
        return EditSettings(Main, &Main, Main.LngFileName());
    };
    services.ShowDepartments = [](TDepartmentTable& Table) { return ShowDepartments(Table); };
    services.ShowPayTypeRelations = [] { return ShowPayTypeRelations(); };
    services.SelectReportPeriod = [](TReportPeriod& Period) { return SelectReportPeriod(Period); };
    services.ShowAboutDialog = [](QWidget* Parent) { ShowAboutDialog(Parent); };
    return services;
}
