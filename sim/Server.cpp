/*
 * Turns one request into at most one reply. Serve hands it to the model, saves the configuration
 * memory if it changed, lets the fault plan alter or withhold the answer, and logs what came and
 * went. OutgoingBytes encodes such a result as a plain frame or, with a transaction number, as a
 * datagram. Fading cells, the silent flag and the last save error outlive a request.
 */
#include "sim/Server.h"

#include <cstdio>
#include <utility>

#include "link/Txxx417.h"
#include "sim/ConfigFile.h"

namespace sim {

namespace {

const char* ErrorName(drivers::FrameError error) {
    switch (error) {
        case drivers::FrameError::None:
            return "none";
        case drivers::FrameError::WrongLength:
            return "wrong length";
        case drivers::FrameError::WrongStart:
            return "wrong start byte";
        case drivers::FrameError::BadCrc:
            return "bad CRC";
    }
    return "?";
}

}  // namespace

std::vector<uint8_t> OutgoingBytes(const Outgoing& reply, std::optional<uint16_t> transaction) {
    std::vector<uint8_t> bytes;
    if (transaction) {
        const drivers::ReplyDatagram d =
            drivers::EncodeReplyDatagram(*transaction, reply.Frame, reply.Echo);
        bytes.assign(d.begin(), d.end());
    } else {
        const drivers::ReplyBytes f = drivers::EncodeReply(reply.Frame, reply.Echo);
        bytes.assign(f.begin(), f.end());
    }
    // Flipped after encoding, so the rest stays as encoded and the CRC no longer fits it.
    if (reply.Corrupt) bytes.back() ^= 0x01;  // the CRC's high byte
    return bytes;
}

Server::Server(ModuleModel& model, const FaultPlan& faults, TrafficLog& log, std::string configFile)
    : model_(model), faults_(faults), log_(log), configFile_(std::move(configFile)) {}

void Server::FadeCell(const drivers::RequestFrame& request, const std::optional<Reply>& reply) {
    // A refused write must not start a fade, nor a failed read end it.
    if (!reply || reply->Status != StatusOk) return;
    const uint8_t address = request.B[1];
    const auto fading = faults_.Plan().FadingConfig.find(address);
    if (fading == faults_.Plan().FadingConfig.end()) return;
    if (request.Command == WriteConfig) {
        // With 5=9 in the plan, writing 7 to address 5 and reading it back gives 7; that read
        // erases the entry, so later reads give 9 until the next write.
        fading_.insert(address);
    } else if (request.Command == ReadConfig && fading_.erase(address) != 0) {
        // The read-back saw the byte; from now on the cell holds its own value.
        model_.SetConfigByte(address, fading->second);
    }
}

std::optional<Outgoing> Server::Serve(const std::string& origin,
                                      const drivers::RequestFrame& request, uint8_t tag) {
    if (log_.Enabled()) log_.Line(origin, TrafficLog::RequestText(request));
    // Tested before the model sees the request, so a silent module changes no memory and uses up
    // no fault.
    if (silent_ && model_.Answers(request.Address)) {
        if (log_.Enabled()) {
            log_.Line(origin, "no reply: the module at address " + std::to_string(request.Address) +
                                  " is silent");
        }
        return std::nullopt;
    }
    // A copy to compare with after both Handle and FadeCell, so a cell that fades on a read is
    // saved to the file too.
    const ConfigImage before = model_.ConfigMemory();
    const std::optional<Reply> reply = model_.Handle(request);
    FadeCell(request, reply);
    if (!reply) {
        if (log_.Enabled()) {
            log_.Line(origin,
                      "no reply: the module's address is " + std::to_string(model_.BusAddress()));
        }
        return std::nullopt;
    }
    if (!configFile_.empty() && model_.ConfigMemory() != before) {
        std::string error;
        if (!SaveConfigFile(configFile_, model_.ConfigMemory(), error)) {
            // The module still answers; the file is just behind. Said once per failure.
            if (error != saveError_) std::fprintf(stderr, "rq270-sim: %s\n", error.c_str());
        }
        saveError_ = error;
    }
    // Drawn once the model has answered, so requests it leaves unanswered take no place in the
    // fault plan.
    const FaultDecision fault = faults_.Next();
    Outgoing out;
    out.Frame.Address = fault.Address.value_or(request.Address);
    out.Frame.Status = reply->Status;
    out.Frame.Extra = reply->Extra;
    out.Frame.Data = reply->Data;
    out.Echo = drivers::Echo{tag, request.Command};
    if (request.Command == ReadConfig && reply->Status == StatusOk) {
        // Changed in the reply alone: the model and the saved file keep the byte that was written.
        const auto stuck = faults_.Plan().StuckConfig.find(request.B[1]);
        if (stuck != faults_.Plan().StuckConfig.end()) out.Frame.Data[2] = stuck->second;
    }
    out.Corrupt = fault.Corrupt;
    out.DelayMs = fault.DelayMs;
    if (log_.Enabled()) {
        std::string text = TrafficLog::ReplyText(out.Frame);
        if (fault.Drop) text += " dropped";
        if (fault.Corrupt) text += " corrupted";
        if (fault.DelayMs != 0) text += " delayed " + std::to_string(fault.DelayMs) + " ms";
        log_.Line(origin, text);
    }
    // Comes last, so a dropped reply is still logged and what the request changed stays changed.
    if (fault.Drop) return std::nullopt;
    return out;
}

void Server::Rejected(const std::string& origin, drivers::FrameError error, const uint8_t* data,
                      size_t size) {
    if (!log_.Enabled()) return;
    log_.Line(origin, std::string("rejected (") + ErrorName(error) +
                          "): " + TrafficLog::BytesText(data, size));
}

}  // namespace sim
