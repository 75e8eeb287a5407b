#pragma once
// rq270-sim's UDP side: one socket bound to the listening address; each datagram is
// answered to its sender.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct UdpPeer {
    uint32_t Address = 0;      // network byte order
    uint16_t Port = 0;         // network byte order
    std::string Text() const;  // "127.0.0.1:40000"
};

class DatagramTransport {
  public:
    DatagramTransport() = default;
    ~DatagramTransport();
    DatagramTransport(const DatagramTransport&) = delete;
    DatagramTransport& operator=(const DatagramTransport&) = delete;

    // `address` is an IPv4 address text; port 0 takes any free port.
    bool Open(const std::string& address, uint16_t port, std::string& error);
    int Fd() const { return fd_; }
    uint16_t Port() const { return port_; }  // host byte order
    const std::string& Address() const { return address_; }

    // One waiting datagram; false when none is waiting.
    bool Receive(UdpPeer& from, std::vector<uint8_t>& bytes);
    void Send(const UdpPeer& to, const std::vector<uint8_t>& bytes);

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
    std::string address_;
};

}  // namespace sim
