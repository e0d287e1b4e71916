// Notifications: the firers, the linked listeners, the open and close notifications and the
// handling of the events the event thread received.

#include <algorithm>

#include "ComThread.h"
#include "MyCPort.h"

// Adding a listener that is already held changes nothing, so each listener is told once per
// notification. FHasLink is kept equal to "at least one listener is linked", and TriggersOnRxChar
// and SetTriggersOnRxChar read it.
void TCustomComPort::AddListener(TComPortListener* Listener) {
    if (std::find(FListeners.begin(), FListeners.end(), Listener) == FListeners.end()) {
        FListeners.push_back(Listener);
    }
    FHasLink = !FListeners.empty();
}

// Removes every copy of Listener (a listener not held is no error) and recomputes FHasLink, so
// removing the last listener lets OnRxChar trigger again when FTriggersOnRxChar is set.
void TCustomComPort::RemoveListener(TComPortListener* Listener) {
    std::erase(FListeners, Listener);
    FHasLink = !FListeners.empty();
}

// While any listener is linked this reads false whatever is stored, so FireRxCharStep reads the
// waiting bytes itself instead of leaving them for an OnRxChar handler.
bool TCustomComPort::TriggersOnRxChar() const {
    return FTriggersOnRxChar && !FHasLink;
}

void TCustomComPort::SetTriggersOnRxChar(bool Value) {
    // Changing the setting while linked is reported through RaiseComError with CE_HasLink before
    // the value is stored.
    if (FHasLink) {
        RaiseComError(CE_HasLink, 0);
    }
    FTriggersOnRxChar = Value;
}

namespace {

// Arguments are taken by value and passed on unchanged. A handler that tests false (none assigned)
// is skipped, so each Fire method does nothing when its handler is unset.
template <typename Handler, typename... Args>
void Fire(const Handler& handler, Args... args) {
    if (handler) {
        handler(args...);
    }
}

}  // namespace

void TCustomComPort::FireAfterClose() {
    Fire(OnAfterClose, this);
}
void TCustomComPort::FireAfterOpen() {
    Fire(OnAfterOpen, this);
}
void TCustomComPort::FireBeforeClose() {
    Fire(OnBeforeClose, this);
}
void TCustomComPort::FireBeforeOpen() {
    Fire(OnBeforeOpen, this);
}
void TCustomComPort::FireRxChar(int Count) {
    Fire(OnRxChar, this, Count);
}
void TCustomComPort::FireRxBuf(const uint8_t* Buffer, int Count) {
    Fire(OnRxBuf, this, Buffer, Count);
}
void TCustomComPort::FireTxEmpty() {
    Fire(OnTxEmpty, this);
}
void TCustomComPort::FireBreak() {
    Fire(OnBreak, this);
}
void TCustomComPort::FireRing() {
    Fire(OnRing, this);
}
void TCustomComPort::FireRxFlag() {
    Fire(OnRxFlag, this);
}
void TCustomComPort::FireCTSChange(bool OnOff) {
    Fire(OnCTSChange, this, OnOff);
}
void TCustomComPort::FireDSRChange(bool OnOff) {
    Fire(OnDSRChange, this, OnOff);
}
void TCustomComPort::FireError(TComErrors Errors) {
    Fire(OnError, this, Errors);
}
void TCustomComPort::FireRLSDChange(bool OnOff) {
    Fire(OnRLSDChange, this, OnOff);
}
void TCustomComPort::FireRx80Full() {
    Fire(OnRx80Full, this);
}

void TCustomComPort::CallBeforeOpen() {
    FireBeforeOpen();
}

// Listeners learn of the connection before OnAfterOpen runs. Then the present level of CTS, DSR
// and RLSD goes to listeners and handlers alike, so both start from the line's real state rather
// than waiting for the first change event.
void TCustomComPort::CallAfterOpen() {
    TellListeners(&TComPortListener::OnConn, true);
    FireAfterOpen();
    FireSignalStep(csCTS);
    FireSignalStep(csDSR);
    FireSignalStep(csRLSD);
}

// Before the port closes, the three line signals are reported off, listeners first and then the
// port's own handlers, and only after that does OnBeforeClose run.
void TCustomComPort::CallBeforeClose() {
    TellListeners(&TComPortListener::OnCTS, false);
    TellListeners(&TComPortListener::OnDSR, false);
    TellListeners(&TComPortListener::OnRLSD, false);
    FireCTSChange(false);
    FireDSRChange(false);
    FireRLSDChange(false);
    FireBeforeClose();
}

void TCustomComPort::CallAfterClose() {
    TellListeners(&TComPortListener::OnConn, false);
    FireAfterClose();
}

// The level comes from ModemSignals() at the time of the call, not from the event. csRing has no
// level notification here; rings are handled through evRing.
void TCustomComPort::FireSignalStep(TComSignal Signal) {
    const bool on = ModemSignals().Contains(Signal);
    switch (Signal) {
        case csCTS:
            TellListeners(&TComPortListener::OnCTS, on);
            FireCTSChange(on);
            break;
        case csDSR:
            TellListeners(&TComPortListener::OnDSR, on);
            FireDSRChange(on);
            break;
        case csRLSD:
            TellListeners(&TComPortListener::OnRLSD, on);
            FireRLSDChange(on);
            break;
        case csRing:
            break;
    }
}

void TCustomComPort::FireRxCharStep() {
    int count = BytesWaiting();
    // With nothing waiting (a count of 0 or below), no listener or handler is told anything.
    if (count <= 0) {
        return;
    }
    TellListeners(&TComPortListener::OnRx, true);
    std::vector<uint8_t> buffer;
    bool read = false;
    // Reads the waiting bytes once and hands them to OnRxBuf; a read cut short by the port's
    // time-outs hands over only the bytes that came.
    auto readOnce = [&] {
        if (!read) {
            read = true;
            buffer.resize(count);
            buffer.resize(Read(buffer.data(), count));
            FireRxBuf(buffer.data(), static_cast<int>(buffer.size()));
        }
    };
    // With OnRxChar triggering (no link and FTriggersOnRxChar set), the bytes stay in the port and
    // only OnRxChar(count) fires. With no link and the flag clear, the bytes are read once and go
    // to OnRxBuf. With a link, the first listener that has OnRxBuf causes the read, and the port's
    // OnRxBuf and each such listener get the same buffer. If no listener has OnRxBuf and the flag
    // is set, OnRxChar still fires.
    if (!TriggersOnRxChar()) {
        // The loop walks a copy of the list, so a listener that adds or removes listeners from its
        // callback does not disturb the iteration.
        for (TComPortListener* listener : std::vector<TComPortListener*>(FListeners)) {
            if (listener->OnRxBuf) {
                readOnce();
                listener->OnRxBuf(this, buffer.data(), static_cast<int>(buffer.size()));
            }
        }
        if (!FTriggersOnRxChar) {
            readOnce();
        }
    }
    // OnRxChar fires only when no one took the bytes out, so its count never names bytes already
    // read.
    if (!read) {
        FireRxChar(count);
    }
}

void TCustomComPort::FireEvent(TComEvent Event) {
    switch (Event) {
        case evError:
            // An error event with no line errors left fires nothing.
            if (const TComErrors errors = LineErrors(); !errors.Empty()) {
                FireError(errors);
            }
            break;
        case evRxChar:
            FireRxCharStep();
            break;
        case evTxEmpty:
            // Listeners are told that transmission stopped before they are told the buffer is
            // empty.
            TellListeners(&TComPortListener::OnTx, false);
            TellListeners(&TComPortListener::OnTxEmpty);
            FireTxEmpty();
            break;
        case evBreak:
            FireBreak();
            break;
        case evRing:
            TellListeners(&TComPortListener::OnRing);
            FireRing();
            break;
        case evCTS:
            FireSignalStep(csCTS);
            break;
        case evDSR:
            FireSignalStep(csDSR);
            break;
        case evRxFlag:
            TellListeners(&TComPortListener::OnRxFlag);
            FireRxFlag();
            break;
        case evRLSD:
            FireSignalStep(csRLSD);
            break;
        case evRx80Full:
            FireRx80Full();
            break;
    }
}

// Events are handled in kComEventOrder, not in set order, so a call holding several events
// notifies them in the same order every time.
void TCustomComPort::FireEvents(TComEvents Events) {
    for (TComEvent event : kComEventOrder) {
        if (Events.Contains(event)) {
            FireEvent(event);
        }
    }
}
