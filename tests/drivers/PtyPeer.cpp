#include "tests/drivers/PtyPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

PtyPeer::PtyPeer() : deframer_(drivers::kRequestStart, drivers::kRequestFrameSize) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return;
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname(master_) == nullptr) {
        HangUp();
        return;
    }
    path_ = ptsname(master_);
    // Opened before the code under test opens the terminal and takes it exclusively, so
    // the test can still look at the terminal side (and the pair stays up in between).
    terminal_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (terminal_ < 0) HangUp();
}

PtyPeer::~PtyPeer() {
    HangUp();
}

bool PtyPeer::ReadRequest(drivers::RequestFrame& request, uint8_t* tag, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd entry{master_, POLLIN, 0};
        if (poll(&entry, 1, left > 0 ? static_cast<int>(left) : 0) <= 0) {
            if (Clock::now() >= deadline) return false;
            continue;
        }
        uint8_t byte = 0;
        if (read(master_, &byte, 1) != 1) continue;
        if (!deframer_.Feed(byte)) continue;
        const auto& frame = deframer_.Frame();
        return drivers::DecodeRequest(frame.data(), frame.size(), request, tag) ==
               drivers::FrameError::None;
    }
}

void PtyPeer::Write(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(master_, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        done += static_cast<size_t>(written);
    }
}

bool PtyPeer::WaitPending(size_t bytes) {
    if (terminal_ < 0) return false;
    bool pending = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pending && std::chrono::steady_clock::now() < deadline) {
        int count = 0;
        pending = ioctl(terminal_, FIONREAD, &count) == 0 && static_cast<size_t>(count) >= bytes;
        if (!pending) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pending;
}

bool PtyPeer::BlockOutput() {
    // Raw on this end too: a line discipline that waits for a line end would throw bytes
    // away once its buffer is full, and the output would creep on.
    termios raw{};
    if (tcgetattr(master_, &raw) != 0) return false;
    cfmakeraw(&raw);
    if (tcsetattr(master_, TCSANOW, &raw) != 0) return false;
    if (terminal_ < 0) return false;
    const std::vector<uint8_t> filler(256, 0x00);
    // The terminal hands what it holds on to this end's buffer a moment later, which makes
    // room again: full means full once more after a pause. Bounded: a terminal buffer holds
    // some kilobytes, never megabytes.
    size_t total = 0;
    bool full = false;
    for (int round = 0; round < 100 && !full && total < (1u << 22); ++round) {
        size_t added = 0;
        for (;;) {
            const ssize_t written = write(terminal_, filler.data(), filler.size());
            if (written > 0) {
                added += static_cast<size_t>(written);
                continue;
            }
            if (written < 0 && errno == EINTR) continue;
            break;
        }
        total += added;
        full = round > 0 && added == 0;
        if (!full) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return full;
}

size_t PtyPeer::ReadAll() {
    size_t total = 0;
    uint8_t buffer[4096];
    for (;;) {
        pollfd entry{master_, POLLIN, 0};
        if (poll(&entry, 1, 0) <= 0) return total;
        const ssize_t got = read(master_, buffer, sizeof buffer);
        if (got <= 0) return total;
        total += static_cast<size_t>(got);
    }
}

uint32_t PtyPeer::LineRate() const {
    termios t{};
    if (tcgetattr(master_, &t) != 0) return 0;
    switch (cfgetospeed(&t)) {
        case B9600:
            return 9600;
        case B19200:
            return 19200;
        case B115200:
            return 115200;
        default:
            return 0;
    }
}

void PtyPeer::HangUp() {
    if (terminal_ >= 0) close(terminal_);
    terminal_ = -1;
    if (master_ >= 0) close(master_);
    master_ = -1;
}
