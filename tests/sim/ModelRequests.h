#pragma once
// Requests to the module model as the program sends them.
#include <optional>

#include "link/Txxx417.h"
#include "sim/ModuleModel.h"

namespace simtest {

inline sim::Request Make(uint8_t command, uint8_t channel, uint8_t b1 = 0, uint8_t b2 = 0,
                         uint8_t b3 = 0, uint8_t b4 = 0, uint8_t address = 1) {
    sim::Request r;
    r.Address = address;
    r.Command = command;
    r.Channel = channel;
    r.B = {0, b1, b2, b3, b4};
    return r;
}

// The reply of a request that the model must answer.
inline sim::Reply Ask(sim::ModuleModel& model, const sim::Request& request) {
    const std::optional<sim::Reply> reply = model.Handle(request);
    return reply.value_or(sim::Reply{0xEE, 0xEE, {0xEE, 0xEE, 0xEE, 0xEE}});
}

inline sim::Reply ReadConfigAt(sim::ModuleModel& model, uint8_t address) {
    return Ask(model, Make(ReadConfig, 0, address, address, 0, 0, model.BusAddress()));
}

inline sim::Reply WriteConfigAt(sim::ModuleModel& model, uint8_t address, uint8_t value) {
    return Ask(model, Make(WriteConfig, 0, address, address, value, value, model.BusAddress()));
}

}  // namespace simtest
