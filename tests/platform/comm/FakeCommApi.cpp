/*
 * Simulates one serial port behind the CommApi calls, so tests can script the peer and inspect
 * what the code under test did. All state sits behind one mutex. Each port call first passes
 * Admit, which checks the handle and any queued scripted failure, then acts and records what it
 * got. Peer bytes wait in a time-ordered multimap until the current clock reaches their arrival
 * time. ReadFile drops the lock while it sleeps on that clock, and one pending WaitCommEvent is
 * kept until RaiseCommEvent, SetCommMask, CloseHandle or the destructor completes it.
 */
#include "FakeCommApi.h"

#include <algorithm>
#include <limits>

#include "Clock.h"
#include "Comm.h"
#include "CommErrors.h"
#include "DcbRules.h"
#include "ReadTimeouts.h"

namespace platform {

namespace {

// Caps a 64-bit span at the largest uint32_t so the narrowing cast cannot wrap: 5,000,000,000 ms
// becomes 4,294,967,295.
uint32_t SleepSpan(uint64_t ms) {
    return static_cast<uint32_t>(std::min<uint64_t>(ms, std::numeric_limits<uint32_t>::max()));
}

// A query's answer: the value into the caller's place.
template <typename T>
BOOL Handed(T* out, const T& value) {
    *out = value;
    // Always TRUE, so a Get call built on this fails only when Admit refuses it.
    return TRUE;
}

}  // namespace

FakeCommApi::FakeCommApi() = default;

// Ends any pending WaitCommEvent as aborted with no events, the same way CloseHandle does, so the
// caller's OVERLAPPED is not left pending once the fake is gone.
FakeCommApi::~FakeCommApi() {
    std::lock_guard lock(mutex_);
    CompletePendingWait(0, ERROR_OPERATION_ABORTED);
}

void FakeCommApi::PeerSends(Bytes bytes, uint64_t afterMs) {
    // The delay counts from the current clock: at NowMs 1000, afterMs 60 schedules the bytes for
    // 1060.
    PeerSendsAt(std::move(bytes), CurrentClock().NowMs() + afterMs);
}

void FakeCommApi::PeerSendsAt(Bytes bytes, uint64_t atMs) {
    std::lock_guard lock(mutex_);
    // Each byte gets its own entry. A multimap keeps equal keys in insertion order, so one call's
    // bytes stay in order, and a later call for the same time follows them.
    for (uint8_t byte : bytes) {
        arrivals_.emplace(atMs, byte);
    }
}

void FakeCommApi::OnWrite(std::function<void(const Bytes& written)> hook) {
    std::lock_guard lock(mutex_);
    // Replaces any earlier hook. WriteFile calls it outside the lock, so the hook may call
    // PeerSends.
    writeHook_ = std::move(hook);
}

void FakeCommApi::FailNext(Call call, DWORD error, int times) {
    std::lock_guard lock(mutex_);
    // Appends `times` copies of the error, and times 0 adds none. Each later admitted call of that
    // kind takes one from the front.
    failures_[call].insert(failures_[call].end(), times, error);
}

void FakeCommApi::SetModemStatus(DWORD modemStatus) {
    std::lock_guard lock(mutex_);
    modemStatus_ = modemStatus;
}

void FakeCommApi::RaiseLineErrors(DWORD errors) {
    std::lock_guard lock(mutex_);
    // Bits accumulate until ClearCommError reports them and resets them to zero.
    lineErrors_ |= errors;
}

void FakeCommApi::RaiseCommEvent(DWORD events) {
    std::lock_guard lock(mutex_);
    raisedEvents_ |= events;
    // Only the masked bits complete the wait and are cleared. For example, with a mask of
    // EV_RXCHAR | EV_TXEMPTY, raising EV_RXCHAR | EV_ERR hands EV_RXCHAR to the waiter and leaves
    // EV_ERR raised for a later mask.
    if (pendingOverlapped_ != nullptr && (raisedEvents_ & eventMask_) != 0) {
        CompletePendingWait(raisedEvents_ & eventMask_, ERROR_SUCCESS);
        raisedEvents_ &= ~eventMask_;
    }
}

void FakeCommApi::SetComPorts(std::vector<ComPortEntry> ports) {
    std::lock_guard lock(mutex_);
    ports_ = std::move(ports);
}

bool FakeCommApi::IsOpen() const {
    std::lock_guard lock(mutex_);
    return handle_ != nullptr;
}

std::vector<std::string> FakeCommApi::OpenedNames() const {
    std::lock_guard lock(mutex_);
    return openedNames_;
}

std::vector<FakeCommApi::Bytes> FakeCommApi::Written() const {
    std::lock_guard lock(mutex_);
    return written_;
}

std::vector<DCB> FakeCommApi::CommStates() const {
    std::lock_guard lock(mutex_);
    return commStates_;
}

std::vector<COMMTIMEOUTS> FakeCommApi::CommTimeouts() const {
    std::lock_guard lock(mutex_);
    return commTimeouts_;
}

std::vector<std::pair<DWORD, DWORD>> FakeCommApi::QueueSizes() const {
    std::lock_guard lock(mutex_);
    return queueSizes_;
}

std::vector<DWORD> FakeCommApi::Purges() const {
    std::lock_guard lock(mutex_);
    return purges_;
}

size_t FakeCommApi::BytesNotRead() const {
    std::lock_guard lock(mutex_);
    // Counts bytes scheduled for the future as well, since it does not look at the clock.
    return arrivals_.size();
}

bool FakeCommApi::Admit(Call call, HANDLE handle) {
    // CreateFile is exempt because no handle exists yet. After CloseHandle sets handle_ to null,
    // every other call fails here with ERROR_INVALID_HANDLE. The handle check runs first, so a
    // call on a wrong handle does not use up a scripted failure.
    if (call != Call::CreateFile && (handle_ == nullptr || handle != handle_)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    std::deque<DWORD>& failures = failures_[call];
    if (!failures.empty()) {
        SetLastError(failures.front());
        failures.pop_front();
        return false;
    }
    return true;
}

DWORD FakeCommApi::TakeArrived(uint8_t* out, DWORD count, uint64_t nowMs) {
    DWORD taken = 0;
    // begin() is always the earliest arrival, so the loop stops at the first byte whose time is
    // still ahead or when `count` is reached.
    while (taken < count && !arrivals_.empty() && arrivals_.begin()->first <= nowMs) {
        out[taken++] = arrivals_.begin()->second;
        arrivals_.erase(arrivals_.begin());
    }
    return taken;
}

void FakeCommApi::CompletePendingWait(DWORD events, DWORD error) {
    if (pendingOverlapped_ == nullptr) {
        return;
    }
    *pendingMask_ = events;
    CompleteOverlapped(pendingOverlapped_, error, 0);
    pendingMask_ = nullptr;
    pendingOverlapped_ = nullptr;
}

HANDLE FakeCommApi::CreateFileA(LPCSTR lpFileName, DWORD, DWORD, void*, DWORD, DWORD, HANDLE) {
    std::lock_guard lock(mutex_);
    // A scripted failure is checked before the busy check, so it wins even while the port is open.
    if (!Admit(Call::CreateFile, nullptr)) {
        return INVALID_HANDLE_VALUE;
    }
    if (handle_ != nullptr) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // A null name is recorded as an empty string.
    openedNames_.push_back(lpFileName != nullptr ? lpFileName : "");
    handle_ = NewHandleValue();
    return handle_;
}

BOOL FakeCommApi::CloseHandle(HANDLE hObject) {
    return Admitted(Call::CloseHandle, hObject, [&]() -> BOOL {
        CompletePendingWait(0, ERROR_OPERATION_ABORTED);
        handle_ = nullptr;
        return TRUE;
    });
}

BOOL FakeCommApi::SetupComm(HANDLE hFile, DWORD dwInQueue, DWORD dwOutQueue) {
    return Admitted(Call::SetupComm, hFile, [&]() -> BOOL {
        queueSizes_.emplace_back(dwInQueue, dwOutQueue);
        return TRUE;
    });
}

BOOL FakeCommApi::SetCommState(HANDLE hFile, DCB* lpDCB) {
    return Admitted(Call::SetCommState, hFile, [&]() -> BOOL {
        // A DCB that is refused is not recorded and does not change what GetCommState returns.
        if (lpDCB == nullptr || !DcbIsValid(*lpDCB)) {
            return FailWith(ERROR_INVALID_PARAMETER);
        }
        commStates_.push_back(*lpDCB);
        dcb_ = *lpDCB;
        return TRUE;
    });
}

BOOL FakeCommApi::GetCommState(HANDLE hFile, DCB* lpDCB) {
    return Admitted(Call::GetCommState, hFile, [&] { return Handed(lpDCB, dcb_); });
}

BOOL FakeCommApi::SetCommTimeouts(HANDLE hFile, COMMTIMEOUTS* lpCommTimeouts) {
    return Admitted(Call::SetCommTimeouts, hFile, [&]() -> BOOL {
        commTimeouts_.push_back(*lpCommTimeouts);
        // Later ReadFile calls copy this value at their start, so new time-outs do not affect a
        // read already running.
        timeouts_ = *lpCommTimeouts;
        return TRUE;
    });
}

BOOL FakeCommApi::GetCommTimeouts(HANDLE hFile, COMMTIMEOUTS* lpCommTimeouts) {
    return Admitted(Call::GetCommTimeouts, hFile,
                    [&] { return Handed(lpCommTimeouts, timeouts_); });
}

BOOL FakeCommApi::ReadFile(HANDLE hFile, void* lpBuffer, DWORD nNumberOfBytesToRead,
                           DWORD* lpNumberOfBytesRead, OVERLAPPED* lpOverlapped) {
    COMMTIMEOUTS timeouts;
    {
        std::lock_guard lock(mutex_);
        if (!Admit(Call::ReadFile, hFile)) {
            return FALSE;
        }
        // The time-outs are copied under the lock and the lock is released for the loop, so other
        // threads can call PeerSends or RaiseCommEvent while this read sleeps.
        timeouts = timeouts_;
    }
    auto* buffer = static_cast<uint8_t*>(lpBuffer);
    Clock& clock = CurrentClock();
    const ReadDeadline deadline(timeouts, nNumberOfBytesToRead, clock.NowMs());
    DWORD received = 0;
    uint64_t lastByte = 0;
    for (;;) {
        const uint64_t now = clock.NowMs();
        std::optional<uint64_t> nextArrival;
        {
            std::lock_guard lock(mutex_);
            const DWORD taken =
                TakeArrived(buffer + received, nNumberOfBytesToRead - received, now);
            if (taken > 0) {
                received += taken;
                // The interval timer restarts from the pass that took the byte. This is the
                // scripted arrival time when the sleep below ended exactly on it.
                lastByte = now;
            }
            if (!arrivals_.empty()) {
                nextArrival = arrivals_.begin()->first;
            }
        }
        // A wait of 0 ends the read; an empty optional means no time limit applies.
        const std::optional<uint64_t> wait = deadline.WaitMs(now, received, lastByte);
        if (wait == 0u) {
            break;
        }
        // Any bytes with arrival times up to now were already taken unless the buffer filled, and
        // a full buffer gives a wait of 0. So nextArrival is later than now and the subtraction
        // cannot wrap. For example, with a wait of 100 and the next byte due in 60, the read
        // sleeps 60 and takes that byte.
        if (nextArrival && (!wait || *nextArrival - now <= *wait)) {
            clock.SleepMs(SleepSpan(*nextArrival - now));
        } else if (wait) {
            clock.SleepMs(SleepSpan(*wait));
        } else if (received == 0) {
            return FailWith(ERROR_SEM_TIMEOUT);  // would wait for ever
        } else {
            break;
        }
    }
    if (lpNumberOfBytesRead != nullptr) {
        *lpNumberOfBytesRead = received;
    }
    if (lpOverlapped != nullptr) {
        // Even an overlapped read completes before returning TRUE, so the caller never sees
        // ERROR_IO_PENDING from a read.
        CompleteOverlapped(lpOverlapped, ERROR_SUCCESS, received);
    }
    return TRUE;
}

BOOL FakeCommApi::WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite,
                            DWORD* lpNumberOfBytesWritten, OVERLAPPED* lpOverlapped) {
    const auto* bytes = static_cast<const uint8_t*>(lpBuffer);
    // The copy is taken before the lock, and the same buffer is both recorded and handed to the
    // hook.
    Bytes written(bytes, bytes + nNumberOfBytesToWrite);
    std::function<void(const Bytes&)> hook;
    {
        std::lock_guard lock(mutex_);
        if (!Admit(Call::WriteFile, hFile)) {
            return FALSE;
        }
        written_.push_back(written);
        hook = writeHook_;
    }
    // The hook runs outside the lock because it usually calls PeerSends, which locks mutex_
    // itself.
    if (hook) {
        hook(written);
    }
    if (lpNumberOfBytesWritten != nullptr) {
        *lpNumberOfBytesWritten = nNumberOfBytesToWrite;
    }
    if (lpOverlapped != nullptr) {
        CompleteOverlapped(lpOverlapped, ERROR_SUCCESS, nNumberOfBytesToWrite);
    }
    return TRUE;
}

BOOL FakeCommApi::PurgeComm(HANDLE hFile, DWORD dwFlags) {
    const uint64_t now = CurrentClock().NowMs();
    return Admitted(Call::PurgeComm, hFile, [&]() -> BOOL {
        purges_.push_back(dwFlags);
        if (dwFlags & PURGE_RXCLEAR) {
            // Only bytes that have arrived by now are dropped; bytes scheduled for later still
            // arrive. Other flags are only recorded.
            arrivals_.erase(arrivals_.begin(), arrivals_.upper_bound(now));
        }
        return TRUE;
    });
}

BOOL FakeCommApi::ClearCommError(HANDLE hFile, DWORD* lpErrors, COMSTAT* lpStat) {
    const uint64_t now = CurrentClock().NowMs();
    return Admitted(Call::ClearCommError, hFile, [&]() -> BOOL {
        if (lpErrors != nullptr) {
            *lpErrors = lineErrors_;
        }
        lineErrors_ = 0;
        if (lpStat != nullptr) {
            // cbInQue counts only the bytes that have arrived by now, not those still scheduled.
            const auto arrived = std::distance(arrivals_.begin(), arrivals_.upper_bound(now));
            *lpStat = COMSTAT{0, static_cast<DWORD>(arrived), 0};
        }
        return TRUE;
    });
}

BOOL FakeCommApi::GetCommModemStatus(HANDLE hFile, DWORD* lpModemStat) {
    return Admitted(Call::GetCommModemStatus, hFile,
                    [&] { return Handed(lpModemStat, modemStatus_); });
}

BOOL FakeCommApi::SetCommMask(HANDLE hFile, DWORD dwEvtMask) {
    return Admitted(Call::SetCommMask, hFile, [&]() -> BOOL {
        // Changing the mask ends a pending wait successfully with no events, before the new mask
        // applies.
        CompletePendingWait(0, ERROR_SUCCESS);
        eventMask_ = dwEvtMask;
        return TRUE;
    });
}

BOOL FakeCommApi::WaitCommEvent(HANDLE hFile, DWORD* lpEvtMask, OVERLAPPED* lpOverlapped) {
    return Admitted(Call::WaitCommEvent, hFile, [&]() -> BOOL {
        // Only one overlapped wait may be pending at a time, and both the mask and the OVERLAPPED
        // are required.
        if (lpEvtMask == nullptr || lpOverlapped == nullptr || pendingOverlapped_ != nullptr) {
            return FailWith(ERROR_INVALID_PARAMETER);
        }
        // Events raised before the wait complete it at once and are cleared, so they are reported
        // only once.
        if (const DWORD events = raisedEvents_ & eventMask_; events != 0) {
            raisedEvents_ &= ~eventMask_;
            *lpEvtMask = events;
            CompleteOverlapped(lpOverlapped, ERROR_SUCCESS, 0);
            return TRUE;
        }
        *lpEvtMask = 0;
        // The mask reads 0 until CompletePendingWait writes the events into it.
        StartOverlapped(lpOverlapped);
        pendingMask_ = lpEvtMask;
        pendingOverlapped_ = lpOverlapped;
        return FailWith(ERROR_IO_PENDING);
    });
}

std::vector<ComPortEntry> FakeCommApi::ListComPorts() {
    std::lock_guard lock(mutex_);
    return ports_;
}

}  // namespace platform
