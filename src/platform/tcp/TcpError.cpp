/*
 * Builds the TcpError exceptions the client raises. Each helper fixes a kind, a short kind name
 * and a message; only the socket error carries the system's number and its English text.
 */
#include <cerrno>
#include <cstring>
#include <utility>

#include "TcpSocket.h"

namespace platform {

TcpError::TcpError(TcpErrorKind kind, std::string kindName, const std::string& message)
    : std::runtime_error(message), kind_(kind), kindName_(std::move(kindName)) {}

TcpError::~TcpError() = default;

namespace tcp_detail {

void ThrowSocketError(int error) {
    // strerrordesc_np: the English text, thread-safe and untouched by the locale.
    const char* text = strerrordesc_np(error);
    throw TcpError(TcpErrorKind::Socket, "ESocketError",
                   "Socket Error # " + std::to_string(error) + " " +
                       (text != nullptr ? text : "Unknown error"));
}

void ThrowNotConnected() {
    throw TcpError(TcpErrorKind::Other, "ENotConnected", "Not Connected");
}

void ThrowConnectionClosed() {
    throw TcpError(TcpErrorKind::Other, "EConnClosed", "Connection Closed Gracefully.");
}

void ThrowReadTimeout() {
    throw TcpError(TcpErrorKind::ReadTimeout, "EReadTimeout", "Read timed out.");
}

void ThrowWriteTimeout() {
    // A write time-out has no kind of its own, so callers see it as Other, like a closed link.
    throw TcpError(TcpErrorKind::Other, "EWriteTimeout", "Write timed out.");
}

}  // namespace tcp_detail
}  // namespace platform
