#pragma once
// The modules on one transport, as on a multi-drop bus: a request goes to the module that
// answers its address, an address nobody has stays unanswered, and each module has its own
// memory, inputs, faults and configuration file. With one module the bus is that module.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/Console.h"
#include "sim/Faults.h"
#include "sim/ModuleModel.h"
#include "sim/Server.h"
#include "sim/TrafficLog.h"

namespace sim {

class Bus {
  public:
    explicit Bus(TrafficLog& log) : log_(log) {}

    // A module on the bus, after those added before; an empty configFile keeps its memory in
    // the model only.
    Server& Add(std::unique_ptr<ModuleModel> model, const FaultPlan& faults,
                std::string configFile);
    std::size_t Size() const { return modules_.size(); }
    Server& Module(std::size_t index) { return *modules_[index].Server; }
    const Server& Module(std::size_t index) const { return *modules_[index].Server; }

    // False, naming the address, when two modules answer one address (at start, where the
    // addresses come from the options and the configuration files).
    bool OneModuleAnAddress(std::string& error) const;

    // The speed the bus takes bytes at while the line is set to `lineRate`: that speed when a
    // module listens at it, otherwise the first module's (and the line's bytes are ignored).
    uint32_t ListeningRate(uint32_t lineRate) const;
    // The speed of the module that answers `address`; the first module's when none does.
    uint32_t RateOf(uint8_t address) const;

    // The reply of the module that answers the request's address, or nothing. `lineRate` is
    // the speed the request came at (0: any, as over UDP, where the converter's line runs at
    // the module's own speed); a module at another speed does not hear it.
    std::optional<Outgoing> Serve(const std::string& origin, const drivers::RequestFrame& request,
                                  uint8_t tag, uint32_t lineRate = 0);
    void Rejected(const std::string& origin, drivers::FrameError error, const uint8_t* data,
                  size_t size);
    TrafficLog& Log() { return log_; }

    // One console line: "module ADDRESS" chooses the module the commands act on (the first
    // until then), "modules" lists them, "silent" and "answer" switch the chosen module's
    // replies off and on; the module's own commands (RunConsoleLine) act on the chosen one.
    ConsoleResult Console(const std::string& line, std::FILE* out);

  private:
    struct Drop {
        std::unique_ptr<ModuleModel> Model;
        std::unique_ptr<sim::Server> Server;
    };
    // The first module that answers `address` at `lineRate`; null when none does.
    Server* Answering(uint8_t address, uint32_t lineRate);

    TrafficLog& log_;
    std::vector<Drop> modules_;
    std::size_t chosen_ = 0;  // the console's module
};

}  // namespace sim
