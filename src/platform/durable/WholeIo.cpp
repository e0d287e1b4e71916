/*
 * Loops over the raw read and write calls until every byte has moved or the end of the file is
 * reached, repeating any call a signal interrupted and returning the first other errno.
 */
#include <unistd.h>

#include <cerrno>

#include "Durable.h"

namespace platform {

int WriteWhole(int Fd, std::string_view Bytes) {
    while (!Bytes.empty()) {
        const ssize_t n = ::write(Fd, Bytes.data(), Bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        // A write that takes no bytes would loop forever, so it counts as an I/O error.
        if (n == 0) {
            return EIO;
        }
        Bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

int ReadWhole(int Fd, std::string& Bytes) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(Fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            return 0;
        }
        Bytes.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace platform
