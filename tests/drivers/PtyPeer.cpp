#include "tests/drivers/PtyPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

PtyPeer::PtyPeer() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return;
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname(master_) == nullptr) {
        HangUp();
        return;
    }
    path_ = ptsname(master_);
}

PtyPeer::~PtyPeer() {
    HangUp();
}

bool PtyPeer::ReadRequest(drivers::RequestFrame& request) {
    drivers::StreamDeframer deframer(drivers::kRequestStart, drivers::kRequestFrameSize);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd entry{master_, POLLIN, 0};
        if (poll(&entry, 1, 100) <= 0) continue;
        uint8_t byte = 0;
        if (read(master_, &byte, 1) != 1) continue;
        if (!deframer.Feed(byte)) continue;
        const auto& frame = deframer.Frame();
        return drivers::DecodeRequest(frame.data(), frame.size(), request) ==
               drivers::FrameError::None;
    }
    return false;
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
    const int terminal = open(path_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (terminal < 0) return false;
    bool pending = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pending && std::chrono::steady_clock::now() < deadline) {
        int count = 0;
        pending = ioctl(terminal, FIONREAD, &count) == 0 && static_cast<size_t>(count) >= bytes;
        if (!pending) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(terminal);
    return pending;
}

void PtyPeer::HangUp() {
    if (master_ >= 0) close(master_);
    master_ = -1;
}
