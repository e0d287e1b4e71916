// The event thread and its delivery, on a pseudo-terminal and on the simulated line.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "FakeCommApi.h"
#include "MyCPort.h"
#include "PtyLine.h"

using Bytes = PtyLine::Bytes;

namespace {

// Bytes the handlers took, guarded for handlers on the event thread.
struct Received {
    std::mutex lock;
    std::condition_variable changed;
    Bytes bytes;
    std::vector<int> counts;
    std::thread::id thread;
    int rxChar = 0;

    // Appends the chunk, records its size and the calling thread, then wakes WaitFor. The thread
    // id kept is that of the last call.
    void Add(const uint8_t* data, int count) {
        std::lock_guard guard(lock);
        bytes.insert(bytes.end(), data, data + count);
        counts.push_back(count);
        thread = std::this_thread::get_id();
        changed.notify_all();
    }
    // Waits up to 5 s for at least size bytes in total, and returns false on time-out.
    bool WaitFor(size_t size) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(5),
                                [&] { return bytes.size() >= size; });
    }
    size_t Size() {
        std::lock_guard guard(lock);
        return bytes.size();
    }
};

class ComPortEvents : public ::testing::Test {
protected:
    ComPortEvents() {
        port.SetPort("COM7");
        // rxChar, error and tx-empty events are asked for, so the port runs an event thread once
        // opened.
        port.SetEvents({evRxChar, evError, evTxEmpty});
        // OnRxChar reads exactly the count it is given.
        port.OnRxChar = [this](TCustomComPort* sender, int count) {
            Bytes buffer(count);
            EXPECT_EQ(sender->Read(buffer.data(), count), count);
            received.rxChar++;
            received.Add(buffer.data(), count);
        };
    }
    // Pumps the port's queue until the handlers took `size` bytes.
    bool PumpUntil(size_t size) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (received.Size() < size && std::chrono::steady_clock::now() < deadline) {
            // With thread or window sync, handlers run only while this thread processes the queue.
            // The loop therefore pumps in 100 ms waits, up to a 5 s deadline.
            port.SyncQueue().WaitAndProcess(100);
        }
        return received.Size() >= size;
    }

    // pty is built before port, so COM7 exists by the time any test opens it.
    PtyLine pty{"COM7"};
    TComPort port;
    Received received;
};

const Bytes kBytes = {0x01, 0x03, 0x04, 0x11, 0x13};

TEST_F(ComPortEvents, ThreadSyncRunsOnRxCharOnThePumpingThread) {
    port.Open();
    pty.Send(kBytes);
    ASSERT_TRUE(PumpUntil(kBytes.size()));
    EXPECT_EQ(received.bytes, kBytes);
    // With the default thread sync, OnRxChar runs on the thread that pumps the queue, not on the
    // event thread.
    EXPECT_EQ(received.thread, std::this_thread::get_id());
    port.Close();
}

TEST_F(ComPortEvents, WindowSyncHandsOverOnRxBufWhenTriggersOnRxCharIsOff) {
    port.SetSyncMethod(smWindowSync);
    // With TriggersOnRxChar off, the bytes go to OnRxBuf and OnRxChar never runs.
    port.SetTriggersOnRxChar(false);
    port.OnRxBuf = [this](TCustomComPort*, const uint8_t* data, int count) {
        received.Add(data, count);
    };
    port.Open();
    pty.Send(kBytes);
    ASSERT_TRUE(PumpUntil(kBytes.size()));
    EXPECT_EQ(received.bytes, kBytes);
    EXPECT_EQ(received.rxChar, 0);
    EXPECT_EQ(received.thread, std::this_thread::get_id());
    port.Close();
}

TEST_F(ComPortEvents, SyncNoneRunsOnTheEventThread) {
    port.SetSyncMethod(smNone);
    port.Open();
    pty.Send(kBytes);
    // With smNone, the handler runs on the event thread itself, so the test waits on the condition
    // variable instead of pumping.
    ASSERT_TRUE(received.WaitFor(kBytes.size()));
    port.Close();
    EXPECT_EQ(received.bytes, kBytes);
    EXPECT_NE(received.thread, std::this_thread::get_id());
}

TEST_F(ComPortEvents, CloseEndsAWaitingThreadAndDropsUndeliveredEvents) {
    port.Open();
    pty.Send(kBytes);
    // WaitForWork returns once an event sits in the queue. Closing then drops it, so
    // ProcessMessages handles 0 and no handler ever runs.
    ASSERT_TRUE(port.SyncQueue().WaitForWork(5000));
    port.Close();
    EXPECT_EQ(port.SyncQueue().ProcessMessages(), 0);
    EXPECT_EQ(received.Size(), 0u);
    // The handle was closed: the port opens again at once.
    port.Open();
    EXPECT_TRUE(port.Connected());
    port.Close();
}

// A process that ends while a port with an event thread is open ends at once: a port never
// freed, or one left open by exit(), and a static one, closed only as the process ends.
TEST(ComPortAtExit, AProcessEndsPromptlyWithAPortOpen) {
    enum class TLeft { NeverFreed, Static };
    for (const TLeft Left : {TLeft::NeverFreed, TLeft::Static}) {
        SCOPED_TRACE(static_cast<int>(Left));
        PtyLine pty("COM7");
        // The child opens a port and leaves through exit. The parent waits up to 5 s on a pidfd,
        // which becomes readable when the child ends, kills it on time-out, and expects exit
        // status 0.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const auto open = [](TComPort& port) {
                port.SetPort("COM7");
                port.SetEvents({evRxChar});
                port.SetSyncMethod(smNone);
                port.Open();
            };
            try {
                if (Left == TLeft::NeverFreed) {
                    static TComPort* const port = new TComPort;  // reachable, so no leak report
                    open(*port);
                } else {
                    static TComPort port;
                    open(port);
                }
            } catch (...) {
                // _exit skips static destruction, so a failed open shows up as status 2 rather
                // than as a hang.
                _exit(2);
            }
            std::exit(0);
        }
        const int exited = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
        ASSERT_GE(exited, 0);
        pollfd done{exited, POLLIN, 0};
        const bool ended = poll(&done, 1, 5000) == 1;
        close(exited);
        if (!ended) {
            kill(child, SIGKILL);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(ended) << "the process hangs at its end";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

TEST(ComPortEventsOnFake, OnErrorOnlyForAPendingLineError) {
    platform::FakeCommApi line;
    platform::ScopedCommApi useLine(line);
    TComPort port;
    port.SetSyncMethod(smNone);
    Received received;
    std::vector<TComErrors> errors;
    // The handler takes the lock of received because, with smNone, it runs on the event thread
    // while the test thread reads errors only after Close.
    port.OnError = [&](TCustomComPort*, TComErrors e) {
        std::lock_guard guard(received.lock);
        errors.push_back(e);
    };
    port.OnRxChar = [&](TCustomComPort* sender, int count) {
        Bytes buffer(count);
        sender->Read(buffer.data(), count);
        received.Add(buffer.data(), count);
    };
    port.Open();
    line.PeerSends({0x41});
    line.RaiseCommEvent(platform::EV_ERR | platform::EV_RXCHAR);
    ASSERT_TRUE(received.WaitFor(1));  // errors come first, so that wake-up is done
    line.RaiseLineErrors(platform::CE_FRAME);
    line.PeerSends({0x42});
    line.RaiseCommEvent(platform::EV_ERR | platform::EV_RXCHAR);
    ASSERT_TRUE(received.WaitFor(2));
    port.Close();
    // The first EV_ERR finds no pending line error and gives no call. Only the second, after
    // CE_FRAME, reaches OnError.
    EXPECT_EQ(errors, std::vector<TComErrors>{TComErrors{ceFrame}});
}

TEST(ComPortListeners, LinkedListenerTakesTheBytesAndOverridesTriggers) {
    platform::FakeCommApi line;
    platform::ScopedCommApi useLine(line);
    TComPort port;
    port.SetSyncMethod(smNone);
    Received received;
    Bytes linked;
    std::vector<bool> connection;
    TComPortListener listener;
    listener.OnConn = [&](bool on) { connection.push_back(on); };
    listener.OnRxBuf = [&](TCustomComPort*, const uint8_t* data, int count) {
        linked.assign(data, data + count);
    };
    port.OnRxBuf = [&](TCustomComPort*, const uint8_t* data, int count) {
        received.Add(data, count);
    };
    // Adding a listener turns TriggersOnRxChar off and locks it: changing it throws code 22.
    port.AddListener(&listener);
    EXPECT_FALSE(port.TriggersOnRxChar());
    try {
        port.SetTriggersOnRxChar(false);
        FAIL() << "changed while linked";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.ErrorCode(), 22);
    }
    port.Open();
    line.PeerSends({1, 2, 3});
    line.RaiseCommEvent(platform::EV_RXCHAR);
    ASSERT_TRUE(received.WaitFor(3));
    port.Close();
    port.RemoveListener(&listener);
    EXPECT_TRUE(port.TriggersOnRxChar());
    EXPECT_EQ(received.bytes, (Bytes{1, 2, 3}));
    EXPECT_EQ(linked, (Bytes{1, 2, 3}));
    // Both the port's OnRxBuf and the listener got the bytes, OnConn saw the open and the close,
    // and removing the listener made TriggersOnRxChar read true again.
    EXPECT_EQ(connection, (std::vector<bool>{true, false}));
}

}  // namespace
