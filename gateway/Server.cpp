// The modules' values to Modbus TCP clients, from the poll threads' latest readings.
#include "gateway/Server.h"

#include <array>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gateway/ModbusChecks.h"
#include "gateway/ModbusFrames.h"
#include "gateway/ModbusMap.h"
#include "gateway/ModbusReplies.h"
#include "gateway/ServeMqtt.h"
#include "gateway/TlsConnection.h"
#include "gateway/WriteAudit.h"
#include "platform/LocalTime.h"
#include "platform/Version.h"
#include "service/Errors.h"
#include "service/Interrupt.h"
#include "service/MessageText.h"
#include "service/ModuleLink.h"

namespace ctl {

namespace {

// Modbus TCP's "no unit": with one module served, it addresses that module.
constexpr uint8_t kNoUnit = 0xFF;

std::mutex logMutex;

// One line on standard error with the local time, whole, whichever thread writes it.
void LogLine(const std::string& text) {
    const std::lock_guard<std::mutex> lock(logMutex);
    std::cerr << platform::IsoTimeNow() << " rq270ctl serve: " << text << std::endl;
}

// The module a unit identifier asks for.
struct Target {
    ServePoller* Poller = nullptr;
    uint8_t Address = 0;
};

// The outputs a write request sets: which of the 32 and to what.
struct OutputChange {
    uint32_t Mask = 0;
    uint32_t Values = 0;
};

// A write whose checks passed, as outputs (coils 0-31 are DOUT0-31; the output word's
// registers hold its high and its low half).
OutputChange ChangeOf(const uint8_t* pdu) {
    const uint32_t first = ModbusWord(pdu + 1);
    OutputChange change;
    switch (pdu[0]) {
        case kWriteCoil:
            change.Mask = 1u << first;
            change.Values = ModbusWord(pdu + 3) == 0xFF00 ? change.Mask : 0;
            break;
        case kWriteCoils: {
            const uint32_t count = ModbusWord(pdu + 3);
            for (uint32_t n = 0; n < count; ++n) {
                change.Mask |= 1u << (first + n);
                if ((pdu[6 + n / 8] >> (n % 8)) & 1) change.Values |= 1u << (first + n);
            }
            break;
        }
        case kWriteRegister: {
            const uint32_t shift = first == kRegDout ? 16 : 0;
            change.Mask = 0xFFFFu << shift;
            change.Values = static_cast<uint32_t>(ModbusWord(pdu + 3)) << shift;
            break;
        }
        case kWriteRegisters: {
            const uint32_t count = ModbusWord(pdu + 3);
            for (uint32_t n = 0; n < count; ++n) {
                const uint32_t shift = first + n == kRegDout ? 16 : 0;
                change.Mask |= 0xFFFFu << shift;
                change.Values |= static_cast<uint32_t>(ModbusWord(pdu + 6 + 2 * n)) << shift;
            }
            break;
        }
        default:
            break;
    }
    return change;
}

// What Read Device Identification tells of a module.
DeviceObjects DeviceObjectsOf(const ModuleSnapshot& snapshot) {
    std::string name = snapshot.Name;
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    return {name,
            name,
            snapshot.Version,
            "",
            "RQ-270 remote I/O module",
            name,
            "rq270ctl serve " + std::string(platform::kVersion)};
}

bool IsWrite(uint8_t function) {
    return function == kWriteCoil || function == kWriteCoils || function == kWriteRegister ||
           function == kWriteRegisters;
}

class Gateway {
  public:
    Gateway(std::map<uint8_t, Target> units, bool writable, TcpConnections& connections,
            const ClientRoles& roles, WriteAudit& audit)
        : units_(std::move(units)),
          writable_(writable),
          connections_(connections),
          roles_(roles),
          audit_(audit) {}

    TcpConnections::Handled Answer(uint64_t id, const std::string& peer, const uint8_t* query,
                                   std::size_t length, std::vector<uint8_t>& out) {
        using Handled = TcpConnections::Handled;
        const uint8_t unit = query[kMbapHeader - 1];
        auto target = units_.find(unit);
        if (target == units_.end() && unit == kNoUnit && units_.size() == 1)
            target = units_.begin();
        if (target == units_.end()) {
            AppendExceptionReply(out, query, kGatewayTargetFailed);
            return Handled::Replied;
        }
        const uint8_t* pdu = query + kMbapHeader;
        // On the TLS port the client's role decides on a write, once the request is sound.
        const ClientIdentity* who = connections_.Identity(id);
        const uint8_t refused =
            RequestException(pdu, length - kMbapHeader, writable_ || who != nullptr);
        if (refused != 0) {
            if (refused == kIllegalFunction && IsWrite(pdu[0]) &&
                RequestException(pdu, length - kMbapHeader, true) == 0)
                audit_.Record(
                    Audited(peer, who, target->first, ChangeOf(pdu), AuditedWrite::Outcome::Refused,
                            Tr("the outputs are read-only (no --writable)")),
                    LogLine);
            AppendExceptionReply(out, query, refused);
            return Handled::Replied;
        }
        if (IsWrite(pdu[0]) && who != nullptr) {
            const OutputChange change = ChangeOf(pdu);
            if (!roles_.MayWrite(who->Role, change.Mask)) {
                const uint32_t allowed = roles_.WritableCoils(who->Role);
                const std::string why =
                    !who->Role ? Tr("a certificate without a role reads only")
                    : allowed == 0
                        ? Format(Tr("the role \"%s\" reads only"), {Printable(*who->Role)})
                        : Format(Tr("the role \"%s\" may write coils %s only"),
                                 {Printable(*who->Role), CoilList(allowed)});
                audit_.Record(
                    Audited(peer, who, target->first, change, AuditedWrite::Outcome::Refused, why),
                    LogLine);
                AppendExceptionReply(out, query, kIllegalFunction);
                return Handled::Replied;
            }
        }
        switch (pdu[0]) {
            case kWriteCoil:
            case kWriteCoils:
            case kWriteRegister:
            case kWriteRegisters:
                Write(id, peer, target->first, target->second, query, who);
                return Handled::Later;
            default:
                Read(target->second, query, out);
                return Handled::Replied;
        }
    }

  private:
    static AuditedWrite Audited(const std::string& peer, const ClientIdentity* who, uint8_t unit,
                                const OutputChange& change, AuditedWrite::Outcome outcome,
                                const std::string& detail) {
        AuditedWrite write;
        write.Client = peer;
        if (who != nullptr) {
            write.Tls = true;
            write.Subject = who->Subject;
            write.Role = who->Role;
        }
        write.Unit = unit;
        write.Mask = change.Mask;
        write.Values = change.Values;
        write.Result = outcome;
        write.Detail = detail;
        return write;
    }

    // A read answered from the latest values, or 0x0B where they are not data.
    void Read(const Target& target, const uint8_t* query, std::vector<uint8_t>& out) {
        const uint8_t* pdu = query + kMbapHeader;
        const ModuleSnapshot snapshot = target.Poller->Latest(target.Address);
        if (pdu[0] == kEncapsulated) {
            if (snapshot.Name.empty()) {
                AppendExceptionReply(out, query, kGatewayTargetFailed);
                return;
            }
            const uint8_t refused =
                AppendDeviceIdentification(out, query, DeviceObjectsOf(snapshot));
            if (refused != 0) AppendExceptionReply(out, query, refused);
            return;
        }
        const uint16_t first = ModbusWord(pdu + 1);
        const uint16_t count = ModbusWord(pdu + 3);
        const MapTable table = pdu[0] == kReadCoils            ? MapTable::Coil
                               : pdu[0] == kReadDiscreteInputs ? MapTable::DiscreteInput
                                                               : MapTable::InputRegister;
        const uint8_t stale = ReadException(table, first, count, snapshot);
        if (stale != 0) {
            AppendExceptionReply(out, query, stale);
            return;
        }
        switch (pdu[0]) {
            case kReadCoils: {
                std::array<uint8_t, kCoilCount> bits{};
                FillCoils(snapshot, bits);
                AppendBitsReply(out, query, bits.data() + first, count);
                break;
            }
            case kReadDiscreteInputs: {
                std::array<uint8_t, kDiscreteInputCount> bits{};
                FillDiscreteInputs(snapshot, bits);
                AppendBitsReply(out, query, bits.data() + first, count);
                break;
            }
            case kReadHoldingRegisters:
            case kReadInputRegisters: {
                std::array<uint16_t, kInputRegisterCount> registers{};
                FillInputRegisters(snapshot, registers);
                AppendRegistersReply(out, query, registers.data() + first, count);
                break;
            }
            default:
                AppendExceptionReply(out, query, kIllegalFunction);
                break;
        }
    }

    // A write handed to the module's poll thread; its reply comes when the module took it.
    void Write(uint64_t id, const std::string& peer, uint8_t unit, const Target& target,
               const uint8_t* query, const ClientIdentity* who) {
        const OutputChange change = ChangeOf(query + kMbapHeader);
        // The request's header and first data bytes are all a reply repeats.
        std::array<uint8_t, kMbapHeader + 5> head{};
        std::copy(query, query + head.size(), head.begin());
        TcpConnections& connections = connections_;
        WriteAudit& audit = audit_;
        // A copy: the connection may be gone when the module answers.
        AuditedWrite audited =
            Audited(peer, who, unit, change, AuditedWrite::Outcome::Written, std::string());
        target.Poller->SubmitWrite(
            target.Address, change.Mask, change.Values,
            [&connections, &audit, audited, id, peer, head](ServePoller::WriteOutcome outcome,
                                                            const std::string& error) mutable {
                std::vector<uint8_t> reply;
                switch (outcome) {
                    case ServePoller::WriteOutcome::Written:
                        AppendEchoReply(reply, head.data());
                        break;
                    case ServePoller::WriteOutcome::Busy:
                        LogLine(Format(Tr("the outputs written by %s were refused: %s"),
                                       {peer, error}));
                        AppendExceptionReply(reply, head.data(), kServerDeviceBusy);
                        audited.Result = AuditedWrite::Outcome::Refused;
                        break;
                    case ServePoller::WriteOutcome::Unknown:
                        LogLine(Format(Tr("the outputs written by %s were refused: %s"),
                                       {peer, error}));
                        AppendExceptionReply(reply, head.data(), kServerDeviceFailure);
                        audited.Result = AuditedWrite::Outcome::Refused;
                        break;
                    case ServePoller::WriteOutcome::Failed:
                        LogLine(Format(Tr("the outputs written by %s failed: %s"), {peer, error}));
                        AppendExceptionReply(reply, head.data(), kServerDeviceFailure);
                        audited.Result = AuditedWrite::Outcome::Failed;
                        break;
                }
                audited.Detail = error;
                audit.Record(audited, LogLine);
                connections.Complete(id, std::move(reply));
            });
    }

    const std::map<uint8_t, Target> units_;
    const bool writable_;
    TcpConnections& connections_;
    const ClientRoles& roles_;
    WriteAudit& audit_;
};

}  // namespace

std::vector<std::unique_ptr<ServePoller>> PollersOf(const std::vector<ServedLink>& links,
                                                    const ServeSettings& settings) {
    std::vector<std::unique_ptr<ServePoller>> pollers;
    for (const ServedLink& link : links) {
        std::vector<uint8_t> addresses;
        for (const ServedModule& module : link.Modules) addresses.push_back(module.Address);
        PollerSettings polling = settings.Polling;
        polling.StateFile = link.StateFile;
        pollers.push_back(std::make_unique<ServePoller>(*link.Link, addresses, polling, LogLine));
    }
    return pollers;
}

int ServeModbusTcp(const std::vector<ServedLink>& links, const ServeSettings& settings) {
    const GatewaySecurity& security = settings.Security;
    std::vector<Endpoint> endpoints;
    if (security.PlainTcp)
        endpoints.push_back(
            {settings.Where, nullptr, security.Allow.Empty() ? nullptr : &security.Allow});
    if (security.TlsWhere) endpoints.push_back({*security.TlsWhere, security.Tls.get(), nullptr});
    TcpConnections connections(endpoints, settings.Limits, LogLine);
    const std::shared_ptr<WriteAudit> audit =
        security.Audit ? security.Audit : std::make_shared<WriteAudit>(std::string());
    const std::vector<std::unique_ptr<ServePoller>> pollers = PollersOf(links, settings);
    std::map<uint8_t, Target> units;
    std::string unitList;
    for (std::size_t n = 0; n < links.size(); ++n)
        for (const ServedModule& module : links[n].Modules)
            units[module.Unit] = {pollers[n].get(), module.Address};
    for (const auto& [unit, target] : units)
        unitList += (unitList.empty() ? "" : ", ") + std::to_string(unit);
    const std::unique_ptr<MqttPublisher> mqtt = MqttOf(links, pollers, settings, LogLine);
    for (const auto& poller : pollers) poller->Start();
    if (mqtt) mqtt->Start();
    const bool one = units.size() == 1;
    if (security.PlainTcp)
        LogLine(Format(settings.Writable
                           ? (one ? Tr("serving Modbus TCP on %s, unit %s, outputs writable")
                                  : Tr("serving Modbus TCP on %s, units %s, outputs writable"))
                           : (one ? Tr("serving Modbus TCP on %s, unit %s, read-only")
                                  : Tr("serving Modbus TCP on %s, units %s, read-only")),
                       {connections.Bound(0), unitList}));
    if (security.TlsWhere)
        LogLine(Format(one ? Tr("serving Modbus TCP in TLS on %s, unit %s, the outputs written "
                                "as the client's role allows")
                           : Tr("serving Modbus TCP in TLS on %s, units %s, the outputs written "
                                "as the client's role allows"),
                       {connections.Bound(endpoints.size() - 1), unitList}));

    Gateway gateway(units, settings.Writable, connections, security.Roles, *audit);
    connections.Run(
        [&gateway](uint64_t id, const std::string& peer, const uint8_t* frame, std::size_t length,
                   std::vector<uint8_t>& out) {
            return gateway.Answer(id, peer, frame, length, out);
        },
        [] { return Interrupted(); });
    // A write still on its way is answered as failed by its poller; its connection is gone.
    for (const auto& poller : pollers) poller->Stop();
    if (mqtt) mqtt->Stop();
    LogLine(Tr("stopped"));
    return kExitOk;
}

}  // namespace ctl
