#include "drivers/UdpTransport.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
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

// What a request through the converter that got no reply says: a module that does not answer
// behind a working converter and a converter that does not pass the request on look the same
// on the network.
constexpr const char* kSilentText =
    "modul neodpověděl v nastaveném čase (nebo neodpovídá LAN konvertor; po síti to nelze "
    "rozlišit)";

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
    // Non-blocking: every wait is a poll to its deadline, which the kernel keeps to a fraction of
    // a millisecond, where a socket's receive timeout ends at a later tick of the kernel.
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return Result::SocketError;
    // The network's word that the converter cannot be reached (an ICMP port, host or network
    // unreachable) comes in the error queue, so a request ends at once instead of at its
    // deadline; without it the kernel passes on only a refused port.
    const int on = 1;
    if (setsockopt(fd_, IPPROTO_IP, IP_RECVERR, &on, sizeof on) != 0) {
        Close();
        return Result::SocketError;
    }
    // Connected: the kernel then delivers only datagrams from the converter.
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&peer_), sizeof peer_) != 0) {
        const int error = errno;
        Close();
        if (IsUnreachable(error)) return Unreachable(error);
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
        // No route to the converter's address: the network says so before anything goes out.
        if (sent < 0 && IsUnreachable(errno)) return Unreachable(errno);
        break;
    }
    return Result::NetworkError;
}

bool UdpTransport::FromConverter(const sockaddr_in& source) const {
    return source.sin_family == AF_INET && source.sin_addr.s_addr == peer_.sin_addr.s_addr &&
           source.sin_port == peer_.sin_port;
}

Result UdpTransport::Receive(std::vector<uint8_t>& frame, Clock::time_point deadline) {
    if (fd_ < 0) return Result::SocketError;
    uint8_t datagram[kDatagramBuffer];
    for (;;) {
        const PollResult ready = PollUntil(fd_, POLLIN, deadline);
        if (ready == PollResult::Deadline) return Result::Timeout;
        if (ready == PollResult::Failed) return Result::NetworkError;
        // The network's report that the converter cannot be reached ends the wait at once.
        const int refused = TakeNetworkError();
        if (IsUnreachable(refused)) return Unreachable(refused);
        sockaddr_in source{};
        socklen_t sourceSize = sizeof source;
        const ssize_t got = recvfrom(fd_, datagram, sizeof datagram, MSG_TRUNC | MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&source), &sourceSize);
        if (got < 0) {
            // EAGAIN: woken for nothing to read; the poll goes on to the deadline.
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            if (IsUnreachable(errno)) {
                const int error = errno;
                TakeNetworkError();
                return Unreachable(error);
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

int UdpTransport::TakeNetworkError() {
    int error = 0;
    for (int n = 0; n < kMaxFlushed; ++n) {
        sock_extended_err* report = nullptr;
        alignas(cmsghdr) uint8_t control[256];
        msghdr message{};
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (recvmsg(fd_, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) {
            if (errno == EINTR) continue;
            return error;  // the queue is empty
        }
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR) {
                report = reinterpret_cast<sock_extended_err*>(CMSG_DATA(c));
            }
        }
        // The latest report counts: the queue holds those of earlier datagrams before it.
        if (report != nullptr) error = static_cast<int>(report->ee_errno);
    }
    return error;
}

bool UdpTransport::IsUnreachable(int error) {
    return error == ECONNREFUSED || error == EHOSTUNREACH || error == ENETUNREACH ||
           error == EHOSTDOWN || error == ENONET;
}

Result UdpTransport::Unreachable(int error) const {
    char address[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &peer_.sin_addr, address, sizeof address);
    const std::string port = std::to_string(ntohs(peer_.sin_port));
    // The texts fit the 99 characters of Error's array with any address and port.
    std::string text = std::string("LAN konvertor je nedostupný: ");
    if (error == ECONNREFUSED) {
        text += std::string("na ") + address + " nic nepřijímá UDP port " + port +
                " (vypnutý, jiný port)";
    } else if (error == ENETUNREACH) {
        text += std::string("k adrese ") + address + " nevede síťová cesta (počítač v jiné síti)";
    } else {
        text += std::string("počítač ") + address + " v síti neodpovídá (vypnutý nebo jiná adresa)";
    }
    SetResultDetail(Result::Unreachable, text);
    return Result::Unreachable;
}

const char* UdpTransport::TimeoutText() const {
    return kSilentText;
}

void UdpTransport::Flush() {
    if (fd_ < 0) return;
    // Reports of the network about earlier datagrams are forgotten with them.
    TakeNetworkError();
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
