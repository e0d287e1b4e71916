/*
 * Builds request frames for the test side of the printer protocol and takes reply frames apart,
 * over a TCP socket or a pseudo-terminal. RequestFrame lays out 0x01, a length byte, SEQ, CMD, the
 * payload with control bytes escaped, 0x05, four checksum digits and 0x03. TakeApart walks the
 * same layout leniently: it records what it found and which markers it saw, and never throws. Line
 * owns one descriptor opened by Tcp or Pty and closes it in its destructor. Ask sends one request
 * and then reads back whatever lies between the next 0x01 and 0x03.
 */
#include "TestLine.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "ReadWithin.h"

namespace fpemu_test {

namespace {

// Formats the 16-bit sum as four uppercase hex digits, so 0x01A3 gives "01A3". The buffer of 8
// holds the four digits plus the terminator.
std::string Digits(uint16_t sum) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", sum);
    return text;
}

}  // namespace

Bytes RequestFrame(uint8_t seq, uint8_t cmd, const std::string& payload) {
    // The length is 0x20 + 4 + the payload size before escaping, so "AB" gives 0x26, and an
    // escaped byte adds two bytes to the frame but only one to the length. A payload over 231
    // bytes wraps the byte.
    Bytes body{static_cast<uint8_t>(0x20 + 4 + payload.size()), seq, cmd};
    for (unsigned char c : payload) {
        // Control bytes other than tab and newline go as 0x10 followed by the byte plus 0x40. For
        // example 0x03 becomes 0x10 0x43, so no framing byte can appear inside the data.
        if (c < 0x20 && c != 0x09 && c != 0x0A) {
            body.push_back(0x10);
            body.push_back(static_cast<uint8_t>(c + 0x40));
        } else {
            body.push_back(c);
        }
    }
    body.push_back(0x05);
    // The sum covers the length, SEQ, CMD, the escaped data and 0x05 but not the 0x01 preamble,
    // and it wraps modulo 65536.
    uint16_t sum = 0;
    for (uint8_t b : body) {
        sum = static_cast<uint16_t>(sum + b);
    }
    Bytes frame;
    // Reserved up front, which also spares GCC 12 -O3 a false array-bounds warning.
    frame.reserve(1 + body.size() + 5);
    frame.push_back(0x01);
    frame.insert(frame.end(), body.begin(), body.end());
    // Each hex digit is sent as 0x30 plus its value, so "01A3" goes out as 0x30 0x31 0x3A 0x33.
    for (char digit : Digits(sum)) {
        const int value = digit <= '9' ? digit - '0' : digit - 'A' + 10;
        frame.push_back(static_cast<uint8_t>(0x30 + value));
    }
    frame.push_back(0x03);
    return frame;
}

// Reverses the digit encoding: each byte minus 0x30, masked to four bits, picks a hex digit, so
// 0x3A reads as 'A'.
std::string Reply::bccText() const {
    std::string text;
    for (uint8_t b : checksum) {
        text += "0123456789ABCDEF"[(b - 0x30) & 0xF];
    }
    return text;
}

Reply TakeApart(const Bytes& bytes) {
    Reply reply;
    size_t i = 0;
    // Bytes before the first 0x01 are kept as junk. If no 0x01 comes, i ends up past the end and
    // every later step finds nothing.
    while (i < bytes.size() && bytes[i] != 0x01) {
        reply.junk += static_cast<char>(bytes[i++]);
    }
    ++i;
    uint16_t sum = 0;
    // Takes one byte into the sum and the count, or does nothing past the end, so a short reply
    // leaves its fields at their defaults.
    auto take = [&](uint8_t& field) {
        if (i < bytes.size()) {
            field = bytes[i];
            sum = static_cast<uint16_t>(sum + bytes[i++]);
            ++reply.counted;
        }
    };
    take(reply.len);
    take(reply.seq);
    take(reply.cmd);
    // Data ends at 0x04; without one, the status bytes (bit 7 set) end it.
    while (i < bytes.size() && bytes[i] != 0x04 && bytes[i] < 0x80) {
        uint8_t b = 0;
        take(b);
        reply.data += static_cast<char>(b);
    }
    if (i < bytes.size() && bytes[i] == 0x04) {
        uint8_t separator = 0;
        take(separator);
        reply.has04 = true;
    }
    // Status bytes are the run with bit 7 set that follows the data or the 0x04.
    while (i < bytes.size() && bytes[i] >= 0x80) {
        uint8_t b = 0;
        take(b);
        reply.status.push_back(b);
    }
    if (i < bytes.size() && bytes[i] == 0x05) {
        uint8_t postamble = 0;
        take(postamble);
        reply.has05 = true;
    }
    // Summed over the same bytes as in RequestFrame, so it can be compared with bccText() to check
    // the checksum.
    reply.expectedBcc = Digits(sum);
    // Accepts any number of bytes in 0x30..0x3F, so a three-byte or overlong checksum shows in
    // checksum's size.
    while (i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3F) {
        reply.checksum.push_back(bytes[i++]);
    }
    // Counts only a 0x03 directly after the checksum bytes.
    reply.has03 = i < bytes.size() && bytes[i] == 0x03;
    return reply;
}

std::unique_ptr<Line> Line::Tcp(const std::string& host, uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    // A failure either to create the socket or to connect throws, with the host in the message.
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("cannot connect to " + host);
    }
    return std::unique_ptr<Line>(new Line(fd));
}

std::unique_ptr<Line> Line::Pty(const std::string& path) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + path);
    }
    return std::unique_ptr<Line>(new Line(fd));
}

Line::~Line() {
    close(fd_);
}

void Line::Send(const Bytes& bytes) {
    // On a pseudo-terminal send fails with ENOTSOCK and write is used instead. Any other send
    // error is ignored. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
    if (send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0 && errno == ENOTSOCK) {
        if (write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            throw std::runtime_error("write failed");
        }
    }
}

Bytes Line::Read(size_t count, int timeoutMs) {
    return ReadWithin(fd_, count, timeoutMs);
}

// Reads one byte at a time, each with the full timeout. It drops bytes until 0x01 and keeps them
// through 0x03; on a timeout it returns what it has, which may be empty or lack the 0x03.
Bytes Line::ReadFrame(int timeoutMs) {
    Bytes frame;
    bool started = false;
    while (true) {
        const Bytes one = Read(1, timeoutMs);
        if (one.empty()) {
            return frame;
        }
        started = started || one[0] == 0x01;
        if (started) {
            frame.push_back(one[0]);
        }
        if (started && one[0] == 0x03) {
            return frame;
        }
    }
}

Reply Line::Ask(uint8_t seq, uint8_t cmd, const std::string& payload) {
    Send(RequestFrame(seq, cmd, payload));
    return TakeApart(ReadFrame());
}

// Returns 0 when the peer has closed (read returns end of file) and errno when the read fails,
// such as after a reset. It returns -1 on a timeout or when a byte arrived instead.
int Line::WaitForClose(int timeoutMs) {
    pollfd fd{fd_, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0) {
        return -1;
    }
    uint8_t byte = 0;
    const ssize_t got = read(fd_, &byte, 1);
    return got == 0 ? 0 : (got < 0 ? errno : -1);
}

}  // namespace fpemu_test
