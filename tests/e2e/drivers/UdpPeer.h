#pragma once
// A converter played by the test itself: a UDP socket on a loopback address that reads the
// library's request datagrams and sends whatever the test wants back, from itself or from
// another socket.
#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/Frame.h"

class UdpPeer {
  public:
    // Bound to a free port of `address`.
    explicit UdpPeer(const char* address = "127.0.0.1");
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    bool Valid() const { return fd_ >= 0; }
    uint16_t Port() const;

    // One request datagram, waiting up to five seconds; remembers who sent it and its tag
    // and command.
    bool Receive(uint16_t& transaction, drivers::RequestFrame& request);
    const sockaddr_in& Client() const { return client_; }
    // What a reply repeats of the last request received.
    const drivers::Echo& Echo() const { return echo_; }

    // A reply repeating the tag and command of the last request received, or `echo`.
    void Reply(uint16_t transaction, const drivers::ReplyFrame& reply) const;
    void Reply(uint16_t transaction, const drivers::ReplyFrame& reply, drivers::Echo echo) const;
    void SendTo(const sockaddr_in& to, const std::vector<uint8_t>& bytes) const;
    void Send(const std::vector<uint8_t>& bytes) const { SendTo(client_, bytes); }

  private:
    int fd_ = -1;
    sockaddr_in self_{};
    sockaddr_in client_{};
    drivers::Echo echo_;
};

template <typename Container>
std::vector<uint8_t> AsBytes(const Container& bytes) {
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
