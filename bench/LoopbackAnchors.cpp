/*
 * Gives benchmarks two loopback baselines to compare against: a UDP echo and a Modbus TCP register
 * read. Each pairs a server, which owns its socket and runs in the background, with a client
 * function that times a given number of request-reply exchanges one after another. The client
 * needs the port the server settled on during construction. A failed exchange is counted but adds
 * no time, so the timings describe successful round trips. The destructors end the serving thread
 * or process before they release what it uses.
 */
#include "bench/LoopbackAnchors.h"

#include <arpa/inet.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "drivers/Frame.h"

namespace {

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// After a bind to port 0 the kernel has picked the number, and getsockname is how to learn it. The
// zeroed address makes a failed call return 0.
uint16_t LocalPort(int fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

// A port that was free a moment ago, for a server that wants a number rather than 0.
uint16_t FreeTcpPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(0);
    bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const uint16_t port = LocalPort(fd);
    close(fd);
    return port;
}

}  // namespace

// The socket is bound before the thread or child starts, so a datagram sent right after
// construction waits in the socket's queue. On failure fd_ is -1 and nothing is started.
UdpEchoServer::UdpEchoServer(bool ownProcess) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in address = Loopback(0);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        return;
    }
    port_ = LocalPort(fd_);
    if (!ownProcess) {
        thread_ = std::thread([this] { Serve(); });
        return;
    }
    child_ = fork();  // before any thread of this process exists
    if (child_ == 0) {
        // The child has its own copy of stop_, so the parent's change never reaches it; SIGTERM
        // ends it, also when the parent dies first.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        Serve();
        _exit(0);
    }
}

void UdpEchoServer::Serve() {
    uint8_t reply[drivers::kReplyDatagramSize] = {};
    uint8_t request[64];
    while (!stop_) {
        pollfd entry{fd_, POLLIN, 0};
        // The 100 ms limit lets the loop look at stop_ again when no datagram comes, which bounds
        // the destructor's wait for the thread.
        if (poll(&entry, 1, 100) <= 0) continue;
        sockaddr_in client{};
        socklen_t size = sizeof client;
        const ssize_t got =
            recvfrom(fd_, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&client), &size);
        // Covers a failed receive (-1) as well as a datagram too short to hold the two-byte tag
        // echoed below.
        if (got < 2) continue;
        reply[0] = request[0];
        reply[1] = request[1];
        sendto(fd_, reply, sizeof reply, 0, reinterpret_cast<const sockaddr*>(&client), size);
    }
}

UdpEchoServer::~UdpEchoServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    // A failed fork leaves -1 here, and kill(-1) would signal every process this user may signal.
    if (child_ > 0) {
        kill(child_, SIGTERM);
        waitpid(child_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
}

Samples UdpPingPong(uint16_t port, int count) {
    Samples samples;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in server = Loopback(port);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        samples.Failures = count;
        return samples;
    }
    uint8_t request[drivers::kRequestDatagramSize] = {};
    uint8_t reply[64];
    for (int i = 0; i < count; ++i) {
        // The tag ties a reply to its request: i = 300 sends 44 and 1. It repeats after 65536
        // exchanges.
        request[0] = static_cast<uint8_t>(i);
        request[1] = static_cast<uint8_t>(i >> 8);
        const auto start = BenchClock::now();
        const bool ok =
            send(fd, request, sizeof request, 0) == sizeof request &&
            recv(fd, reply, sizeof reply, 0) == static_cast<ssize_t>(drivers::kReplyDatagramSize);
        // The clock stops before the tag is compared, so checking is not timed.
        const auto end = BenchClock::now();
        if (ok && reply[0] == request[0] && reply[1] == request[1]) {
            samples.Add(start, end);
        } else {
            ++samples.Failures;
        }
    }
    close(fd);
    return samples;
}

struct ModbusServer::State {
    modbus_t* context = nullptr;
    modbus_mapping_t* mapping = nullptr;
    int listener = -1;
};

// An early return leaves valid_ unset and the destructor frees whatever was created.
ModbusServer::ModbusServer() : state_(std::make_unique<State>()) {
    port_ = FreeTcpPort();
    state_->context = modbus_new_tcp("127.0.0.1", port_);
    state_->mapping = modbus_mapping_new(0, 0, 4, 0);
    if (state_->context == nullptr || state_->mapping == nullptr) return;
    for (int i = 0; i < 4; ++i) state_->mapping->tab_registers[i] = static_cast<uint16_t>(i + 1);
    state_->listener = modbus_tcp_listen(state_->context, 1);
    if (state_->listener < 0) return;
    valid_ = true;
    // One client at a time, until the listening socket is shut down.
    thread_ = std::thread([state = state_.get()] {
        uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        while (modbus_tcp_accept(state->context, &state->listener) >= 0) {
            for (;;) {
                const int size = modbus_receive(state->context, query);
                if (size < 0) break;  // the client closed the connection
                if (size > 0) modbus_reply(state->context, query, size, state->mapping);
            }
            modbus_close(state->context);
        }
    });
}

ModbusServer::~ModbusServer() {
    // Shutdown wakes a thread blocked in accept. A thread serving a client first needs that client
    // to disconnect, so clients must close before the join can finish.
    if (state_->listener >= 0) shutdown(state_->listener, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (state_->listener >= 0) close(state_->listener);
    if (state_->mapping != nullptr) modbus_mapping_free(state_->mapping);
    if (state_->context != nullptr) modbus_free(state_->context);
}

Samples ModbusReads(uint16_t port, int count) {
    Samples samples;
    modbus_t* context = modbus_new_tcp("127.0.0.1", port);
    if (context == nullptr || modbus_connect(context) != 0) {
        if (context != nullptr) modbus_free(context);
        samples.Failures = count;
        return samples;
    }
    uint16_t registers[4];
    for (int i = 0; i < count; ++i) {
        const auto start = BenchClock::now();
        const int read = modbus_read_registers(context, 0, 4, registers);
        const auto end = BenchClock::now();
        // The server fills its registers with 1 to 4, so the last must read 4.
        if (read == 4 && registers[3] == 4) {
            samples.Add(start, end);
        } else {
            ++samples.Failures;
        }
    }
    modbus_close(context);
    modbus_free(context);
    return samples;
}
