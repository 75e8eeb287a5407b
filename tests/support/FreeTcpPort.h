#pragma once
// A TCP port of the loopback that nobody listens on just now, for a server a test starts.
//
// The port is taken below the system's range of ephemeral ports: a port the system hands out
// for bind(0) may be taken by any client socket of the tests running beside before the server
// binds it, and a client of this test could then reach another test's server. Below that range
// only another test's choice can meet it, and the process id spreads those apart.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

namespace test_support {

// The lowest ephemeral port (32768 when the system does not say).
inline int EphemeralPortsFrom() {
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0;
    return range >> low && low > 12000 ? low : 32768;
}

// Whether nothing is bound to `port` of the loopback now.
inline bool TcpPortFree(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return free;
}

// -1 when the system gives none.
inline int FreeTcpPort() {
    static std::atomic<unsigned> taken{0};
    constexpr int kFirst = 10000;
    const int span = EphemeralPortsFrom() - kFirst;
    const unsigned start = static_cast<unsigned>(getpid()) * 2654435761u;
    for (int attempt = 0; attempt < 200; ++attempt) {
        const unsigned k = start + 7919u * (taken++);
        const int port = kFirst + static_cast<int>(k % static_cast<unsigned>(span));
        if (TcpPortFree(port)) return port;
    }
    return -1;
}

}  // namespace test_support
