#include "gateway/TcpConnections.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "gateway/AllowList.h"
#include "gateway/ModbusFrames.h"
#include "gateway/TlsConnection.h"
#include "gateway/TlsContext.h"
#include "service/Errors.h"
#include "service/MessageText.h"

namespace ctl {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollSliceMs = 200;
// A request begun must be whole within this; a client that stalls in the middle of one
// loses its connection, and only its own (a Modbus TCP request is one small segment).
constexpr auto kFrameDeadline = std::chrono::seconds(2);
// Replies a client has not taken, beyond what the kernel holds for it: some hundred requests
// ahead of its reading, it is closed rather than held in memory.
constexpr std::size_t kMaxUnsent = 64 * 1024;
constexpr int kSendBuffer = 64 * 1024;
// Requests answered from one connection before the others get their turn.
constexpr int kFramesPerTurn = 64;
// At the limit of clients, a connection silent this long (or for half the idle timeout, when
// shorter) gives way to a new one.
constexpr auto kGiveWayAfter = std::chrono::seconds(10);
// Keepalive: a peer that vanished without closing is found within about a minute.
constexpr int kKeepIdleS = 30;
constexpr int kKeepIntervalS = 10;
constexpr int kKeepCount = 3;
// A TLS handshake must be over within this, or the connection is closed: a client that
// starts one and stalls holds a place only so long (and never the thread).
constexpr auto kHandshakeDeadline = std::chrono::seconds(5);

std::string HostPort(const sockaddr* address, socklen_t size) {
    char host[NI_MAXHOST] = "?";
    char service[NI_MAXSERV] = "?";
    getnameinfo(address, size, host, sizeof host, service, sizeof service,
                NI_NUMERICHOST | NI_NUMERICSERV);
    const bool v6 = address->sa_family == AF_INET6;
    return (v6 ? "[" : "") + std::string(host) + (v6 ? "]:" : ":") + service;
}

// The listening socket on exactly the address given (an IPv6 one serves IPv6 only), or -1
// with errno set.
int ListenOn(const Listen& listen, int backlog, std::string& bound) {
    const int family = listen.Ipv6 ? AF_INET6 : AF_INET;
    sockaddr_storage address{};
    socklen_t size = 0;
    if (listen.Ipv6) {
        auto& a6 = reinterpret_cast<sockaddr_in6&>(address);
        a6.sin6_family = AF_INET6;
        a6.sin6_port = htons(static_cast<uint16_t>(listen.Port));
        inet_pton(AF_INET6, listen.Address.c_str(), &a6.sin6_addr);
        size = sizeof a6;
    } else {
        auto& a4 = reinterpret_cast<sockaddr_in&>(address);
        a4.sin_family = AF_INET;
        a4.sin_port = htons(static_cast<uint16_t>(listen.Port));
        inet_pton(AF_INET, listen.Address.c_str(), &a4.sin_addr);
        size = sizeof a4;
    }
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (listen.Ipv6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, backlog) != 0) {
        const int cause = errno;
        close(fd);
        errno = cause;
        return -1;
    }
    size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    bound = HostPort(reinterpret_cast<sockaddr*>(&address), size);
    return fd;
}

// What every accepted connection gets: replies sent at once (no waiting for the client's
// acknowledgement of the last one), a dead peer found, and a bounded send buffer so that a
// client that does not read is noticed.
void TuneConnection(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepIdleS, sizeof kKeepIdleS);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepIntervalS, sizeof kKeepIntervalS);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepCount, sizeof kKeepCount);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
}

}  // namespace

struct TcpConnections::Connection {
    uint64_t Id = 0;
    int Fd = -1;
    std::string Peer;
    ModbusFrameBuffer In;
    std::vector<uint8_t> Out;  // replies not yet taken by the kernel, from OutSent
    std::size_t OutSent = 0;
    Clock::time_point Heard;  // when it last sent a byte (or connected)
    Clock::time_point Begun;  // when the first byte of the request being cut came
    bool Waiting = false;     // for the reply of a request handled Later
    bool More = false;        // its turn ended with whole requests still held
    std::string Closing;      // why it is to be closed ("" for a plain disconnect)
    bool Close = false;
    std::unique_ptr<TlsConnection> Tls;  // null on plain TCP
    bool Handshaking = false;            // its TLS handshake is not over (since Begun)
    bool HandshakeWrites = false;        // and waits to write

    std::size_t Unsent() const { return Out.size() - OutSent; }
};

TcpConnections::TcpConnections(const Listen& listen, ConnectionLimits limits, Log log)
    : TcpConnections(std::vector<Endpoint>{{listen, nullptr, nullptr}}, limits, std::move(log)) {}

TcpConnections::TcpConnections(const std::vector<Endpoint>& endpoints, ConnectionLimits limits,
                               Log log)
    : limits_(limits), log_(std::move(log)) {
    const auto closeListeners = [this] {
        for (const Listener& l : listeners_) close(l.Fd);
    };
    for (const Endpoint& endpoint : endpoints) {
        Listener listener;
        listener.Tls = endpoint.Tls;
        listener.Allow = endpoint.Allow;
        const Listen& listen = endpoint.Where;
        listener.Fd = ListenOn(listen, static_cast<int>(limits.MaxClients), listener.Bound);
        if (listener.Fd < 0) {
            const int cause = errno;
            closeListeners();
            const std::string asked = listen.Ipv6 ? "[" + listen.Address + "]" : listen.Address;
            throw Failure(
                Format(Tr("cannot listen on %s: %s"),
                       {asked + ":" + std::to_string(listen.Port), std::strerror(cause)}));
        }
        listeners_.push_back(listener);
    }
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_ < 0) {
        closeListeners();
        throw Failure(Tr("cannot set up the Modbus server"));
    }
}

TcpConnections::~TcpConnections() {
    close(wake_);
    for (const Listener& l : listeners_) close(l.Fd);
}

const ClientIdentity* TcpConnections::Identity(uint64_t id) const {
    const auto found = identities_.find(id);
    return found == identities_.end() ? nullptr : found->second;
}

void TcpConnections::Complete(uint64_t id, std::vector<uint8_t> reply) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        completions_.push_back({id, std::move(reply)});
    }
    const uint64_t one = 1;
    // A full counter still wakes the loop; nothing to do about a failed write.
    [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
}

void TcpConnections::Accept(const Listener& listener, std::vector<Connection>& clients) {
    for (;;) {
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        const int fd = accept4(listener.Fd, reinterpret_cast<sockaddr*>(&peer), &size,
                               SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;  // none waiting (or a connection gone before it was taken)
        const std::string name = HostPort(reinterpret_cast<sockaddr*>(&peer), size);
        if (listener.Allow != nullptr &&
            !listener.Allow->Allows(reinterpret_cast<sockaddr*>(&peer))) {
            log_(Format(Tr("refused %s: not among the clients of --allow"), {name}));
            close(fd);
            continue;
        }
        const Clock::time_point now = Clock::now();
        const std::size_t open = static_cast<std::size_t>(std::count_if(
            clients.begin(), clients.end(), [](const Connection& c) { return !c.Close; }));
        if (open >= limits_.MaxClients) {
            // The connection silent longest gives way, if it has been silent long enough.
            const Clock::duration giveWay =
                limits_.IdleTimeout.count() > 0
                    ? std::min<Clock::duration>(kGiveWayAfter, limits_.IdleTimeout / 2)
                    : Clock::duration(kGiveWayAfter);
            Connection* oldest = nullptr;
            for (Connection& c : clients)
                if (!c.Close && !c.Waiting && c.Unsent() == 0 && !c.In.Started() &&
                    now - c.Heard >= giveWay && (oldest == nullptr || c.Heard < oldest->Heard))
                    oldest = &c;
            if (oldest == nullptr) {
                log_(Format(Tr("refused %s: already %s clients"), {name, std::to_string(open)}));
                close(fd);
                continue;
            }
            oldest->Close = true;
            oldest->Closing = Format(Tr("closed the connection of %s: idle, it gave way to %s"),
                                     {oldest->Peer, name});
        }
        TuneConnection(fd);
        Connection c;
        if (listener.Tls != nullptr) {
            try {
                c.Tls = std::make_unique<TlsConnection>(listener.Tls->Handle(), fd);
            } catch (const Failure& failure) {
                log_(Format(Tr("refused %s: %s"), {name, failure.what()}));
                close(fd);
                continue;
            }
            c.Handshaking = true;
            c.Begun = now;
            log_(Format(Tr("client %s connected to the TLS port"), {name}));
        } else {
            log_(Format(Tr("client %s connected"), {name}));
        }
        c.Id = nextId_++;
        c.Fd = fd;
        c.Peer = name;
        c.Heard = now;
        clients.push_back(std::move(c));
    }
}

bool TcpConnections::Handshake(Connection& c) {
    std::string error;
    c.HandshakeWrites = false;
    switch (c.Tls->Handshake(error)) {
        case TlsConnection::Io::Done:
            break;
        case TlsConnection::Io::WantRead:
            return true;
        case TlsConnection::Io::WantWrite:
            c.HandshakeWrites = true;
            return true;
        case TlsConnection::Io::Closed:
            c.Closing =
                Format(Tr("the TLS handshake of %s failed: it closed the connection"), {c.Peer});
            return false;
        case TlsConnection::Io::Failed:
            c.Closing = Format(Tr("the TLS handshake of %s failed: %s"), {c.Peer, error});
            return false;
    }
    c.Handshaking = false;
    c.Heard = Clock::now();
    const ClientIdentity& who = c.Tls->Identity();
    identities_[c.Id] = &who;
    const std::string role = who.Role            ? "\"" + Printable(*who.Role) + "\""
                             : who.RoleMalformed ? Tr("unreadable (it reads only)")
                                                 : Tr("none (it reads only)");
    log_(Format(Tr("client %s proved itself (%s, %s): subject \"%s\", role %s"),
                {c.Peer, who.Protocol, who.Suite, Printable(who.Subject), role}));
    return true;
}

bool TcpConnections::Flush(Connection& c) {
    while (c.Unsent() > 0) {
        if (c.Tls) {
            std::size_t sent = 0;
            std::string error;
            const TlsConnection::Io io =
                c.Tls->Write(c.Out.data() + c.OutSent, c.Unsent(), sent, error);
            if (io == TlsConnection::Io::Done) {
                c.OutSent += sent;
                continue;
            }
            if (io == TlsConnection::Io::WantRead || io == TlsConnection::Io::WantWrite) break;
            if (io == TlsConnection::Io::Failed)
                c.Closing = Format(Tr("closed the connection of %s: %s"), {c.Peer, error});
            return false;
        }
        const ssize_t sent =
            send(c.Fd, c.Out.data() + c.OutSent, c.Unsent(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
            if (errno != ECONNRESET && errno != EPIPE)
                c.Closing =
                    Format(Tr("closed the connection of %s: %s"), {c.Peer, std::strerror(errno)});
            return false;
        }
        c.OutSent += static_cast<std::size_t>(sent);
    }
    if (c.Unsent() == 0) {
        c.Out.clear();
        c.OutSent = 0;
    } else if (c.Unsent() > kMaxUnsent) {
        c.Closing =
            Format(Tr("closed the connection of %s: it does not read its replies"), {c.Peer});
        return false;
    }
    return true;
}

// Reads what the client sent and answers every whole request in it, a turn's worth at most;
// false when its connection is to be closed.
bool TcpConnections::Serve(Connection& c, const Handler& handle) {
    c.More = false;
    // A read that took less than it had room for left the kernel nothing more to give.
    bool drained = false;
    for (int frames = 0; !c.Waiting;) {
        switch (c.In.Examine()) {
            case ModbusFrameBuffer::Next::Malformed:
                c.Closing =
                    Format(Tr("closed the connection of %s: a malformed request"), {c.Peer});
                return false;
            case ModbusFrameBuffer::Next::Frame: {
                if (frames == kFramesPerTurn) {
                    c.More = true;
                    return Flush(c);
                }
                ++frames;
                const Handled handled =
                    handle(c.Id, c.Peer, c.In.Frame(), c.In.FrameLength(), c.Out);
                if (handled == Handled::Close) return false;
                c.Waiting = handled == Handled::Later;
                c.In.Consume();
                c.Begun = Clock::now();  // the next request's bytes, if any, came with this one
                continue;
            }
            case ModbusFrameBuffer::Next::Incomplete:
                break;
        }
        if (drained) break;
        const bool begun = c.In.Started();
        const std::size_t room = c.In.SpaceLeft();
        if (c.Tls) {
            std::size_t got = 0;
            std::string error;
            switch (c.Tls->Read(c.In.Space(), room, got, error)) {
                case TlsConnection::Io::Done:
                    break;
                case TlsConnection::Io::WantRead:
                case TlsConnection::Io::WantWrite:
                    return Flush(c);
                case TlsConnection::Io::Closed:
                    return false;
                case TlsConnection::Io::Failed:
                    c.Closing = Format(Tr("closed the connection of %s: %s"), {c.Peer, error});
                    return false;
            }
            // A record decrypted only in part is not in the socket any more: read on.
            drained = got < room && !c.Tls->Pending();
            c.In.Took(got);
            c.Heard = Clock::now();
            if (!begun) c.Begun = c.Heard;
            continue;
        }
        const ssize_t got = recv(c.Fd, c.In.Space(), room, MSG_DONTWAIT);
        if (got == 0) return false;  // the client closed
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
            if (errno != ECONNRESET)
                c.Closing =
                    Format(Tr("closed the connection of %s: %s"), {c.Peer, std::strerror(errno)});
            return false;
        }
        drained = static_cast<std::size_t>(got) < room;
        c.In.Took(static_cast<std::size_t>(got));
        c.Heard = Clock::now();
        if (!begun) c.Begun = c.Heard;
    }
    return Flush(c);
}

void TcpConnections::TakeCompletions(std::vector<Connection>& clients, const Handler& handle) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(wake_, &count, sizeof count);
    std::vector<Completion> done;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        done.swap(completions_);
    }
    for (Completion& completion : done) {
        const auto c = std::find_if(clients.begin(), clients.end(),
                                    [&](const Connection& x) { return x.Id == completion.Id; });
        if (c == clients.end() || c->Close) continue;
        c->Out.insert(c->Out.end(), completion.Reply.begin(), completion.Reply.end());
        c->Waiting = false;
        c->Begun = Clock::now();
        // The requests it sent meanwhile are answered now, in their order.
        if (!Serve(*c, handle))
            c->Close = true;
        else if (!c->Waiting && c->Tls && c->Tls->Pending())
            c->More = true;
    }
}

void TcpConnections::CloseAll(std::vector<Connection>& clients) {
    for (Connection& c : clients) {
        if (c.Tls) c.Tls->Shutdown();
        close(c.Fd);
    }
    clients.clear();
    identities_.clear();
}

void TcpConnections::Run(const Handler& handle, const std::function<bool()>& stop) {
    std::vector<Connection> clients;
    std::vector<pollfd> watched;
    while (!stop()) {
        watched.clear();
        for (const Listener& l : listeners_) watched.push_back({l.Fd, POLLIN, 0});
        watched.push_back({wake_, POLLIN, 0});
        const std::size_t first = watched.size();
        for (const Connection& c : clients) {
            short events = c.Waiting ? 0 : POLLIN;
            if (c.Unsent() > 0) events |= POLLOUT;
            if (c.Handshaking) events = c.HandshakeWrites ? POLLOUT : POLLIN;
            if (c.Tls && c.Tls->ReadWantsWrite()) events |= POLLOUT;
            watched.push_back({c.Fd, events, 0});
        }
        const bool more =
            std::any_of(clients.begin(), clients.end(), [](const Connection& c) { return c.More; });
        const int ready = poll(watched.data(), watched.size(), more ? 0 : kPollSliceMs);
        if (ready < 0 && errno != EINTR) break;
        // The connections of this round are those watched; Accept may add more after them.
        const std::size_t watchedClients = clients.size();
        if (ready >= 0) {
            for (std::size_t n = 0; n < watchedClients; ++n) {
                Connection& c = clients[n];
                const short got = watched[n + first].revents;
                if (c.Close || (got == 0 && !c.More)) continue;
                if (c.Handshaking) {
                    if (!Handshake(c)) c.Close = true;
                    // Requests may have come with the handshake's last bytes.
                    if (c.Close || c.Handshaking) continue;
                    c.More = true;
                }
                if (c.Waiting && (got & (POLLHUP | POLLERR))) {
                    c.Close = true;  // gone before its reply came
                    continue;
                }
                const bool readable = (got & (POLLIN | POLLHUP | POLLERR)) ||
                                      (c.Tls && c.Tls->ReadWantsWrite() && (got & POLLOUT));
                if ((got & POLLOUT) && !Flush(c)) c.Close = true;
                if (!c.Close && (c.More || readable) && !Serve(c, handle)) c.Close = true;
                // Decrypted requests wait in the connection, which poll does not see.
                if (!c.Close && !c.Waiting && c.Tls && c.Tls->Pending()) c.More = true;
            }
            if (watched[first - 1].revents & POLLIN) TakeCompletions(clients, handle);
            for (std::size_t n = 0; n < listeners_.size(); ++n)
                if (watched[n].revents & POLLIN) Accept(listeners_[n], clients);
        }
        const Clock::time_point now = Clock::now();
        for (Connection& c : clients) {
            if (c.Close) continue;
            if (c.Handshaking) {
                if (now - c.Begun > kHandshakeDeadline) {
                    c.Close = true;
                    c.Closing = Format(Tr("the TLS handshake of %s failed: not over within %s s"),
                                       {c.Peer, std::to_string(kHandshakeDeadline.count())});
                }
            } else if (!c.Waiting && c.In.Started() && now - c.Begun > kFrameDeadline) {
                c.Close = true;
                c.Closing = Format(Tr("closed the connection of %s: its request stayed unfinished"),
                                   {c.Peer});
            } else if (limits_.IdleTimeout.count() > 0 && !c.Waiting &&
                       now - c.Heard > limits_.IdleTimeout) {
                c.Close = true;
                c.Closing = Format(Tr("closed the connection of %s: idle for %s s"),
                                   {c.Peer, std::to_string(limits_.IdleTimeout.count())});
            }
        }
        for (auto c = clients.begin(); c != clients.end();) {
            if (!c->Close) {
                ++c;
                continue;
            }
            if (!c->Closing.empty()) log_(c->Closing);
            log_(Format(Tr("client %s disconnected"), {c->Peer}));
            identities_.erase(c->Id);
            if (c->Tls) c->Tls->Shutdown();
            close(c->Fd);
            c = clients.erase(c);
        }
    }
    CloseAll(clients);
}

}  // namespace ctl
