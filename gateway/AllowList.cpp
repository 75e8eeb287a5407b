/*
 * Turns CIDR texts into binary networks and tests client socket addresses against them. Add parses
 * one text, refuses it with a message or appends it to networks_. Allows reduces a client's
 * address to raw bytes and a family, then looks for a network of that family whose leading bits
 * agree. Both rest on addresses being in network byte order, so that the prefix is the front of
 * the array.
 */
#include "gateway/AllowList.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "platform/NumberConversion.h"
#include "service/MessageText.h"

namespace ctl {

namespace {

// Whether the first `bits` bits of `a` and `b` are the same.
bool SamePrefix(const uint8_t* a, const uint8_t* b, unsigned bits) {
    const unsigned whole = bits / 8;
    if (std::memcmp(a, b, whole) != 0) return false;
    // The bits left over sit at the top of the next byte: for /20, two whole bytes are compared,
    // then the third under the mask 0xF0. With no rest the function returns before reading
    // a[whole], which for /32 would lie past a four-byte address.
    const unsigned rest = bits % 8;
    if (rest == 0) return true;
    const uint8_t mask = static_cast<uint8_t>(0xFF << (8 - rest));
    return (a[whole] & mask) == (b[whole] & mask);
}

}  // namespace

bool AllowList::Add(const std::string& cidr, std::string& error) {
    Network network;
    const std::size_t slash = cidr.find('/');
    const std::string address = cidr.substr(0, slash);
    network.Ipv6 = address.find(':') != std::string::npos;
    const unsigned maxBits = network.Ipv6 ? 128 : 32;
    // An IPv4 address fills only the first four of the 16 bytes; the others stay zero.
    if (inet_pton(network.Ipv6 ? AF_INET6 : AF_INET, address.c_str(), network.Bytes.data()) != 1) {
        error = Format(Tr("\"%s\" is not an IPv4 or IPv6 address"), {address});
        return false;
    }
    network.PrefixBits = maxBits;
    if (slash != std::string::npos) {
        uint64_t bits = 0;
        if (!platform::ParseDigits(cidr.substr(slash + 1), 10, maxBits, bits)) {
            error = Format(Tr("\"%s\" is not a prefix length of 0-%s"),
                           {cidr.substr(slash + 1), std::to_string(maxBits)});
            return false;
        }
        network.PrefixBits = static_cast<unsigned>(bits);
    }
    // Host bits set below the prefix mean a typing slip more often than a network.
    std::array<uint8_t, 16> base{};
    for (unsigned n = 0; n < network.PrefixBits; ++n)
        base[n / 8] |= network.Bytes[n / 8] & static_cast<uint8_t>(0x80 >> (n % 8));
    if (std::memcmp(base.data(), network.Bytes.data(), maxBits / 8) != 0) {
        char text[INET6_ADDRSTRLEN] = "";
        inet_ntop(network.Ipv6 ? AF_INET6 : AF_INET, base.data(), text, sizeof text);
        error = Format(Tr("\"%s\" has bits set after its prefix: the network is %s/%s"),
                       {cidr, text, std::to_string(network.PrefixBits)});
        return false;
    }
    networks_.push_back(network);
    return true;
}

bool AllowList::Allows(const sockaddr* address) const {
    if (networks_.empty()) return true;
    const uint8_t* bytes = nullptr;
    bool ipv6 = false;
    uint8_t mapped[4];
    if (address->sa_family == AF_INET) {
        bytes = reinterpret_cast<const uint8_t*>(
            &reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
    } else if (address->sa_family == AF_INET6) {
        const in6_addr& a6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&a6)) {
            // An IPv4 client on a socket of both families is judged as IPv4.
            std::memcpy(mapped, a6.s6_addr + 12, 4);
            bytes = mapped;
        } else {
            bytes = a6.s6_addr;
            ipv6 = true;
        }
    } else {
        return false;
    }
    for (const Network& network : networks_)
        if (network.Ipv6 == ipv6 && SamePrefix(bytes, network.Bytes.data(), network.PrefixBits))
            return true;
    return false;
}

}  // namespace ctl
