#pragma once
// The gateway's Modbus TCP connections, served by one thread that never waits on a client:
// non-blocking sockets, each with its own buffer of what it sent and of what it has still to
// read. A request whose answer needs the module (a write) is answered later, from the poll
// thread, while every other connection goes on being served; meanwhile its own connection is
// read no further, so its replies keep the order of its requests. A TLS connection is served
// the same way, its handshake too (gateway/TlsConnection), bounded in time.
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ctl {

// Where the gateway listens: a numeric address and a TCP port.
struct Listen {
    std::string Address = "127.0.0.1";
    uint32_t Port = 0;
    bool Ipv6 = false;
};

class AllowList;
class TlsContext;
struct ClientIdentity;

// A port served: plain Modbus TCP, to the clients of `Allow` when given, or Modbus TCP in TLS
// with the certificates of `Tls`.
struct Endpoint {
    Listen Where;
    const TlsContext* Tls = nullptr;
    const AllowList* Allow = nullptr;
};

struct ConnectionLimits {
    uint32_t MaxClients = 8;
    // A connection that sends nothing for this long is closed; 0: never.
    std::chrono::seconds IdleTimeout{60};
};

class TcpConnections {
  public:
    using Log = std::function<void(const std::string&)>;

    enum class Handled {
        Replied,  // the reply is in `out`
        Later,    // Complete() brings the reply; the connection waits for it
        Close,    // the connection is closed
    };
    // One whole request `frame` of `length` bytes from the connection `id` (`peer` its
    // address); appends its reply to `out` or says it comes later.
    using Handler =
        std::function<Handled(uint64_t id, const std::string& peer, const uint8_t* frame,
                              std::size_t length, std::vector<uint8_t>& out)>;

    // Listens as `listen` says; throws Failure when it cannot. `bound` is the address taken.
    TcpConnections(const Listen& listen, ConnectionLimits limits, Log log);
    // Listens on each of `endpoints` (their clients counted together against the limits).
    TcpConnections(const std::vector<Endpoint>& endpoints, ConnectionLimits limits, Log log);
    ~TcpConnections();
    TcpConnections(const TcpConnections&) = delete;
    TcpConnections& operator=(const TcpConnections&) = delete;

    const std::string& Bound() const { return listeners_.front().Bound; }
    const std::string& Bound(std::size_t endpoint) const { return listeners_[endpoint].Bound; }

    // From the handler (Run's thread): who the client of connection `id` proved to be, by its
    // certificate; null on plain TCP.
    const ClientIdentity* Identity(uint64_t id) const;

    // Serves until `stop` says so (asked at least every 200 ms).
    void Run(const Handler& handle, const std::function<bool()>& stop);

    // From any thread: the reply to the request of connection `id` that was handled Later.
    // A connection closed meanwhile drops it.
    void Complete(uint64_t id, std::vector<uint8_t> reply);

  private:
    struct Connection;
    struct Listener {
        int Fd = -1;
        std::string Bound;
        const TlsContext* Tls = nullptr;
        const AllowList* Allow = nullptr;
    };
    void Accept(const Listener& listener, std::vector<Connection>& clients);
    bool Handshake(Connection& c);
    bool Serve(Connection& c, const Handler& handle);
    bool Flush(Connection& c);
    void TakeCompletions(std::vector<Connection>& clients, const Handler& handle);
    void CloseAll(std::vector<Connection>& clients);

    ConnectionLimits limits_;
    Log log_;
    std::vector<Listener> listeners_;
    int wake_ = -1;  // an eventfd: completions are waiting
    uint64_t nextId_ = 1;
    std::map<uint64_t, const ClientIdentity*> identities_;  // of the TLS connections

    std::mutex mutex_;
    struct Completion {
        uint64_t Id;
        std::vector<uint8_t> Reply;
    };
    std::vector<Completion> completions_;
};

}  // namespace ctl
