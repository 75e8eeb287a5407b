#include "drivers/UdpTransport.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

#include "drivers/Frame.h"
#include "drivers/LinkMonitor.h"
#include "drivers/Poll.h"
#include "drivers/ResultCodes.h"

namespace drivers {
namespace {

// Larger than any frame, so an oversized datagram shows up as one of the wrong length.
constexpr size_t kDatagramBuffer = 512;

// Datagrams discarded before a request at most; a flood beyond it is left to the numbers.
constexpr int kMaxFlushed = 256;

// The longest a kernel tick lasts on the systems we run on (250 Hz).
constexpr int kKernelTickMs = 4;

}  // namespace

UdpTransport::UdpTransport(in_addr address, uint16_t port, uint32_t seed) : numbers_(seed) {
    peer_.sin_family = AF_INET;
    peer_.sin_addr = address;
    peer_.sin_port = port;
    transaction_ = static_cast<uint16_t>(numbers_());
}

UdpTransport::~UdpTransport() {
    Close();
}

Result UdpTransport::Open() {
    Close();
    // Blocking, with a receive timeout: a reply that comes at once costs one call to take.
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    waitMs_ = -1;
    if (fd_ < 0) return Result::SocketError;
    // Connected: the kernel then delivers only datagrams from the converter.
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&peer_), sizeof peer_) != 0) {
        Close();
        return Result::SocketError;
    }
    return Result::Ok;
}

Result UdpTransport::SetSpeed(uint32_t baud) {
    // The converter runs the bus; the speed only has to be one the bus knows.
    return IsBusSpeed(baud) ? Result::Ok : Result::UnsupportedSpeed;
}

Result UdpTransport::Send(const uint8_t* frame, size_t size) {
    if (fd_ < 0) return Result::SocketError;
    if (size > kDatagramBuffer - kTransactionSize) return Result::InvalidArgument;
    uint8_t datagram[kDatagramBuffer];
    // Never the last number nor the one after it, the first guesses of a forger.
    const uint16_t last = transaction_;
    if (sent_) recent_[recentCount_++ % recent_.size()] = last;
    sent_ = true;
    do {
        transaction_ = static_cast<uint16_t>(numbers_());
    } while (transaction_ == last || transaction_ == static_cast<uint16_t>(last + 1));
    WriteTransaction(transaction_, datagram);
    std::copy(frame, frame + size, datagram + kTransactionSize);
    const size_t total = size + kTransactionSize;
    // A refusal left over from an earlier datagram is reported once and then forgotten.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t sent = send(fd_, datagram, total, 0);
        if (sent == static_cast<ssize_t>(total)) return Result::Ok;
        if (sent < 0 && (errno == EINTR || errno == ECONNREFUSED)) continue;
        break;
    }
    return Result::NetworkError;
}

bool UdpTransport::FromConverter(const sockaddr_in& source) const {
    return source.sin_family == AF_INET && source.sin_addr.s_addr == peer_.sin_addr.s_addr &&
           source.sin_port == peer_.sin_port;
}

bool UdpTransport::SetWait(int ms) {
    if (ms == waitMs_) return true;
    timeval wait{};
    wait.tv_sec = ms / 1000;
    wait.tv_usec = (ms % 1000) * 1000;
    if (setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0) return false;
    waitMs_ = ms;
    return true;
}

Result UdpTransport::Receive(std::vector<uint8_t>& frame, Clock::time_point deadline) {
    if (fd_ < 0) return Result::SocketError;
    uint8_t datagram[kDatagramBuffer];
    for (;;) {
        // A blocking receive with the socket's timeout takes a reply that comes in time with
        // one call, but the kernel rounds that timeout up to its next tick (up to 4 ms late,
        // which a scan pays on every silent address). So it waits only up to a tick before
        // the deadline, and poll, which keeps the deadline to the millisecond, waits the rest.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return Result::Timeout;
        int flags = MSG_TRUNC;
        if (left > kKernelTickMs) {
            if (!SetWait(static_cast<int>(left - kKernelTickMs))) return Result::NetworkError;
        } else {
            const PollResult ready = PollUntil(fd_, POLLIN, deadline);
            if (ready == PollResult::Deadline) return Result::Timeout;
            if (ready == PollResult::Failed) return Result::NetworkError;
            flags |= MSG_DONTWAIT;
        }
        sockaddr_in source{};
        socklen_t sourceSize = sizeof source;
        const ssize_t got = recvfrom(fd_, datagram, sizeof datagram, flags,
                                     reinterpret_cast<sockaddr*>(&source), &sourceSize);
        if (got < 0) {
            // EAGAIN: the wait ran out (the loop checks the deadline). ECONNREFUSED: nobody
            // listens at the converter's port yet; keep waiting as for a silent converter.
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ||
                errno == ECONNREFUSED) {
                continue;
            }
            return Result::NetworkError;
        }
        uint16_t number = 0;
        if (!FromConverter(source) ||
            !ReadTransaction(datagram, static_cast<size_t>(got), number) ||
            number != transaction_) {
            // foreign, stale or duplicated
            if (monitor_ != nullptr) {
                NoteDropped(source, datagram, std::min(static_cast<size_t>(got), sizeof datagram),
                            false);
            }
            continue;
        }
        const size_t size = std::min(static_cast<size_t>(got), sizeof datagram);
        frame.assign(datagram + kTransactionSize, datagram + size);
        // A truncated datagram keeps its true length so that it is judged malformed.
        if (static_cast<size_t>(got) > sizeof datagram) frame.resize(got - kTransactionSize);
        return Result::Ok;
    }
}

void UdpTransport::Flush() {
    if (fd_ < 0) return;
    uint8_t datagram[kDatagramBuffer];
    for (int n = 0; n < kMaxFlushed; ++n) {
        sockaddr_in source{};
        socklen_t sourceSize = sizeof source;
        const ssize_t got = recvfrom(fd_, datagram, sizeof datagram, MSG_DONTWAIT | MSG_TRUNC,
                                     reinterpret_cast<sockaddr*>(&source), &sourceSize);
        if (got < 0 && errno == EINTR) continue;
        // ECONNREFUSED: a refusal left over from an earlier datagram, forgotten with it.
        if (got < 0 && errno != ECONNREFUSED) return;
        if (got >= 0 && monitor_ != nullptr) {
            NoteDropped(source, datagram, std::min(static_cast<size_t>(got), sizeof datagram),
                        true);
        }
    }
}

bool UdpTransport::SentEarlier(uint16_t number) const {
    if (sent_ && number == transaction_) return true;
    const auto known = recent_.begin() + static_cast<long>(std::min(recentCount_, recent_.size()));
    return std::find(recent_.begin(), known, number) != known;
}

void UdpTransport::NoteDropped(const sockaddr_in& source, const uint8_t* datagram, size_t size,
                               bool flushed) const {
    const uint8_t* frame = size > kTransactionSize ? datagram + kTransactionSize : nullptr;
    const size_t frameSize = size > kTransactionSize ? size - kTransactionSize : 0;
    const std::string when = flushed ? ", waiting before the request" : "";
    uint16_t number = 0;
    if (!FromConverter(source)) {
        char address[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &source.sin_addr, address, sizeof address);
        monitor_->Dropped(
            Drop::ForeignSender, frame, frameSize,
            std::string("from ") + address + ":" + std::to_string(ntohs(source.sin_port)) + when);
    } else if (!ReadTransaction(datagram, size, number)) {
        monitor_->Dropped(Drop::NoFrame, nullptr, 0, "a datagram of " + ByteCount(size) + when);
    } else if (SentEarlier(number)) {
        // Duplicates and replies to requests that gave up carry an earlier number.
        monitor_->Dropped(
            Drop::Late, frame, frameSize,
            "transaction " + std::to_string(number) + (flushed ? when : " of an earlier request"));
    } else {
        monitor_->Dropped(Drop::ForeignSender, frame, frameSize,
                          "unknown transaction " + std::to_string(number) +
                              (flushed ? when : ", expected " + std::to_string(transaction_)));
    }
}

void UdpTransport::Drain(Clock::time_point) {
    // Nothing to wait for: Flush drops what comes late, and the numbers whatever comes later.
}

void UdpTransport::Close() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

}  // namespace drivers
