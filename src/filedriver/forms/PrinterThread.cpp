/*
 * Runs printer driver work on one background thread while the window's thread keeps handling
 * events. TDriverThread keeps a locked queue of jobs that its thread runs one at a time, in order.
 * Run waits by pumping events until a queued end marker arrives, while RunAndWait blocks on a
 * promise. TThreadPrinter owns a printer object that is made, used and released on that thread.
 * Every call goes through Call and the private Run, which hand over the current settings, run the
 * work, then copy printer info and done count back for reading on the caller's thread. Messages
 * the printer reports are posted back to a QObject on the caller's thread.
 */
#include "PrinterThread.h"

#include <QCoreApplication>
#include <exception>
#include <future>

// The thread starts at once in Loop, which sleeps until a job is posted or quit is set.
TDriverThread::TDriverThread() : FThread([this] { Loop(); }) {}

TDriverThread::~TDriverThread() {
    {
        const std::lock_guard<std::mutex> lock(FLock);
        // FQuit is set under the lock so that Loop cannot test its wait condition, miss the change
        // and then sleep for good.
        FQuit = true;
    }
    FWake.notify_all();
    // Loop returns only once the queue is empty, so jobs posted before destruction still run
    // before the join returns.
    FThread.join();
}

void TDriverThread::Post(std::function<void()> Job) {
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FJobs.push_back(std::move(Job));
    }
    FWake.notify_all();
}

void TDriverThread::Loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(FLock);
            // The predicate covers spurious wakeups and a notify that came before the wait began.
            FWake.wait(lock, [this] { return FQuit || !FJobs.empty(); });
            // A quit with jobs still queued keeps draining them; the loop ends only when FQuit is
            // set and the queue is empty.
            if (FJobs.empty()) {
                return;
            }
            job = std::move(FJobs.front());
            FJobs.pop_front();
        }
        // The job runs outside the lock, so Post from other threads is not held up while it works.
        job();
    }
}

void TDriverThread::Run(const std::function<void()>& Job) {
    bool done = false;
    std::exception_ptr error;
    QObject here;  // the end of the job is posted to it, behind every message the job posted
    // Capturing locals by reference holds because Run does not return until done is set, and that
    // happens only after the job has finished with error.
    Post([&] {
        try {
            Job();
        } catch (...) {
            error = std::current_exception();
        }
        // done is written by the queued lambda on the caller's thread only, so the wait loop reads
        // it without a lock.
        QMetaObject::invokeMethod(
            &here, [&done] { done = true; }, Qt::QueuedConnection);
    });
    // Not an event loop of its own: one that quits with the application would return early.
    ++FRunning;
    // FRunning is a count, not a flag, because events handled while waiting may start another Run.
    while (!done) {
        // WaitForMoreEvents sleeps until an event comes, so the loop does not spin; the posted
        // marker is such an event.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    --FRunning;
    if (error) {
        std::rethrow_exception(error);
    }
}

void TDriverThread::RunAndWait(const std::function<void()>& Job) {
    std::promise<void> ended;
    Post([&] {
        try {
            Job();
            ended.set_value();
        } catch (...) {
            ended.set_exception(std::current_exception());
        }
    });
    // get blocks without handling events and rethrows what set_exception stored.
    ended.get_future().get();
}

TThreadPrinter::TThreadPrinter(TDriverThread& Thread, const TFactory& Factory) : FThread(Thread) {
    // The settings copy is taken on the caller's thread and stays alive on this stack until the
    // job ends.
    const TSettings settings = Settings();
    Run([this, &Factory, &settings] {
        FPrinter = Factory(settings);
        // The callback runs on the driver thread. It posts a copy of Text to FMessages so that
        // FOnMessage runs on the caller's thread, and it is checked when the message arrives, so a
        // handler set later still receives messages.
        FPrinter->SetOnMessage([this](const std::string& Text) {
            QMetaObject::invokeMethod(
                &FMessages,
                [this, Text] {
                    if (FOnMessage) {
                        FOnMessage(Text);
                    }
                },
                Qt::QueuedConnection);
        });
    });
}

TThreadPrinter::~TThreadPrinter() {
    // RunAndWait handles no events while the printer is released on the thread where it was made.
    FThread.RunAndWait([this] { FPrinter.reset(); });
}

void TThreadPrinter::Run(const std::function<void()>& Work) {
    // Taken here, on the window's thread, which alone writes them.
    const TSettings settings = Settings();
    TPrnInfo info;
    int32_t done = 0;
    std::exception_ptr error;
    FThread.Run([&] {
        try {
            // FPrinter is still null during the constructor's Run, so settings are skipped then.
            if (FPrinter) {
                FPrinter->UseSettings(settings);
            }
            Work();
        } catch (...) {
            error = std::current_exception();
        }
        // Info and count are read even after Work threw, so PrnInfo and DoneCount describe the
        // failed call too.
        if (FPrinter) {
            info = FPrinter->PrnInfo();
            done = FPrinter->DoneCount();
        }
    });
    // These are written on the caller's thread after the job ended, so that thread never sees them
    // half-written.
    FPrnInfo = std::move(info);
    FDoneCount = done;
    if (error) {
        std::rethrow_exception(error);
    }
}

bool TThreadPrinter::ConnectRS232(const std::string& Port, int32_t Speed) {
    // Call hands back the printer's bool; capturing by reference holds because Call waits for the
    // job.
    return Call([&] { return FPrinter->ConnectRS232(Port, Speed); });
}

bool TThreadPrinter::ConnectTCP(const std::string& Address, int32_t Port) {
    return Call([&] { return FPrinter->ConnectTCP(Address, Port); });
}

bool TThreadPrinter::ReadPrinterInfo(bool WithClock) {
    return Call([&] { return FPrinter->ReadPrinterInfo(WithClock); });
}

bool TThreadPrinter::RunManualReport(int Kind, bool Flag, TDateTime StartDate, TDateTime EndDate,
                                     bool Detailed, int32_t StartBlock, int32_t EndBlock) {
    return Call([&] {
        return FPrinter->RunManualReport(Kind, Flag, StartDate, EndDate, Detailed, StartBlock,
                                         EndBlock);
    });
}

bool TThreadPrinter::ReadDepartment(int32_t Number, TDepartmentInf& Department) {
    return Call([&] { return FPrinter->ReadDepartment(Number, Department); });
}

bool TThreadPrinter::WriteDepartment(int32_t Number, const TDepartmentInf& Department) {
    return Call([&] { return FPrinter->WriteDepartment(Number, Department); });
}

void TThreadPrinter::DisconnectPRN() {
    // For a void call, Call only runs the work and rethrows what it raised.
    Call([&] { FPrinter->DisconnectPRN(); });
}

void TThreadPrinter::PrintTestReceipt() {
    Call([&] { FPrinter->PrintTestReceipt(); });
}

void TThreadPrinter::PrintDiagReceipt() {
    Call([&] { FPrinter->PrintDiagReceipt(); });
}

void TThreadPrinter::CopyLastReceipt() {
    Call([&] { FPrinter->CopyLastReceipt(); });
}

void TThreadPrinter::SumInOut(double Amount) {
    Call([&] { FPrinter->SumInOut(Amount); });
}

bool TThreadPrinter::ProcessFiles(const std::vector<std::string>& List,
                                  const std::function<bool()>& FolderHeld) {
    return Call([&] { return FPrinter->ProcessFiles(List, FolderHeld); });
}

void TThreadPrinter::NoteFlush(const std::string& Warning) {
    Call([&] { FPrinter->NoteFlush(Warning); });
}

void TThreadPrinter::WritePendingAnswers() {
    Call([&] { FPrinter->WritePendingAnswers(); });
}

void TThreadPrinter::RemoveAnsweredWorkFiles() {
    Call([&] { FPrinter->RemoveAnsweredWorkFiles(); });
}

bool TThreadPrinter::BatchDue(bool NewFiles) {
    return Call([&] { return FPrinter->BatchDue(NewFiles); });
}

bool TThreadPrinter::HasUnsettledFiles() {
    return Call([&] { return FPrinter->HasUnsettledFiles(); });
}
