/*
 * Plays the far end of a UDP link for a test. Receive waits for a request, decodes it and keeps
 * its sender, tag and command. Both forms of Reply encode a frame and send it to that sender, so
 * they need a Receive first. SendTo takes its target from the caller, so a socket that has
 * received nothing can send too.
 */
#include "tests/e2e/drivers/UdpPeer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

UdpPeer::UdpPeer(const char* address) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    self_.sin_family = AF_INET;
    socklen_t size = sizeof self_;
    // The port in self_ is still zero, so bind lets the system choose one. getsockname then writes
    // the chosen port back for Port() to return.
    if (inet_pton(AF_INET, address, &self_.sin_addr) != 1 ||
        bind(fd_, reinterpret_cast<const sockaddr*>(&self_), sizeof self_) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&self_), &size) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

UdpPeer::~UdpPeer() {
    if (fd_ >= 0) close(fd_);
}

uint16_t UdpPeer::Port() const {
    return ntohs(self_.sin_port);
}

bool UdpPeer::Receive(uint16_t& transaction, drivers::RequestFrame& request) {
    pollfd entry{fd_, POLLIN, 0};
    // Zero means the five seconds ran out, a negative value that poll failed.
    if (poll(&entry, 1, 5000) <= 0) return false;
    uint8_t datagram[512];
    socklen_t size = sizeof client_;
    const ssize_t got =
        recvfrom(fd_, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&client_), &size);
    uint8_t tag = 0;
    if (got <= 0 || drivers::DecodeRequestDatagram(datagram, static_cast<size_t>(got), transaction,
                                                   request, &tag) != drivers::FrameError::None) {
        return false;
    }
    echo_ = drivers::Echo{tag, request.Command};
    return true;
}

void UdpPeer::Reply(uint16_t transaction, const drivers::ReplyFrame& reply) const {
    Reply(transaction, reply, echo_);
}

void UdpPeer::Reply(uint16_t transaction, const drivers::ReplyFrame& reply,
                    drivers::Echo echo) const {
    Send(AsBytes(drivers::EncodeReplyDatagram(transaction, reply, echo)));
}

void UdpPeer::SendTo(const sockaddr_in& to, const std::vector<uint8_t>& bytes) const {
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}
