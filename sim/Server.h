#pragma once
// The virtual module behind its transports: hands each request to the model, keeps the
// configuration file up to date, applies the faults and logs the traffic.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "drivers/Frame.h"
#include "sim/Faults.h"
#include "sim/ModuleModel.h"
#include "sim/TrafficLog.h"

namespace sim {

// A reply on its way out.
struct Outgoing {
    drivers::ReplyFrame Frame;
    drivers::Echo Echo;    // the request's tag and command
    bool Corrupt = false;  // send with a spoiled CRC
    uint32_t DelayMs = 0;
};

// The bytes of a reply frame, after a transaction number when one is given.
std::vector<uint8_t> OutgoingBytes(const Outgoing& reply,
                                   std::optional<uint16_t> transaction = std::nullopt);

class Server {
  public:
    // An empty configFile keeps the configuration memory in the model only.
    Server(ModuleModel& model, const FaultPlan& faults, TrafficLog& log, std::string configFile);

    // The reply to send, or nothing (another module's address, or a dropped reply). `tag`
    // is the request's tag, which the reply repeats.
    std::optional<Outgoing> Serve(const std::string& origin, const drivers::RequestFrame& request,
                                  uint8_t tag);
    void Rejected(const std::string& origin, drivers::FrameError error, const uint8_t* data,
                  size_t size);

    ModuleModel& Model() { return model_; }
    TrafficLog& Log() { return log_; }
    FaultInjector& Faults() { return faults_; }
    // The last error of saving the configuration file (empty when none).
    const std::string& SaveError() const { return saveError_; }
    // A silent module takes no request and answers none, as one switched off.
    void SetSilent(bool silent) { silent_ = silent; }
    bool Silent() const { return silent_; }

  private:
    // A fading cell of the fault plan falls to its value after the read-back of a write.
    void FadeCell(const drivers::RequestFrame& request, const std::optional<Reply>& reply);

    ModuleModel& model_;
    FaultInjector faults_;
    TrafficLog& log_;
    std::string configFile_;
    std::string saveError_;
    std::set<uint8_t> fading_;  // fading cells written and not yet read back
    bool silent_ = false;
};

}  // namespace sim
