/*
 * Plays the peer of the simulator in tests, over a UDP socket connected to loopback or over a
 * terminal in raw mode. Each client owns one descriptor from constructor to destructor, and its
 * Receive waits against a steady-clock deadline. A datagram is handed back together with its
 * decoding error, while the serial side skips frames that do not decode and reads on until the
 * deadline.
 */
#include "tests/sim/LoopbackClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "sim/PtyTransport.h"

namespace simtest {

namespace {

// Waits for input on fd until the deadline; false when none came.
bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A passed deadline, or less than a whole millisecond left, ends the wait here; a negative
    // count given to poll would wait without limit.
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(left.count())) == 1;
}

std::chrono::steady_clock::time_point After(int ms) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

}  // namespace

drivers::RequestFrame Request(uint8_t address, uint8_t command, uint8_t channel,
                              std::array<uint8_t, 5> b) {
    drivers::RequestFrame f;
    f.Address = address;
    f.Command = command;
    f.Channel = channel;
    f.B = b;
    return f;
}

UdpClient::UdpClient(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Connecting a datagram socket sends nothing; it fixes the peer for send and makes the kernel
    // pass on only datagrams from that address and port.
    connect(fd_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
}

UdpClient::~UdpClient() {
    if (fd_ >= 0) close(fd_);
}

void UdpClient::Send(uint16_t transaction, const drivers::RequestFrame& frame, uint8_t tag) {
    const drivers::RequestDatagram d = drivers::EncodeRequestDatagram(transaction, frame, tag);
    if (send(fd_, d.data(), d.size(), 0) < 0) {
        // The receive that follows reports the missing reply.
    }
}

void UdpClient::SendBytes(const std::vector<uint8_t>& datagram) {
    if (send(fd_, datagram.data(), datagram.size(), 0) < 0) {
        // The receive that follows reports the missing reply.
    }
}

std::optional<UdpClient::Received> UdpClient::Receive(int timeoutMs) {
    if (!WaitReadable(fd_, After(timeoutMs))) return std::nullopt;
    uint8_t buffer[64];
    const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
    if (got < 0) return std::nullopt;
    Received r;
    // A datagram that fails to decode is still returned, so a test can tell a damaged reply from a
    // missing one.
    r.Error = drivers::DecodeReplyDatagram(buffer, static_cast<size_t>(got), r.Transaction, r.Frame,
                                           &r.Echo);
    return r;
}

PtyClient::PtyClient(const std::string& path, uint32_t rate) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return;
    termios t{};
    tcgetattr(fd_, &t);
    // Raw mode stops echo, line buffering and newline translation, which would alter binary
    // frames.
    cfmakeraw(&t);
    cfsetispeed(&t, sim::RateToSpeed(rate));
    cfsetospeed(&t, sim::RateToSpeed(rate));
    tcsetattr(fd_, TCSANOW, &t);
    tcflush(fd_, TCIOFLUSH);
}

PtyClient::~PtyClient() {
    if (fd_ >= 0) close(fd_);
}

void PtyClient::Send(const drivers::RequestFrame& frame, uint8_t tag) {
    const drivers::RequestBytes bytes = drivers::EncodeRequest(frame, tag);
    SendBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void PtyClient::SendBytes(const std::vector<uint8_t>& bytes) {
    if (write(fd_, bytes.data(), bytes.size()) < 0) {
        // The receive that follows reports the missing reply.
    }
}

std::optional<drivers::ReplyFrame> PtyClient::Receive(int timeoutMs) {
    // Fixed once, so bytes that trickle in cannot stretch the wait.
    const auto deadline = After(timeoutMs);
    drivers::StreamDeframer deframer(drivers::kReplyStart, drivers::kReplyFrameSize);
    while (WaitReadable(fd_, deadline)) {
        uint8_t byte = 0;
        // One byte at a time leaves what follows the frame in the terminal for the next call,
        // whose deframer starts empty.
        if (read(fd_, &byte, 1) != 1) return std::nullopt;
        if (!deframer.Feed(byte)) continue;
        drivers::ReplyFrame frame;
        const std::vector<uint8_t>& bytes = deframer.Frame();
        if (drivers::DecodeReply(bytes.data(), bytes.size(), frame, &lastEcho_) ==
            drivers::FrameError::None) {
            return frame;
        }
        deframer.Resync();
    }
    return std::nullopt;
}

}  // namespace simtest
