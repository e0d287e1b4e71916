/*
 * Tests platform::TcpClient against a real loopback socket that a Listener opens on a port the
 * system picks, so a test can play the peer with plain send, recv and close. Failure runs a call
 * that must throw and returns its TcpError, so a test can check the error kind, its name, its text
 * and whether the client was left connected. The tests cover byte exchange, a refused connect,
 * read time-outs set by the client or by the caller's deadline, CheckForDisconnect discarding
 * stale bytes, peer close and reset, and a write that hits its deadline.
 */
#include "TcpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "Clock.h"

namespace {

using platform::TcpClient;
using platform::TcpError;
using platform::TcpErrorKind;

// Later than any read in these tests: the client's own read time-out decides.
constexpr uint64_t kNoLimit = UINT64_MAX;

// A deadline Ms from now.
uint64_t In(uint64_t Ms) {
    return platform::CurrentClock().NowMs() + Ms;
}

// A listening socket on 127.0.0.1 with a port the system chose.
class Listener {
public:
    Listener() {
        // The address stays zeroed apart from family and host, so sin_port is 0 and bind takes any
        // free port; getsockname then reads back the port the system chose.
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        // With a backlog, the kernel completes a client's connect before Accept is called, so a
        // test that never accepts still ends up connected.
        EXPECT_EQ(listen(fd_, 4), 0);
        socklen_t size = sizeof(address);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~Listener() {
        CloseListening();
        if (peer_ >= 0) {
            close(peer_);
        }
    }
    int Port() const { return port_; }
    // The accepted descriptor is kept so that the destructor or ClosePeer closes it.
    int Accept() { return peer_ = accept(fd_, nullptr, nullptr); }
    void CloseListening() {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    void ClosePeer(bool reset = false) {
        if (reset) {
            // A linger time of zero makes close send a reset instead of an orderly end.
            const linger abort{1, 0};
            setsockopt(peer_, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
        }
        close(peer_);
        peer_ = -1;
    }

private:
    int fd_ = -1;
    int peer_ = -1;
    int port_ = 0;
};

// If the action returns without throwing, the test is marked failed and a placeholder Other error
// is returned, so the caller's checks still run.
TcpError Failure(const std::function<void()>& action) {
    try {
        action();
    } catch (const TcpError& e) {
        return e;
    }
    ADD_FAILURE() << "no TcpError";
    return TcpError(TcpErrorKind::Other, "", "");
}

// The failure's name and text, and that it left the client unconnected.
void ExpectLeftClosed(TcpClient& client, const TcpError& e, const char* kindName,
                      const char* text) {
    EXPECT_EQ(e.KindName(), kindName);
    EXPECT_STREQ(e.what(), text);
    EXPECT_FALSE(client.Connected());
}

void ConnectTo(TcpClient& client, const Listener& listener) {
    client.SetHost("127.0.0.1");
    client.SetPort(listener.Port());
    client.Connect(1000);
}

TEST(TcpClient, ExchangesBytesBothWays) {
    Listener listener;
    TcpClient client;
    EXPECT_FALSE(client.Connected());
    // A new client starts with a 3000 ms read time-out.
    EXPECT_EQ(client.ReadTimeout(), 3000);
    ConnectTo(client, listener);
    const int peer = listener.Accept();
    ASSERT_GE(peer, 0);
    EXPECT_TRUE(client.Connected());
    // On a live, idle link the check returns without throwing.
    client.CheckForDisconnect();

    client.Write({0x01, 0x26, 0x03}, kNoLimit);
    uint8_t got[3] = {};
    ASSERT_EQ(recv(peer, got, 3, MSG_WAITALL), 3);
    EXPECT_EQ(got[1], 0x26);

    const uint8_t answer[] = {0x16, 0x01, 0x03};
    ASSERT_EQ(send(peer, answer, 3, 0), 3);
    EXPECT_EQ(client.ReadByte(kNoLimit), 0x16);
    EXPECT_EQ(client.ReadByte(kNoLimit), 0x01);
    EXPECT_EQ(client.ReadByte(kNoLimit), 0x03);

    client.Disconnect();
    EXPECT_FALSE(client.Connected());
    // After Disconnect a read fails with ENotConnected, while the check fails with kind Other.
    EXPECT_EQ(Failure([&] { client.ReadByte(kNoLimit); }).KindName(), "ENotConnected");
    EXPECT_EQ(Failure([&] { client.CheckForDisconnect(); }).Kind(), TcpErrorKind::Other);
}

TEST(TcpClient, RefusedConnectIsASocketError) {
    int port;
    {
        // The listener closes when this scope ends, so nothing listens on the port anymore and the
        // connect is refused with errno 111.
        Listener gone;
        port = gone.Port();
    }
    TcpClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(port);
    const TcpError e = Failure([&] { client.Connect(1000); });
    EXPECT_EQ(e.Kind(), TcpErrorKind::Socket);
    ExpectLeftClosed(client, e, "ESocketError", "Socket Error # 111 Connection refused");
}

TEST(TcpClient, ReadTimesOutAfterItsLimit) {
    Listener listener;
    TcpClient client;
    client.SetReadTimeout(60);
    ConnectTo(client, listener);
    const auto start = std::chrono::steady_clock::now();
    // Nothing is ever sent, so the read ends at the client's own 60 ms time-out; the caller's
    // limit is far later.
    const TcpError e = Failure([&] { client.ReadByte(kNoLimit); });
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(e.Kind(), TcpErrorKind::ReadTimeout);
    EXPECT_EQ(e.KindName(), "EReadTimeout");
    EXPECT_GE(waited, std::chrono::milliseconds(60));
    EXPECT_TRUE(client.Connected()) << "a time-out leaves the link open";
}

TEST(TcpClient, ReadEndsAtTheCallersLimitAndTheCheckDropsWhatCame) {
    Listener listener;
    TcpClient client;
    client.SetReadTimeout(5000);
    ConnectTo(client, listener);
    const int peer = listener.Accept();
    const auto start = std::chrono::steady_clock::now();
    // Here the caller's deadline of 50 ms comes long before the 5000 ms read time-out, and the
    // caller's deadline must win.
    EXPECT_EQ(Failure([&] { client.ReadByte(In(50)); }).Kind(), TcpErrorKind::ReadTimeout);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    // The rest of one answer, in the client's buffer and in the socket's, is gone; what the
    // peer sends afterwards is not.
    const uint8_t stale[] = {0x01, 0x2B, 0x03};
    // The read takes 0x01, leaving 0x2B 0x03 in the client. The second send adds three more bytes,
    // and the check must throw away all five, so the In(0) read right after it finds nothing.
    ASSERT_EQ(send(peer, stale, 3, 0), 3);
    EXPECT_EQ(client.ReadByte(kNoLimit), 0x01);
    ASSERT_EQ(send(peer, stale, 3, 0), 3);
    client.CheckForDisconnect();
    EXPECT_EQ(Failure([&] { client.ReadByte(In(0)); }).Kind(), TcpErrorKind::ReadTimeout);
    const uint8_t fresh = 0x42;
    // Bytes that arrive after the check are kept and read normally.
    ASSERT_EQ(send(peer, &fresh, 1, 0), 1);
    EXPECT_EQ(client.ReadByte(kNoLimit), 0x42);

    // A close behind unread bytes is seen all the same.
    ASSERT_EQ(send(peer, stale, 3, 0), 3);
    // Three bytes are still unread when the peer closes, yet the check reports EConnClosed instead
    // of treating those bytes as a live link.
    listener.ClosePeer();
    EXPECT_EQ(Failure([&] { client.CheckForDisconnect(); }).KindName(), "EConnClosed");
}

TEST(TcpClient, PeerCloseIsSeenByTheCheckAndByARead) {
    Listener listener;
    TcpClient client;
    ConnectTo(client, listener);
    listener.Accept();
    listener.ClosePeer();
    TcpError e = Failure([&] { client.CheckForDisconnect(); });
    EXPECT_EQ(e.Kind(), TcpErrorKind::Other);
    EXPECT_EQ(e.KindName(), "EConnClosed");
    EXPECT_FALSE(client.Connected());

    // The same client connects again after the failed check, and the listener accepts a second
    // time.
    ConnectTo(client, listener);
    const int peer = listener.Accept();
    const uint8_t last = 0x42;
    send(peer, &last, 1, 0);
    listener.ClosePeer();
    // The peer has already closed, but its byte is still unread, so the client still counts as
    // connected.
    EXPECT_TRUE(client.Connected()) << "unread data keeps it open";
    EXPECT_EQ(client.ReadByte(kNoLimit), 0x42);
    e = Failure([&] { client.ReadByte(kNoLimit); });
    ExpectLeftClosed(client, e, "EConnClosed", "Connection Closed Gracefully.");
}

TEST(TcpClient, WriteToAResetPeerFailsWithoutSignal) {
    Listener listener;
    TcpClient client;
    ConnectTo(client, listener);
    listener.Accept();
    listener.ClosePeer(/*reset=*/true);
    // Without MSG_NOSIGNAL the second write would end the test process with SIGPIPE.
    const TcpError e = Failure([&] {
        // The first writes may still succeed before the reset arrives; a later one must fail with
        // kind Socket instead of raising SIGPIPE.
        for (int i = 0; i < 100; ++i) {
            client.Write({0x01, 0x02}, kNoLimit);
        }
    });
    EXPECT_EQ(e.Kind(), TcpErrorKind::Socket);
}

// A peer that stops reading fills the socket's buffers; the write ends at its deadline.
TEST(TcpClient, WriteToAPeerThatStopsReadingEndsAtTheDeadline) {
    Listener listener;
    TcpClient client;
    ConnectTo(client, listener);
    listener.Accept();
    const auto start = std::chrono::steady_clock::now();
    const TcpError e =
        Failure([&] { client.Write(std::vector<uint8_t>(64 << 20, 0x55), In(200)); });
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(e.KindName(), "EWriteTimeout");
    EXPECT_STREQ(e.what(), "Write timed out.");
    EXPECT_GE(waited, std::chrono::milliseconds(190));
    EXPECT_LT(waited, std::chrono::seconds(2));
    // The half-written link is dropped: the next write fails at once instead of waiting again.
    EXPECT_FALSE(client.Connected());
    // The deadline here is 5000 ms, but the failure must come at once; the next line checks that
    // the total time from start is still under 2 s.
    EXPECT_EQ(Failure([&] { client.Write({0x01}, In(5000)); }).KindName(), "ENotConnected");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
