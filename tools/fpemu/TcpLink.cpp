#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "Link.h"

namespace fpemu {

namespace {

// A socket bound to Address, which what is left of earlier connections on it does not keep from
// being bound again. Throws std::system_error with What.
int BoundSocket(const sockaddr* Address, socklen_t Length, const std::string& What) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        ThrowErrno("socket");
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, Address, Length) != 0) {
        const int error = errno;
        close(fd);
        throw std::system_error(error, std::generic_category(), What);
    }
    return fd;
}

}  // namespace

TcpLink::TcpLink(const std::string& host, uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        throw std::system_error(EINVAL, std::generic_category(),
                                "cannot resolve " + host + ": " + gai_strerror(rc));
    }
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, freeaddrinfo);
    const std::string what = "cannot listen on " + host + ":" + service;
    listener_ = BoundSocket(found->ai_addr, found->ai_addrlen, what);
    if (listen(listener_, 8) != 0) {
        const int error = errno;
        close(listener_);
        throw std::system_error(error, std::generic_category(), what);
    }
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    host_ = text;
    port_ = ntohs(address.sin_port);
}

TcpLink::~TcpLink() {
    DropPeer(false);
    for (const int fd : {listener_, held_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

// Off, the port stays bound to a socket that does not listen: a client is refused, as by a host
// whose network module restarts, and no other listener (another emulator of a test running
// beside this one) can take the port and receive this client's requests. On, that socket
// listens, so a client reconnects where it connected before.
void TcpLink::SetListening(bool on) {
    if (on && listener_ < 0) {
        if (listen(held_, 8) != 0) {
            ThrowErrno("listen");
        }
        listener_ = held_;
        held_ = -1;
    } else if (!on && listener_ >= 0) {
        close(listener_);
        listener_ = -1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port_);
        inet_pton(AF_INET, host_.c_str(), &address.sin_addr);
        held_ = BoundSocket(reinterpret_cast<const sockaddr*>(&address), sizeof address,
                            "cannot hold port " + std::to_string(port_));
    }
}

bool TcpLink::Accept() {
    peer_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (peer_ < 0) {
        return false;
    }
    // Answers go out as one segment each, as a printer's would.
    const int on = 1;
    setsockopt(peer_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return true;
}

void TcpLink::DropPeer(bool reset) {
    if (peer_ < 0) {
        return;
    }
    if (reset) {
        const linger abort{1, 0};
        setsockopt(peer_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    close(peer_);
    peer_ = -1;
}

ssize_t TcpLink::Write(const uint8_t* data, size_t size) {
    return send(peer_, data, size, MSG_NOSIGNAL);
}

}  // namespace fpemu
