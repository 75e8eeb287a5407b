#pragma once
// The clients the plain Modbus TCP port lets in: networks written as CIDR ("10.0.0.0/8",
// "192.168.1.20", "fd00::/64"). An empty list lets everyone in.
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ctl {

class AllowList {
  public:
    // One network; false with the reason in `error` when `cidr` is none.
    bool Add(const std::string& cidr, std::string& error);
    bool Empty() const { return networks_.empty(); }
    // Whether the client at `address` (IPv4 or IPv6) lies in one of the networks.
    bool Allows(const sockaddr* address) const;

  private:
    struct Network {
        bool Ipv6 = false;
        std::array<uint8_t, 16> Bytes{};
        unsigned PrefixBits = 0;
    };
    std::vector<Network> networks_;
};

}  // namespace ctl
