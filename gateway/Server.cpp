// The module's values to Modbus TCP clients, from the poll thread's latest reading.
#include "gateway/Server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <modbus/modbus.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gateway/ModbusChecks.h"
#include "gateway/ModbusFrames.h"
#include "gateway/ModbusMap.h"
#include "gateway/ServePoller.h"
#include "platform/LocalTime.h"
#include "service/Errors.h"
#include "service/Interrupt.h"
#include "service/MessageText.h"
#include "service/ModuleLink.h"

namespace ctl {

namespace {

constexpr int kTcpHeader = static_cast<int>(kMbapHeader);
constexpr auto kSelectSlice = std::chrono::milliseconds(200);
// A request begun must be whole within this; a client that stalls in the middle of one
// loses its connection, and only its own (a Modbus TCP request is one small segment).
constexpr auto kFrameDeadline = std::chrono::seconds(2);
using Clock = std::chrono::steady_clock;

constexpr uint8_t kWriteCoil = 0x05;
constexpr uint8_t kWriteCoils = 0x0F;

std::mutex logMutex;

// One line on standard error with the local time, whole, whichever thread writes it.
void LogLine(const std::string& text) {
    const std::lock_guard<std::mutex> lock(logMutex);
    std::cerr << platform::IsoTimeNow() << " rq270ctl serve: " << text << std::endl;
}

std::string HostPort(const sockaddr* address, socklen_t size) {
    char host[NI_MAXHOST] = "?";
    char service[NI_MAXSERV] = "?";
    getnameinfo(address, size, host, sizeof host, service, sizeof service,
                NI_NUMERICHOST | NI_NUMERICSERV);
    const bool v6 = address->sa_family == AF_INET6;
    return (v6 ? "[" : "") + std::string(host) + (v6 ? "]:" : ":") + service;
}

std::string PeerName(int fd) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return "?";
    return HostPort(reinterpret_cast<sockaddr*>(&peer), size);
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
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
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

using Mapping = std::unique_ptr<modbus_mapping_t, void (*)(modbus_mapping_t*)>;
using Modbus = std::unique_ptr<modbus_t, void (*)(modbus_t*)>;

class Gateway {
  public:
    Gateway(modbus_t* ctx, modbus_mapping_t* mapping, ServePoller& poller, uint8_t module,
            uint8_t unit, bool writable)
        : ctx_(ctx),
          mapping_(mapping),
          poller_(poller),
          module_(module),
          unit_(unit),
          writable_(writable) {}

    // Answers one whole request of `length` bytes on the connection `fd`; false when the
    // connection is to be closed. Only requests that pass the protocol's checks reach
    // libmodbus, whose own exception replies sleep and drop what the client sent next.
    bool Answer(int fd, const uint8_t* query, int length, const std::string& peer) {
        fd_ = fd;
        // A lone module: its unit and the "no unit" 0xFF of Modbus TCP both address it.
        const uint8_t unit = query[kTcpHeader - 1];
        if (unit != unit_ && unit != 0xFF) return Exception(query, kGatewayTargetFailed);
        const uint8_t* pdu = query + kTcpHeader;
        const uint8_t refused =
            RequestException(pdu, static_cast<std::size_t>(length - kTcpHeader), writable_);
        if (refused != 0) return Exception(query, refused);
        if (pdu[0] == kWriteCoil || pdu[0] == kWriteCoils) return WriteCoils(query, length, peer);
        return Reply(query, length);
    }

  private:
    bool Exception(const uint8_t* query, uint8_t exception) {
        const std::array<uint8_t, 9> reply = ExceptionReply(query, exception);
        return send(fd_, reply.data(), reply.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(reply.size());
    }

    // Refreshes the tables from the latest values, then answers; a read of a value that is
    // not served as data (stale, not read, outputs unknown) gets its exception instead.
    bool Reply(const uint8_t* query, int length) {
        const ModuleSnapshot snapshot = poller_.Latest(module_);
        const uint8_t* pdu = query + kTcpHeader;
        const uint8_t function = pdu[0];
        if (function == 0x01 || function == 0x02 || function == 0x04) {
            const MapTable table = function == 0x01   ? MapTable::Coil
                                   : function == 0x02 ? MapTable::DiscreteInput
                                                      : MapTable::InputRegister;
            const uint8_t refused =
                ReadException(table, ModbusWord(pdu + 1), ModbusWord(pdu + 3), snapshot);
            if (refused != 0) return Exception(query, refused);
        }
        std::array<uint16_t, kInputRegisterCount> registers{};
        FillInputRegisters(snapshot, registers);
        std::copy(registers.begin(), registers.end(), mapping_->tab_input_registers);
        std::array<uint8_t, kDiscreteInputCount> inputs{};
        FillDiscreteInputs(snapshot, inputs);
        std::copy(inputs.begin(), inputs.end(), mapping_->tab_input_bits);
        std::array<uint8_t, kCoilCount> coils{};
        FillCoils(snapshot, coils);
        std::copy(coils.begin(), coils.end(), mapping_->tab_bits);
        return modbus_reply(ctx_, query, length, mapping_) >= 0;
    }

    // A coil write the checks passed: the outputs it sets go to the module.
    bool WriteCoils(const uint8_t* query, int length, const std::string& peer) {
        const uint8_t* pdu = query + kTcpHeader;
        const uint32_t first = ModbusWord(pdu + 1);
        uint32_t mask = 0;
        uint32_t values = 0;
        if (pdu[0] == kWriteCoil) {
            mask = 1u << first;
            values = ModbusWord(pdu + 3) == 0xFF00 ? mask : 0;
        } else {
            const uint32_t count = ModbusWord(pdu + 3);
            for (uint32_t n = 0; n < count; ++n) {
                mask |= 1u << (first + n);
                if ((pdu[6 + n / 8] >> (n % 8)) & 1) values |= 1u << (first + n);
            }
        }
        // Waited for here; the poll thread does it between two of its requests.
        std::promise<std::pair<ServePoller::WriteOutcome, std::string>> written;
        poller_.SubmitWrite(module_, mask, values,
                            [&written](ServePoller::WriteOutcome outcome, const std::string& e) {
                                written.set_value({outcome, e});
                            });
        const auto [outcome, error] = written.get_future().get();
        switch (outcome) {
            case ServePoller::WriteOutcome::Written:
                break;
            case ServePoller::WriteOutcome::Unknown:
                LogLine(Format(Tr("the outputs written by %s were refused: %s"), {peer, error}));
                return Exception(query, kServerDeviceFailure);
            case ServePoller::WriteOutcome::Busy:
                LogLine(Format(Tr("the outputs written by %s were refused: %s"), {peer, error}));
                return Exception(query, kServerDeviceBusy);
            case ServePoller::WriteOutcome::Failed:
                LogLine(Format(Tr("the outputs written by %s failed: %s"), {peer, error}));
                return Exception(query, kServerDeviceFailure);
        }
        return Reply(query, length);
    }

    modbus_t* ctx_;
    modbus_mapping_t* mapping_;
    int fd_ = -1;  // the connection being answered
    ServePoller& poller_;
    const uint8_t module_;  // the bus address served
    const uint8_t unit_;
    const bool writable_;
};

}  // namespace

int ServeModbusTcp(ModuleLink& link, const ServeSettings& settings) {
    const Listen& listen = settings.Where;
    const uint32_t unit = settings.Unit;
    const uint32_t pollMs = settings.PollMs;
    const uint32_t maxClients = settings.MaxClients;
    const bool writable = settings.Writable;

    // libmodbus builds the replies; the sockets and the framing are ours, so that no client
    // can make the loop wait on it.
    Modbus ctx(modbus_new_tcp("127.0.0.1", 0), modbus_free);
    Mapping mapping(modbus_mapping_new_start_address(0, kCoilCount, 0, kDiscreteInputCount, 0, 0, 0,
                                                     kInputRegisterCount),
                    modbus_mapping_free);
    if (!ctx || !mapping) throw Failure(Tr("cannot set up the Modbus server"));
    std::string where;
    const int server = ListenOn(listen, static_cast<int>(maxClients), where);
    if (server < 0) {
        const std::string asked = listen.Ipv6 ? "[" + listen.Address + "]" : listen.Address;
        throw Failure(Format(Tr("cannot listen on %s: %s"),
                             {asked + ":" + std::to_string(listen.Port), std::strerror(errno)}));
    }

    PollerSettings polling;
    polling.PollMs = pollMs;
    polling.ConfigEveryMs = settings.ConfigEveryMs;
    polling.StaleMs = settings.StaleMs;
    polling.StateFile = settings.StateFile;
    polling.WatchdogS = settings.WatchdogS;
    polling.SafeOutputs = settings.SafeOutputs;
    const uint8_t module = link.Data().ModuleAddress;
    ServePoller poller(link, {module}, polling, LogLine);
    poller.Start();
    LogLine(Format(writable ? Tr("serving Modbus TCP on %s, unit %s, outputs writable")
                            : Tr("serving Modbus TCP on %s, unit %s, read-only"),
                   {where, std::to_string(unit)}));

    Gateway gateway(ctx.get(), mapping.get(), poller, module, static_cast<uint8_t>(unit), writable);
    struct Client {
        int Fd;
        std::string Peer;
        ModbusFrameBuffer Bytes;
        Clock::time_point Begun;  // when the first byte of the request being cut came
    };
    // Reads what the client sent and answers every whole request in it; false when its
    // connection is to be closed.
    const auto serveClient = [&](Client& c) {
        const bool begun = c.Bytes.Started();
        const ssize_t got = recv(c.Fd, c.Bytes.Space(), c.Bytes.SpaceLeft(), MSG_DONTWAIT);
        if (got == 0) return false;  // the client closed
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR) return true;
            if (errno != ECONNRESET)
                LogLine(
                    Format(Tr("closed the connection of %s: %s"), {c.Peer, std::strerror(errno)}));
            return false;
        }
        c.Bytes.Took(static_cast<std::size_t>(got));
        if (!begun) c.Begun = Clock::now();
        for (;;) {
            switch (c.Bytes.Examine()) {
                case ModbusFrameBuffer::Next::Incomplete:
                    return true;
                case ModbusFrameBuffer::Next::Malformed:
                    LogLine(
                        Format(Tr("closed the connection of %s: a malformed request"), {c.Peer}));
                    return false;
                case ModbusFrameBuffer::Next::Frame:
                    break;
            }
            modbus_set_socket(ctx.get(), c.Fd);
            if (!gateway.Answer(c.Fd, c.Bytes.Frame(), static_cast<int>(c.Bytes.FrameLength()),
                                c.Peer))
                return false;
            c.Bytes.Consume();
            c.Begun = Clock::now();  // the next request's bytes, if any, came with this one
        }
    };
    std::vector<std::unique_ptr<Client>> clients;
    while (!Interrupted()) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(server, &readable);
        int highest = server;
        for (const auto& c : clients) {
            FD_SET(c->Fd, &readable);
            highest = std::max(highest, c->Fd);
        }
        timeval slice{0, std::chrono::microseconds(kSelectSlice).count()};
        const int ready = select(highest + 1, &readable, nullptr, nullptr, &slice);
        if (ready < 0) continue;  // a signal to look at
        if (ready > 0 && FD_ISSET(server, &readable)) {
            const int fd = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                const std::string peer = PeerName(fd);
                if (clients.size() >= maxClients) {
                    LogLine(Format(Tr("refused %s: already %s clients"),
                                   {peer, std::to_string(clients.size())}));
                    close(fd);
                } else {
                    LogLine(Format(Tr("client %s connected"), {peer}));
                    clients.push_back(std::make_unique<Client>(Client{fd, peer, {}, {}}));
                }
            }
        }
        const Clock::time_point now = Clock::now();
        for (auto c = clients.begin(); c != clients.end();) {
            bool keep = ready <= 0 || !FD_ISSET((*c)->Fd, &readable) || serveClient(**c);
            if (keep && (*c)->Bytes.Started() && now - (*c)->Begun > kFrameDeadline) {
                LogLine(Format(Tr("closed the connection of %s: its request stayed unfinished"),
                               {(*c)->Peer}));
                keep = false;
            }
            if (keep) {
                ++c;
                continue;
            }
            LogLine(Format(Tr("client %s disconnected"), {(*c)->Peer}));
            close((*c)->Fd);
            c = clients.erase(c);
        }
    }
    for (const auto& c : clients) close(c->Fd);
    modbus_set_socket(ctx.get(), -1);
    close(server);
    poller.Stop();
    LogLine(Tr("stopped"));
    return kExitOk;
}

}  // namespace ctl
