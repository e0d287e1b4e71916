#pragma once

// A pseudo-terminal registered as a COM port through KALVORA_PORTS: the port under test opens
// the slave, the test plays the peer on the master.

#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "ReadWithin.h"

class PtyLine {
public:
    using Bytes = std::vector<uint8_t>;

    explicit PtyLine(const std::string& comName = "COM7", const std::string& morePorts = "") {
        char name[256];
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        slavePath_ = name;
        std::string ports = comName + "=" + slavePath_;
        if (!morePorts.empty()) {
            ports += "," + morePorts;
        }
        setenv("KALVORA_PORTS", ports.c_str(), 1);
    }
    ~PtyLine() {
        unsetenv("KALVORA_PORTS");
        close(slave_);
        HangUp();
    }
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    const std::string& SlavePath() const { return slavePath_; }

    // Closes the master, as when a USB adapter is pulled out: the line hangs up.
    void HangUp() {
        if (master_ >= 0) {
            close(master_);
            master_ = -1;
        }
    }

    // The terminal's settings as the kernel holds them, whoever set them.
    termios Settings() const {
        termios settings{};
        tcgetattr(slave_, &settings);
        return settings;
    }

    void Send(const Bytes& bytes) {
        if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            throw std::runtime_error("write to the pty master failed");
        }
    }

    // The next `count` bytes the port sent, or fewer when they do not come within the time.
    Bytes Receive(size_t count, int timeoutMs = 2000) {
        return ReadWithin(master_, count, timeoutMs);
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};
