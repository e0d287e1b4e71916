/*
 * Collects up to count bytes from fd before one overall deadline. Each poll waits only for the
 * time still left, so repeated short reads cannot push the total wait past timeoutMs.
 */
#pragma once

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

// The next `count` bytes readable on `fd`, or fewer when they do not come within the time.
inline std::vector<uint8_t> ReadWithin(int fd, size_t count, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<uint8_t> bytes;
    while (bytes.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd poller{fd, POLLIN, 0};
        // Stops when the time is used up, or when poll returns with nothing readable or with an
        // error.
        if (left <= 0 || poll(&poller, 1, static_cast<int>(left)) <= 0) {
            break;
        }
        uint8_t buffer[256];
        // Asks for no more than the bytes still missing, so nothing past count is taken from fd.
        const ssize_t got = read(fd, buffer, std::min(sizeof buffer, count - bytes.size()));
        if (got <= 0) {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}
