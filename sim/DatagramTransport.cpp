/*
 * Wraps one non-blocking IPv4 UDP socket for use in a poll loop. After Open succeeds, the loop
 * waits on Fd, takes a datagram with Receive and gives the sender's UdpPeer back to Send for the
 * answer. Peer addresses and ports stay in network byte order on that path, so they are copied as
 * they are and converted only for display.
 */
#include "sim/DatagramTransport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/MessageCatalogue.h"

namespace sim {

std::string UdpPeer::Text() const {
    // The question mark stays if the address cannot be converted.
    char text[INET_ADDRSTRLEN] = "?";
    in_addr a{};
    a.s_addr = Address;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(Port));
}

DatagramTransport::~DatagramTransport() {
    // fd_ is -1 until Open gets a socket. Since copying is deleted, the descriptor has a single
    // owner and is closed once.
    if (fd_ >= 0) close(fd_);
}

bool DatagramTransport::Open(const std::string& address, uint16_t port, std::string& error) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    // Only a numeric address passes; a host name such as localhost is refused before a socket is
    // made.
    if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        error = platform::Format(platform::Tr("\"%s\" is not an IPv4 address"), {address});
        return false;
    }
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // On failure the socket stays in fd_ and the destructor closes it.
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = "bind " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
        return false;
    }
    // With port 0 the system chooses the port during bind, so the actual number has to be read
    // back.
    socklen_t length = sizeof local;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
    address_ = address;
    return true;
}

bool DatagramTransport::Receive(UdpPeer& from, std::vector<uint8_t>& bytes) {
    // Larger than any frame, so an oversized datagram is seen as such, not cut to size.
    uint8_t buffer[512];
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    for (;;) {
        // MSG_TRUNC makes the call return the datagram's real length even if the buffer was too
        // small: 600 bytes give 600, with 512 of them stored.
        const ssize_t got = recvfrom(fd_, buffer, sizeof buffer, MSG_TRUNC,
                                     reinterpret_cast<sockaddr*>(&peer), &length);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;  // EAGAIN: nothing waiting; other errors: nothing usable
        }
        from.Address = peer.sin_addr.s_addr;
        from.Port = peer.sin_port;
        // The copy is limited to what was stored. A datagram of 600 bytes ends up as 512 bytes and
        // the extra zero, 513 in all.
        bytes.assign(buffer, buffer + std::min<size_t>(static_cast<size_t>(got), sizeof buffer));
        if (static_cast<size_t>(got) > sizeof buffer) bytes.push_back(0);  // keeps it too long
        return true;
    }
}

// Reports no failure to the caller; only a call interrupted by a signal is repeated.
void DatagramTransport::Send(const UdpPeer& to, const std::vector<uint8_t>& bytes) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = to.Address;
    peer.sin_port = to.Port;
    // A full socket buffer loses the reply, as a busy network would; the client times out.
    while (sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&peer),
                  sizeof peer) < 0 &&
           errno == EINTR) {
    }
}

}  // namespace sim
