// The main window's menu actions, tray, task display and notifications.
#include <QApplication>
#include <QInputDialog>
#include <cmath>
#include <optional>

#include "ConstUnit_Program.h"
#include "FormText.h"
#include "MainUnit.h"
#include "Shell.h"
#include "StrResUnit.h"

// Marks a menu action as running for its whole length and keeps the file timer off meanwhile.
class TMainForm::TActionGuard {
public:
    // Members are built before the body runs, so FRunning has already set FActionRunning when the
    // timer stops. On destruction the body runs first: the timer starts again while the flag is
    // still set, and only then does FRunning clear it and schedule an exit asked for meanwhile.
    TActionGuard(TMainForm& Form, bool StopTimer)
        : FForm(Form), FRunning(Form, Form.FActionRunning), FStopTimer(StopTimer) {
        if (FStopTimer) {
            FForm.FileReadTimer->stop();
        }
    }
    ~TActionGuard() {
        if (FStopTimer) {
            FForm.FileReadTimer->start();
        }
    }
    TActionGuard(const TActionGuard&) = delete;
    TActionGuard& operator=(const TActionGuard&) = delete;

private:
    TMainForm& FForm;
    TWorkScope FRunning;
    const bool FStopTimer;
};

namespace {

QString Msg(const std::string& Text) {
    return FromAnsi(Text);
}

}  // namespace

bool TMainForm::WorkUnderWay() const {
    // A driver call can be waited for outside a tick or an action: the settings dialog's
    // search at start-up.
    return FBusy || FActionRunning || FDriverThread.Running();
}

// During the success box of an action with FilesBehindBox, FActionRunning and FFilesBehindBox are
// both true. Ticks then run, while CheckNotBusy, which uses WorkUnderWay, still refuses every
// other action.
bool TMainForm::TicksHeld() const {
    return FBusy || (FActionRunning && !FFilesBehindBox) || FDriverThread.Running();
}

// WarningBox returns at once, so the caller leaves while the box stays up.
bool TMainForm::CheckNotBusy() {
    if (WorkUnderWay()) {
        WarningBox(Msg(LngMessages().S_ActiveTask));
        return false;
    }
    return true;
}

// The task display starts before the connection attempt, so the bar and wait cursor cover it. On
// failure the display is ended here, and the caller shows the box.
bool TMainForm::StartConnected(const QString& Caption) {
    StartTask(Caption);
    if (ConnectPrinter(false)) {
        return true;
    }
    EndTask();
    return false;
}

void TMainForm::NoConnectionBox() {
    const TLngMessages& m = LngMessages();
    ErrorBox(Msg(m.S_ErrorOccurred) + "\n" + Msg(m.S_CheckPrinter));
}

// Only exceptions derived from std::exception become False; anything else leaves through the
// caller.
bool TMainForm::Attempt(const std::function<bool()>& Operation) {
    try {
        return Operation();
    } catch (const std::exception& e) {
        // The Boolean operations log their own failures; these are the raising ones.
        Log(e.what(), true);
        return false;
    }
}

void TMainForm::RunDeviceAction(const TDeviceAction& Action) {
    const TLngMessages& m = LngMessages();
    // A tick that tries the printer for the waiting file would otherwise hide why the action
    // is refused.
    if (Action.Prints && FBusy && FFileWaits) {
        WarningBox(Msg(m.S_UnsettledFile));
        return;
    }
    if (!CheckNotBusy()) {
        return;
    }
    // Unless files may print behind the success box, the guard stops the file timer for the whole
    // action, its boxes included.
    TActionGuard guard(*this, !Action.FilesBehindBox);
    // Ticks are held from here on, so no file can become unsettled before the action ends.
    if (Action.Prints && FPrinter) {
        FFileWaits = FPrinter->HasUnsettledFiles();
        if (FFileWaits) {
            WarningBox(Msg(m.S_UnsettledFile));
            return;
        }
    }
    // Prepare runs after the guard and the unsettled check but before any task display. A dialog
    // it opens therefore never shows the bar, and returning False ends the action without a box.
    if (Action.Prepare && !Action.Prepare()) {
        return;
    }
    // DoSumInOut (no success box) and spbTestPrn (files behind the box) disconnect right after a
    // successful operation. mnDayReportReset sets DisconnectBeforeBox. mnPRNInfo has none of the
    // three flags, so its box is shown while still connected and it disconnects after.
    const bool disconnectFirst =
        Action.DisconnectBeforeBox || Action.FilesBehindBox || !Action.SuccessBox;
    const bool connected = StartConnected(Action.Caption);
    bool done = false;
    if (connected) {
        done = Attempt(Action.Operation);
        EndTask();
        // After a failed operation, this function makes no disconnect.
        if (done && disconnectFirst) {
            DisconnectPrinter();
        }
    }
    if (!connected) {
        NoConnectionBox();
    } else if (!done) {
        ErrorBox(Msg(m.S_ErrorOccurred));
    } else if (Action.SuccessBox) {
        const QString text = Action.SuccessText ? Action.SuccessText() : Msg(m.S_FinishedOK);
        // FFilesBehindBox is set only while the box is open. Its scope's end clears it and
        // schedules a pending exit, so ticks are held again before the disconnect that follows.
        std::optional<TWorkScope> filesGoOn;
        if (Action.FilesBehindBox) {
            filesGoOn.emplace(*this, FFilesBehindBox);
        }
        InfoBox(text);
        if (!disconnectFirst) {
            DisconnectPrinter();
        }
    }
    // A second EndTask changes nothing: the bar and cursor are already released and the caption is
    // already "-".
    EndTask();
}

// Prints is false, so the info is read even while a receipt file waits to be settled. SuccessText
// runs only after ReadPrinterInfo succeeded, so it shows the model, serial and clock just read.
void TMainForm::mnPRNInfoClick() {
    RunDeviceAction({.Caption = mnPRNInfo->text(),
                     .Operation = [this] { return FPrinter->ReadPrinterInfo(true); },
                     .SuccessText =
                         [this] {
                             const TPrnInfo& info = FPrinter->PrnInfo();
                             return Msg(LngMessages().S_PRNInfo) + "\n" +
                                    Msg(info.Model + "/" + info.Serial) + "\n" +
                                    Msg(FormatDateTime("dd.mm.yyyy hh:nn", info.PrinterClock));
                         },
                     .Prints = false});
}

// Dates and blocks are 0 and Detailed is false; only Kind and Flag vary.
std::function<bool()> TMainForm::Report(int Kind, bool Flag) {
    return [this, Kind, Flag] { return FPrinter->RunManualReport(Kind, Flag, 0, 0, false, 0, 0); };
}

// The printer is disconnected before the success box rather than after the user closes it.
void TMainForm::mnDayReportResetClick() {
    RunDeviceAction({.Caption = mnDayReportReset->text(),
                     .Operation = Report(ReportKind::Z, false),
                     .DisconnectBeforeBox = true});
}

void TMainForm::mnDayReportNoResetClick() {
    RunDeviceAction(
        {.Caption = mnDayReportNoReset->text(), .Operation = Report(ReportKind::X, false)});
}

void TMainForm::mnDepartRptClick() {
    RunDeviceAction(
        {.Caption = mnDepartRpt->text(), .Operation = Report(ReportKind::Depart, false)});
}

void TMainForm::mnDepartRptResetClick() {
    RunDeviceAction(
        {.Caption = mnDepartRptReset->text(), .Operation = Report(ReportKind::Depart, true)});
}

// Period lives on this stack for the whole of RunDeviceAction, which runs Prepare, filling it from
// the dialog, before Operation reads it. By blocks, Detailed is passed as the Flag. By dates, it
// is passed as the Detailed argument.
void TMainForm::mnFiskMemoryClick() {
    TReportPeriod period;
    RunDeviceAction(
        {.Caption = mnFiskMemory->text(),
         .Operation =
             [this, &period] {
                 return period.ByBlocks
                            ? FPrinter->RunManualReport(ReportKind::FMBlock, period.Detailed, 0, 0,
                                                        false, period.FirstBlock, period.LastBlock)
                            : FPrinter->RunManualReport(ReportKind::FMDate, false, period.StartDate,
                                                        period.EndDate, period.Detailed, 0, 0);
             },
         .Prepare = [this, &period] { return FServices.SelectReportPeriod(period); }});
}

// The operations that raise instead of answering False.
std::function<bool()> TMainForm::Raising(void (TPrinterAccess::*Operation)()) {
    // An exception from the wrapped call reaches Attempt and counts as a failure; otherwise the
    // result is True.
    return [this, Operation] {
        (FPrinter.get()->*Operation)();
        return true;
    };
}

void TMainForm::spbEmptyBonClick() {
    RunDeviceAction({.Caption = spbEmptyBon->text(), .Operation = [this] {
                         FPrinter->PrintTestReceipt();
                         // The labels are refreshed only when PrintTestReceipt raised nothing.
                         ShowDeviceLabels();
                         return true;
                     }});
}

void TMainForm::CopyLastBonClick() {
    RunDeviceAction(
        {.Caption = CopyLastBon->text(), .Operation = Raising(&TPrinterAccess::CopyLastReceipt)});
}

// The timer keeps running, the printer is released before the box, and ticks print files while the
// box is open.
void TMainForm::spbTestPrnClick() {
    RunDeviceAction({.Caption = spbTestPrn->text(),
                     .Operation = Raising(&TPrinterAccess::PrintDiagReceipt),
                     .FilesBehindBox = true});
}

// Prepare stores the parsed value in amount, which Operation captures by reference. An empty or
// unparsable entry, or zero, gives an error box and ends the action.
void TMainForm::DoSumInOut(bool IsOut) {
    const TLngMessages& m = LngMessages();
    const QString caption = Msg(IsOut ? m.S_SumOUTCapt : m.S_SumINCapt);
    double amount = 0;
    const auto ask = [&] {
        bool ok = false;
        const QString text = QInputDialog::getText(this, caption, Msg(m.S_SumInOutPromt),
                                                   QLineEdit::Normal, QStringLiteral("0"), &ok);
        if (!ok) {
            return false;
        }
        if (!TryStrToFloat(Trim(ToAnsi(text)), amount) || amount == 0) {
            ErrorBox(Msg(m.S_InvalidValue));
            return false;
        }
        // Cash out is always a withdrawal, whatever sign was typed.
        if (IsOut) {
            // Example: "25.5" or "-25.5" for cash out both become -25.5.
            amount = -std::fabs(amount);
        }
        return true;
    };
    // With no success box, success is silent, and the printer is disconnected right after
    // SumInOut.
    RunDeviceAction({.Caption = caption,
                     .Operation =
                         [this, &amount] {
                             FPrinter->SumInOut(amount);
                             return true;
                         },
                     .Prepare = ask,
                     .SuccessBox = false});
}

// This runs outside RunDeviceAction, so no unsettled receipt file refuses it, and the printer
// stays connected across the dialog.
void TMainForm::mnDepartmentsClick() {
    if (!CheckNotBusy()) {
        return;
    }
    TActionGuard guard(*this, true);
    TDepartmentTable table;
    const bool connected = StartConnected(mnDepartments->text());
    // Done starts true, so a failed connection gives only the connection box, not the general
    // error box too.
    bool done = true;
    if (connected) {
        done = Attempt([this, &table] {
            // Reading stops at the first department that fails; entry n - 1 holds department n.
            for (int32_t n = 1; n <= 99; ++n) {
                if (!FPrinter->ReadDepartment(n, table[n - 1])) {
                    return false;
                }
            }
            return true;
        });
        EndTask();
    }
    if (!connected) {
        NoConnectionBox();
    } else if (done) {
        // The printer stays connected while the dialog is open; it is not talked to meanwhile.
        bool edited = false;
        // The dialog runs inside Attempt, so an exception from it counts as a failure and the
        // printer is still disconnected below.
        done = Attempt([this, &table, &edited] {
            edited = FServices.ShowDepartments(table);
            return true;
        });
        if (done && edited) {
            done = Attempt([this, &table] {
                for (int32_t n = 1; n <= 99; ++n) {
                    // Only entries marked Edited are written. A failed write stops the loop, and
                    // the entries before it stay written.
                    if (table[n - 1].Edited && !FPrinter->WriteDepartment(n, table[n - 1])) {
                        return false;
                    }
                }
                return true;
            });
        }
    }
    if (connected && !done) {
        // The bar and wait cursor are ended before the error box so they do not run behind it.
        EndTask();
        ErrorBox(Msg(LngMessages().S_ErrorOccurred));
    }
    // Reached on every path, a failed connection included.
    DisconnectPrinter();
    EndTask();
}

void TMainForm::RunSettingsDialog(const std::function<bool()>& Dialog) {
    if (!CheckNotBusy()) {
        return;
    }
    // With the timer off, no tick works with the settings while the dialog changes them; they are
    // saved only on OK.
    TActionGuard guard(*this, true);
    if (Dialog()) {
        SaveSettingsOrSay();
    }
}

void TMainForm::MainMenuPreferencesClick() {
    RunSettingsDialog([this] { return FServices.EditSettings(*this); });
}

void TMainForm::mnPayTypesRelClick() {
    RunSettingsDialog(FServices.ShowPayTypeRelations);
}

void TMainForm::MainMenuExitClick() {
    // Refused while work is under way; once confirmed, closing goes through closeEvent.
    if (CheckNotBusy() && ConfirmBox(Msg(LngMessages().S_ConfirmToShutdown))) {
        close();
    }
}

void TMainForm::mnShowAppDataClick() {
    platform::ShellOpen(Settings().LogFolder);
}

void TMainForm::MainMenuAboutClick() {
    // Unguarded, and not waited for: a batch under way goes on behind the box.
    FServices.ShowAboutDialog(this);
}

void TMainForm::PMenuAboutClick() {
    // The window is shown first, so the about box opens over it and not over a hidden or minimized
    // window.
    RestoreFromTray();
    MainMenuAboutClick();
}

void TMainForm::chkProcessPauseClick() {
    if (chkProcessPause->isChecked()) {
        // Only pausing shows a notification; unpausing just updates the status.
        ShowNotifyHint(2, LngMessages().S_StoppedByUser);
    }
    ShowLoopState();
}

void TMainForm::ShowLoopState() {
    const TLngMessages& m = LngMessages();
    // Another program holding the receipt folder takes precedence over the pause in the status
    // text.
    if (FFolderInUse.Failing()) {
        pAction->setText(Msg(m.S_FolderInUse));
    } else if (chkProcessPause->isChecked()) {
        pAction->setText(Msg(m.S_StoppedByUser));
    } else {
        pAction->clear();
    }
    ShowTrayState();
}

// Only a running action refuses this; during a file tick the pause is still cleared and the timer
// started.
void TMainForm::mnDoFilesClick() {
    // Ticks started inside an action would print or disconnect in the middle of it.
    if (FActionRunning) {
        WarningBox(Msg(LngMessages().S_ActiveTask));
        return;
    }
    chkProcessPause->setChecked(false);
    FileReadTimer->start();
}

void TMainForm::MinimizeToTray() {
    showMinimized();
}

void TMainForm::AppMinimize() {
    // Without a notification area a hidden window could never be brought back.
    if (!HasTray()) {
        return;
    }
    // The hide is queued so it does not run inside the event that called this; processEvents then
    // delivers it before returning.
    QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
    QCoreApplication::processEvents();
}

void TMainForm::RestoreFromTray() {
    showNormal();
    raise();
    activateWindow();
}

void TMainForm::ShowNotifyHint(uint8_t Kind, const std::string& Text) {
    ::ShowNotifyHint(Kind, Msg(Text), Images);
}

void TMainForm::StartTask(const QString& Caption) {
    if (!Caption.trimmed().isEmpty()) {
        lblCurrentTaskName->setText(Caption);
    }
    // Qt stacks override cursors, so FWaitCursor keeps exactly one on the stack to match the
    // single restore in EndTask.
    if (!FWaitCursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        FWaitCursor = true;
    }
    const int bevel = pMarque->BevelWidth();
    const QRect rect = pMarque->rect().adjusted(bevel, bevel, -bevel, -bevel);
    if (FAnimation) {
        // A task started inside another keeps one bar.
        FAnimation->Terminate();
    }
    // Threads already destroyed leave null pointers behind; they are pruned before the new bar is
    // recorded.
    std::erase_if(FBarThreads, [](const QPointer<TAnimationThread>& t) { return t.isNull(); });
    FAnimation = new TAnimationThread(pMarque, 25, QColor(0, 0x80, 0), pMarque->Color(), rect);
    FBarThreads.push_back(FAnimation);
    FAnimation->Start();
    // The caption and bar are painted before the caller goes on to the device work.
    QCoreApplication::processEvents();
}

void TMainForm::EndTask() {
    if (FAnimation) {
        FAnimation->Terminate();
        FAnimation = nullptr;
    }
    if (FWaitCursor) {
        QApplication::restoreOverrideCursor();
        FWaitCursor = false;
    }
    const QString caption = lblCurrentTaskName->text();
    // A blank caption or "-" is not moved to the last-task label, so a second EndTask leaves that
    // label as the first one set it.
    if (!caption.trimmed().isEmpty() && caption != QStringLiteral("-")) {
        lblLastTaskName->setText(caption);
        lblCurrentTaskName->setText(QStringLiteral("-"));
    }
}
