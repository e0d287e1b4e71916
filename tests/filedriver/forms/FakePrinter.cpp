/*
 * Each call is journaled as one line in the shared vector, and results come from public fields a
 * test sets. Operations pass through Answer, which also runs the DuringOperation hook and records
 * the cashier password of the settings copy. TInsideOperation pairs that hook, blocking the driver
 * thread on a semaphore, with a 1 ms timer on the constructing thread. Once the hook is entered,
 * the timer runs Inside and then releases it.
 */
#include "FakePrinter.h"

#include <stdexcept>

// Also records the calling thread, so tests can see every thread that touched the object.
void TFakePrinter::Note(const std::string& Call) {
    FJournal.push_back(Call);
    Threads.insert(std::this_thread::get_id());
}

// PassAtEnd is read after the hook from the copy given to UseSettings. Changing global settings
// inside the hook therefore leaves it as it was.
bool TFakePrinter::Answer(const std::string& Call) {
    Note(Call);
    if (DuringOperation) {
        DuringOperation();
    }
    PassAtEnd = FSettings.CashierPass;
    return OperationsAnswer;
}

// With SerialOnPort empty, ConnectAnswers decides. Otherwise only ports named there connect. FPort
// is kept even on failure.
bool TFakePrinter::ConnectRS232(const std::string& Port, int32_t Speed) {
    Note("ConnectRS232 " + Port + "/" + std::to_string(Speed));
    FPort = Port;
    return SerialOnPort.empty() ? ConnectAnswers : SerialOnPort.count(Port) > 0;
}

bool TFakePrinter::ConnectTCP(const std::string& Address, int32_t Port) {
    Note("ConnectTCP " + Address + "/" + std::to_string(Port));
    // The refusal message is sent only when a handler was set.
    if (!ConnectAnswers && FOnMessage) {
        FOnMessage("FP ERROR.ConnectTCP " + Address + "/" + std::to_string(Port) +
                   " failed:  refused");
    }
    return ConnectAnswers;
}

bool TFakePrinter::ReadPrinterInfo(bool WithClock) {
    Note(std::string("ReadPrinterInfo ") + (WithClock ? "1" : "0"));
    // Takes the serial of the last port tried by ConnectRS232. It is unchanged after TCP or an
    // unnamed port.
    if (auto it = SerialOnPort.find(FPort); it != SerialOnPort.end()) {
        Info.Serial = it->second;
    }
    return true;
}

// Dates are not journaled. Flags print as 0 or 1, e.g. "RunManualReport 3 1 0 0-0".
bool TFakePrinter::RunManualReport(int Kind, bool Flag, TDateTime, TDateTime, bool Detailed,
                                   int32_t StartBlock, int32_t EndBlock) {
    return Answer("RunManualReport " + std::to_string(Kind) + " " + std::to_string(Flag) + " " +
                  std::to_string(Detailed) + " " + std::to_string(StartBlock) + "-" +
                  std::to_string(EndBlock));
}

bool TFakePrinter::ReadDepartment(int32_t Number, TDepartmentInf& Department) {
    Department.DepNom = Number;
    Department.DepName = "Dep" + std::to_string(Number);
    // Only number 99 goes through Answer, so reading departments 1 to 99 journals the single line
    // "ReadDepartment 1..99".
    return Number == 99 ? Answer("ReadDepartment 1..99") : true;
}

bool TFakePrinter::WriteDepartment(int32_t Number, const TDepartmentInf& Department) {
    return Answer("WriteDepartment " + std::to_string(Number) + " " + Department.DepName);
}

void TFakePrinter::DisconnectPRN() {
    Note("DisconnectPRN");
}

// The void operations journal first, then throw runtime_error when refused.
void TFakePrinter::PrintTestReceipt() {
    if (!Answer("PrintTestReceipt")) {
        throw std::runtime_error("Test reciept fail refused");
    }
}

void TFakePrinter::PrintDiagReceipt() {
    if (!Answer("PrintDiagReceipt")) {
        throw std::runtime_error("Test FP Test fail refused");
    }
}

void TFakePrinter::CopyLastReceipt() {
    if (!Answer("CopyLastReceipt")) {
        throw std::runtime_error("Copy last rec fail refused");
    }
}

void TFakePrinter::SumInOut(double Amount) {
    if (!Answer("SumInOut " + FloatToStr(Amount))) {
        throw std::runtime_error("SumInOut fail refused");
    }
}

// Each name is the text after the first tab. With no tab, npos + 1 wraps to 0 and the whole entry
// is used. The loop stops at the first false FolderHeld, and Done counts the entries taken.
bool TFakePrinter::ProcessFiles(const std::vector<std::string>& List,
                                const std::function<bool()>& FolderHeld) {
    std::string names;
    for (const std::string& entry : List) {
        if (!FolderHeld()) {
            break;
        }
        names += ' ' + entry.substr(entry.find('\t') + 1);
        ++Done;
    }
    return Answer("ProcessFiles" + names);
}

// Records the thread without adding a journal line.
bool TFakePrinter::HasUnsettledFiles() {
    Threads.insert(std::this_thread::get_id());
    return FilesWaiting;
}

// Only the first hook call flips FHeld and waits on FRelease; later calls pass straight through.
// The probe stops itself, runs Inside and then releases, so Inside always runs while the operation
// is still held.
TInsideOperation::TInsideOperation(TFakePrinter& Printer, std::function<void()> Inside)
    : FPrinter(Printer) {
    FPrinter.DuringOperation = [this] {
        if (!FHeld.exchange(true)) {
            FRelease.acquire();
        }
    };
    QObject::connect(&FProbe, &QTimer::timeout, [this, Inside = std::move(Inside)] {
        if (FHeld) {
            FProbe.stop();
            Inside();
            FRelease.release();
        }
    });
    FProbe.start(1);
}
