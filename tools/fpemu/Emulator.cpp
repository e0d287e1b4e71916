/*
 * Serves a Printer on a TCP or pseudo-terminal link from one server thread. That thread reads
 * requests, plans each answer as a list of timed actions, and writes the actions out with faults
 * taken from a script or from armed triggers. Callers on other threads change the script, the
 * triggers and the printer under stateMutex, and read the frame log under logMutex. The rest of
 * Impl belongs to the server thread. Each pass of Run calls Advance to turn the plan into bytes in
 * out and get the next deadline, Flush to write out, and poll to wait on an eventfd, the listening
 * socket and the peer.
 */
#include "Emulator.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "Link.h"
#include "Triggers.h"

namespace fpemu {

namespace {

// The emulator keeps real time whatever clock the code under test runs on.
using SteadyClock = std::chrono::steady_clock;
using TimePoint = SteadyClock::time_point;
using std::chrono::milliseconds;

// How often a process stopped by a trigger is checked again while requests wait for it.
constexpr int kHeldPollMs = 5;

}  // namespace

// Makes one log line, e.g. "+120 ms SEQ 21 CMD 4A valid " followed by the payload in printable
// form. An invalid frame shows its parse error in parentheses.
std::string FormatFrame(const FrameLogEntry& entry) {
    char head[64];
    std::snprintf(head, sizeof head, "+%llu ms SEQ %02X CMD %02X ",
                  static_cast<unsigned long long>(entry.ms), entry.seq, entry.cmd);
    std::string text = head;
    text += entry.valid ? "valid " : "INVALID (" + entry.error + ") ";
    text += ToPrintable(entry.payload);
    return text;
}

struct Emulator::Impl {
    std::unique_ptr<Link> link;
    // Used only to build the name that PortMapping reports.
    int comNumber = 0;
    // An eventfd that Stop writes so that a blocked poll in Run returns.
    int wakeFd = -1;
    std::thread thread;
    // Atomic because Stop sets it from the caller's thread while Run reads it.
    std::atomic<bool> stopping{false};
    const TimePoint started = SteadyClock::now();
    // Counts accepted peers. It only changes when the link offers a listening descriptor.
    std::atomic<int> connections{0};

    // Shared with the callers: the printer, the script and the answer to repeat.
    mutable std::mutex stateMutex;
    Printer printer;
    std::deque<Step> script;
    TriggerList triggers;
    // A request sent again with the same SEQ gets the same answer, as a printer does, so that a
    // retry after a damaged answer does not sell twice.
    struct Executed {
        uint8_t seq = 0;
        uint8_t cmd = 0;
        Bytes payload;
        Answer answer;
    };
    // Cleared on a new connection, by WithPrinter, and when a status-bit request executes, so a
    // stale answer is never repeated.
    std::optional<Executed> lastExecuted;
    // What the request of a status-bit trigger got, for its repeats.
    Answer bitAnswer;

    // Guards log and listener. The listener runs while it is held, so a listener that called
    // Frames, WaitForFrames or ClearFrames would lock it twice on one thread.
    mutable std::mutex logMutex;
    mutable std::condition_variable logChanged;
    std::vector<FrameLogEntry> log;
    FrameListener listener;

    // Owned by the server thread alone.
    RequestParser parser;
    // Requests parsed but not yet answered, oldest first. Answers go out one at a time.
    std::deque<Request> pending;
    // Actions of the answer in progress. Only the front one runs, and it is popped when it is
    // done.
    std::deque<Action> plan;
    bool actionStarted = false;
    // When the front action began. Its ms is measured from here.
    TimePoint actionStart;
    // When the next SYN or the next endless chunk is due.
    TimePoint nextTick;
    // Bytes planned but not yet written to the peer.
    Bytes out;
    // A signal to send once the answer being planned is out.
    std::optional<Trigger> signalAfterAnswer;
    // A process stopped by a trigger: its requests wait until it runs again.
    std::optional<int> heldFor;
    // After a drop: until then requests are logged but never answered, and TCP takes no peer.
    std::optional<TimePoint> deafUntil;

    ~Impl() {
        if (wakeFd >= 0) {
            close(wakeFd);
        }
    }

    void Start() {
        // Non-blocking, so draining it in Run never blocks when nothing was written. It must exist
        // before the thread starts polling it.
        wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd < 0) {
            ThrowErrno("eventfd");
        }
        thread = std::thread([this] { Run(); });
    }

    void Stop() {
        // Set before the wake-up so that the loop sees it as soon as poll returns. A second Stop
        // finds the thread no longer joinable and skips the join.
        stopping = true;
        const uint64_t one = 1;
        if (write(wakeFd, &one, sizeof one) < 0) {
            // The counter cannot overflow with one write per Stop; nothing else can fail here.
        }
        if (thread.joinable()) {
            thread.join();
        }
    }

    void Run();
    void ReadRequests();
    void Record(const Request& request);
    void StartNextAnswer();
    Answer ExecuteWithBit(const TriggerList::Met& met, const Request& request);
    void Fire(const Trigger& trigger);
    void DiscardInput();
    std::optional<TimePoint> Advance(TimePoint now);
    void Flush();
    void DropPeer(bool reset);
    void ResetConversation();
    void ClearLine();
};

void Emulator::Impl::Run() {
    while (!stopping) {
        std::optional<TimePoint> deadline;
        // Repeats Advance and Flush while a flush empties a non-empty out. An action that waited
        // for out to drain can then proceed without another poll.
        while (true) {
            deadline = Advance(SteadyClock::now());
            const bool hadOutput = !out.empty();
            Flush();
            // Once all is out, what waited for it (a close, the next answer) may go on.
            if (!hadOutput || !out.empty()) {
                break;
            }
        }
        pollfd fds[3] = {};
        nfds_t count = 0;
        // The eventfd always takes slot 0, which is why the dispatch loop below starts at 1.
        fds[count++] = {wakeFd, POLLIN, 0};
        const int acceptFd = link->AcceptFd();
        if (acceptFd >= 0) {
            fds[count++] = {acceptFd, POLLIN, 0};
        }
        const int peerFd = link->PeerFd();
        if (peerFd >= 0) {
            // POLLOUT is asked for only while bytes wait, since a writable socket would otherwise
            // wake poll at once.
            fds[count++] = {peerFd, static_cast<short>(POLLIN | (out.empty() ? 0 : POLLOUT)), 0};
        }
        int timeout = -1;
        if (deadline) {
            // Rounded up so that poll never wakes early: 2.3 ms left gives 3. A deadline already
            // past gives 0.
            const auto left = std::chrono::ceil<milliseconds>(*deadline - SteadyClock::now());
            timeout = static_cast<int>(std::max<milliseconds::rep>(0, left.count()));
        }
        // An interrupted poll just starts another pass.
        if (poll(fds, count, timeout) < 0 && errno != EINTR) {
            ThrowErrno("poll");
        }
        if (stopping) {
            break;
        }
        for (nfds_t i = 1; i < count; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            // A new peer starts with a clear line and no answer to repeat.
            if (fds[i].fd == acceptFd) {
                if (link->Accept()) {
                    ++connections;
                    ResetConversation();
                }
            } else if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                ReadRequests();
            }
        }
        uint64_t drained = 0;
        if (read(wakeFd, &drained, sizeof drained) < 0) {
            // Nothing to drain: the wake-up came from another descriptor.
        }
    }
}

void Emulator::Impl::ReadRequests() {
    uint8_t buffer[4096];
    // A read of 0 or a hard error ends a TCP peer. On a pseudo-terminal the link stays as it is.
    const ssize_t got = read(link->PeerFd(), buffer, sizeof buffer);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        if (link->IsTcp()) {
            DropPeer(false);
        }
        return;
    }
    if (got < 0) {
        return;
    }
    std::vector<Request> requests;
    // The parser keeps a partly received frame between reads, so a frame split across reads still
    // parses.
    parser.Feed(buffer, static_cast<size_t>(got), requests);
    for (Request& request : requests) {
        Record(request);
        // While deaf, requests are logged so tests can see them, but they are never queued.
        if (deafUntil) {
            continue;
        }
        // A request ends an endless answer; the printer has moved on.
        if (!plan.empty() && plan.front().kind == Action::Kind::Endless) {
            plan.clear();
            out.clear();
        }
        pending.push_back(std::move(request));
    }
}

void Emulator::Impl::Record(const Request& request) {
    FrameLogEntry entry;
    // Milliseconds since this emulator started.
    entry.ms = static_cast<uint64_t>(
        std::chrono::duration_cast<milliseconds>(SteadyClock::now() - started).count());
    entry.seq = request.seq;
    entry.cmd = request.cmd;
    entry.payload = request.payload;
    entry.valid = request.valid;
    entry.error = request.error;
    std::lock_guard lock(logMutex);
    if (listener) {
        listener(entry);
    }
    log.push_back(std::move(entry));
    // Wakes WaitForFrames, which rechecks its count.
    logChanged.notify_all();
}

void Emulator::Impl::StartNextAnswer() {
    const Request request = std::move(pending.front());
    pending.pop_front();
    actionStarted = false;
    // An invalid request gets a lone NAK and uses up no trigger and no script step.
    if (!request.valid) {
        plan = {Action{Action::Kind::Write, {kNak}, 0, 0}};
        return;
    }
    std::unique_lock lock(stateMutex);
    const std::optional<TriggerList::Met> met =
        triggers.Meet(request.seq, request.cmd, request.payload);
    // With no trigger met, kind is Fault, which here means the step as it stands: the default Step
    // or the front script step.
    const Trigger::Kind kind = met ? met->trigger.kind : Trigger::Kind::Fault;
    // A signal that fires before the answer leaves this request unanswered.
    if (met && kind == Trigger::Kind::Signal && !met->trigger.afterAnswer) {
        lock.unlock();
        Fire(met->trigger);
        return;  // the request is dropped unanswered
    }
    Step step;
    if (met && kind == Trigger::Kind::Fault) {
        step = met->trigger.step;
    } else if (!met && !script.empty()) {
        step = script.front();
        // A step with times 3 answers three requests and is removed after the third.
        if (--script.front().times <= 0) {
            script.pop_front();
        }
    }
    Answer answer;
    if (kind == Trigger::Kind::StatusBit) {
        answer = ExecuteWithBit(*met, request);
    } else if (ExecutesCommand(step.fault) && !(kind == Trigger::Kind::Lose && met->repeat)) {
        if (lastExecuted && lastExecuted->seq == request.seq && lastExecuted->cmd == request.cmd &&
            lastExecuted->payload == request.payload) {
            answer = lastExecuted->answer;
        } else {
            answer = printer.Execute(request.cmd, request.payload);
            lastExecuted = Executed{request.seq, request.cmd, request.payload, answer};
        }
    }
    // The command may have run, but nothing is planned, so the request goes unanswered.
    if (kind == Trigger::Kind::Lose) {
        return;
    }
    if (kind == Trigger::Kind::Signal) {
        // Fired by Advance once this plan has finished and out is empty.
        signalAfterAnswer = met->trigger;
    }
    ReplyFrame frame;
    frame.seq = request.seq;
    frame.cmd = request.cmd;
    frame.data = std::move(answer.data);
    frame.status = std::move(answer.status);
    const std::vector<Action> actions = PlanAnswer(step, std::move(frame));
    plan.assign(actions.begin(), actions.end());
}

// The bit is on for this request only, which executes anew, so it meets the bit rather than an
// answer from before it. A repeat gets the same answer, so that a command the bit does not stop
// (a report run under a fault) runs once.
Answer Emulator::Impl::ExecuteWithBit(const TriggerList::Met& met, const Request& request) {
    // Only the first meeting runs the command with the bit on. Clearing lastExecuted keeps a later
    // plain request with the same SEQ from getting this answer.
    if (!met.repeat) {
        printer.SetStatusBit(met.trigger.byteIndex, met.trigger.bit, true);
        bitAnswer = printer.Execute(request.cmd, request.payload);
        printer.SetStatusBit(met.trigger.byteIndex, met.trigger.bit, false);
        lastExecuted.reset();
    }
    return bitAnswer;
}

void Emulator::Impl::Fire(const Trigger& trigger) {
    const int pid = SendTriggerSignal(trigger);
    // The link changes only for a positive pid. SIGKILL throws away what was sent after the
    // request, and SIGSTOP holds later requests until the process runs again.
    if (pid > 0 && trigger.signal == SIGKILL) {
        DiscardInput();
    } else if (pid > 0 && trigger.signal == SIGSTOP) {
        heldFor = pid;
    }
}

// What a killed process sent after the chosen request is dropped, as if it had died before
// sending it, so the kill point is the same on every run.
void Emulator::Impl::DiscardInput() {
    if (link->IsTcp()) {
        // Closing the TCP peer discards its unread input with it.
        DropPeer(false);
        return;
    }
    uint8_t buffer[4096];
    // Reads until read returns 0 or fails, throwing the bytes away.
    while (read(link->PeerFd(), buffer, sizeof buffer) > 0) {
    }
    parser.Reset();
    pending.clear();
}

std::optional<TimePoint> Emulator::Impl::Advance(TimePoint now) {
    // While deaf, Advance only waits for the deaf time to end. After that the link listens again.
    if (deafUntil) {
        if (now < *deafUntil) {
            return deafUntil;
        }
        deafUntil.reset();
        link->SetListening(true);
    }
    while (true) {
        if (plan.empty()) {
            // The post-answer signal fires only after the answer's last byte has been written.
            if (signalAfterAnswer && out.empty()) {
                const Trigger trigger = *signalAfterAnswer;
                signalAfterAnswer.reset();
                Fire(trigger);
            }
            if (heldFor && !pending.empty()) {
                // While the held process is still stopped, pending requests wait and Advance asks
                // to run again in kHeldPollMs.
                if (IsStopped(*heldFor)) {
                    return now + milliseconds(kHeldPollMs);
                }
                heldFor.reset();
            }
            // The next answer starts only when nothing is left to write and a peer is present.
            if (pending.empty() || !out.empty() || link->PeerFd() < 0) {
                return std::nullopt;
            }
            StartNextAnswer();
            continue;
        }
        Action& action = plan.front();
        // The first call for an action fixes its start, and its timing is measured from then.
        if (!actionStarted) {
            actionStarted = true;
            actionStart = now;
            nextTick = now;
        }
        const TimePoint end = actionStart + milliseconds(action.ms);
        switch (action.kind) {
            case Action::Kind::Write:
                // Appends all bytes at once, so the action finishes in this call.
                out.insert(out.end(), action.bytes.begin(), action.bytes.end());
                break;
            case Action::Kind::Wait:
                if (now < end) {
                    return end;
                }
                break;
            case Action::Kind::Syn:
                // Sends one SYN every everyMs from the start until end. Every 100 ms for 350 ms
                // gives SYNs at 0, 100, 200 and 300; then it waits until 350.
                while (nextTick < end && nextTick <= now) {
                    out.push_back(kSyn);
                    nextTick += milliseconds(action.everyMs);
                }
                if (nextTick < end) {
                    return nextTick;
                }
                if (now < end) {
                    return end;
                }
                break;
            case Action::Kind::Endless:
                // Appends a chunk only when less than one chunk waits, so out stays bounded while
                // the peer is not reading. The action is never popped here: a new request or a
                // drop ends it.
                if (out.size() < action.bytes.size() && nextTick <= now) {
                    out.insert(out.end(), action.bytes.begin(), action.bytes.end());
                    nextTick = now + milliseconds(action.everyMs);
                }
                return nextTick;
            case Action::Kind::Close:
            case Action::Kind::Reset:
                if (!out.empty()) {
                    return std::nullopt;  // polled for writing; back here once it is out
                }
                // DropPeer clears the plan, so the action must not be popped after it.
                DropPeer(action.kind == Action::Kind::Reset);
                return std::nullopt;
            case Action::Kind::Drop:
                // The printer itself keeps its last answer: a retry that gets through later
                // with the same SEQ is not executed again.
                // Refusing first, so that no client reconnects in between.
                deafUntil = now + milliseconds(action.ms);
                link->SetListening(false);
                link->DropPeer(false);
                // Clears the plan, which is why this returns without the pop below.
                ClearLine();
                return deafUntil;
        }
        plan.pop_front();
        actionStarted = false;
    }
}

void Emulator::Impl::Flush() {
    // Writes until out is empty or the write would block, keeping any unsent tail. Any other
    // result ends a TCP peer; on a pseudo-terminal the bytes stay queued.
    while (!out.empty() && link->PeerFd() >= 0) {
        const ssize_t sent = link->Write(out.data(), out.size());
        if (sent > 0) {
            out.erase(out.begin(), out.begin() + sent);
        } else if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
            return;
        } else {
            if (link->IsTcp()) {
                DropPeer(false);
            }
            return;
        }
    }
}

void Emulator::Impl::DropPeer(bool reset) {
    link->DropPeer(reset);
    ResetConversation();
}

// Clears only the parser, pending, plan and out. The printer, the script and lastExecuted stay.
void Emulator::Impl::ClearLine() {
    parser.Reset();
    pending.clear();
    plan.clear();
    out.clear();
}

// A new connection starts from a clean line; the printer's state stays.
void Emulator::Impl::ResetConversation() {
    ClearLine();
    std::lock_guard lock(stateMutex);
    // Without this, a new connection reusing a SEQ would get the previous connection's answer.
    lastExecuted.reset();
}

Emulator::Emulator(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    // The server thread starts here, after the factory has set the link and the listener.
    impl_->Start();
}

Emulator::~Emulator() {
    Stop();
}

std::unique_ptr<Emulator> Emulator::StartTcp(const std::string& host, uint16_t port,
                                             FrameListener listener) {
    auto impl = std::make_unique<Impl>();
    impl->link = std::make_unique<TcpLink>(host, port);
    impl->listener = std::move(listener);
    return std::unique_ptr<Emulator>(new Emulator(std::move(impl)));
}

std::unique_ptr<Emulator> Emulator::StartPty(int comNumber, FrameListener listener) {
    // Rejects a zero or negative COM number before any link is made.
    if (comNumber <= 0) {
        throw std::invalid_argument("COM number must be above 0");
    }
    auto impl = std::make_unique<Impl>();
    impl->link = std::make_unique<PtyLink>();
    impl->comNumber = comNumber;
    impl->listener = std::move(listener);
    return std::unique_ptr<Emulator>(new Emulator(std::move(impl)));
}

void Emulator::Stop() {
    impl_->Stop();
}

bool Emulator::IsTcp() const {
    return impl_->link->IsTcp();
}

// Returns empty for a pseudo-terminal link, and Port returns 0.
std::string Emulator::Host() const {
    const auto* tcp = dynamic_cast<const TcpLink*>(impl_->link.get());
    return tcp ? tcp->Host() : std::string();
}

uint16_t Emulator::Port() const {
    const auto* tcp = dynamic_cast<const TcpLink*>(impl_->link.get());
    return tcp ? tcp->Port() : 0;
}

std::string Emulator::SlavePath() const {
    const auto* pty = dynamic_cast<const PtyLink*>(impl_->link.get());
    return pty ? pty->SlavePath() : std::string();
}

std::string Emulator::PortMapping() const {
    const std::string path = SlavePath();
    // With comNumber 3 and path /dev/pts/5 this gives "COM3=/dev/pts/5". It is empty for TCP.
    return path.empty() ? path : "COM" + std::to_string(impl_->comNumber) + "=" + path;
}

int Emulator::Connections() const {
    return impl_->connections;
}

void Emulator::CheckLinkShows(Fault fault) const {
    // Faults that close or reset the connection are refused on a pseudo-terminal link when they
    // are scripted or armed.
    if (IsTcpOnly(fault) && !IsTcp()) {
        throw std::invalid_argument(std::string("fault \"") + FaultName(fault) +
                                    "\" needs a TCP link");
    }
}

void Emulator::Script(const Step& step) {
    CheckLinkShows(step.fault);
    // A zero count is refused here, although ParseNumber accepts 0.
    if (step.times <= 0) {
        throw std::invalid_argument("a fault step needs times above 0");
    }
    std::lock_guard lock(impl_->stateMutex);
    impl_->script.push_back(step);
}

void Emulator::Script(std::string_view text) {
    // The whole text is parsed before anything is queued. A step that fails the link check still
    // leaves the steps before it queued.
    for (const Step& step : ParseScript(text)) {
        Script(step);
    }
}

void Emulator::ClearScript() {
    std::lock_guard lock(impl_->stateMutex);
    impl_->script.clear();
    // Disarms all triggers as well as the script.
    impl_->triggers.Clear();
}

void Emulator::At(const Trigger& trigger) {
    CheckLinkShows(trigger.step.fault);
    std::lock_guard lock(impl_->stateMutex);
    impl_->triggers.Arm(trigger);
}

void Emulator::At(std::string_view text) {
    At(ParseTrigger(text));
}

int Emulator::ScriptedAnswers() const {
    std::lock_guard lock(impl_->stateMutex);
    int answers = 0;
    for (const Step& step : impl_->script) {
        // Sums the times still left, so steps *2 and *3 give 5.
        answers += step.times;
    }
    return answers;
}

void Emulator::SetStatusBit(int byteIndex, int bit, bool on) {
    WithPrinter([&](Printer& printer) { printer.SetStatusBit(byteIndex, bit, on); });
}

void Emulator::WithPrinter(const std::function<void(Printer&)>& action) {
    std::lock_guard lock(impl_->stateMutex);
    // The printer may change here, so an earlier answer is no longer the one to repeat.
    impl_->lastExecuted.reset();
    // Runs under stateMutex, so the action must not call Emulator methods that lock it.
    action(impl_->printer);
}

std::vector<std::string> Emulator::Journal() const {
    std::lock_guard lock(impl_->stateMutex);
    return impl_->printer.Journal();
}

std::vector<FrameLogEntry> Emulator::Frames() const {
    std::lock_guard lock(impl_->logMutex);
    return impl_->log;
}

bool Emulator::WaitForFrames(size_t count, int timeoutMs) const {
    std::unique_lock lock(impl_->logMutex);
    // The predicate is checked first, so frames already logged count at once. Returns false if
    // fewer than count frames arrive within the timeout.
    return impl_->logChanged.wait_for(lock, milliseconds(timeoutMs),
                                      [&] { return impl_->log.size() >= count; });
}

void Emulator::ClearFrames() {
    std::lock_guard lock(impl_->logMutex);
    // A later WaitForFrames counts from the emptied log.
    impl_->log.clear();
}

}  // namespace fpemu
