// Arbitrary payloads as a broker may deliver them to serve --mqtt on its NCMD and DCMD topics:
// the decoder never crashes, and a command it takes sets only outputs it names, while a refused
// one always says why.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gateway/SparkplugPayload.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string payload(reinterpret_cast<const char*>(data), size);
    std::vector<ctl::sparkplug::CommandMetric> metrics;
    if (!ctl::sparkplug::DecodeCommand(payload, metrics)) return 0;
    ctl::sparkplug::OutputCommand command;
    std::string error;
    if (ctl::sparkplug::OutputsOf(metrics, command, error)) {
        Check(command.Mask != 0);
        Check((command.Values & ~command.Mask) == 0);
        Check(error.empty());
    } else {
        Check(!error.empty());
    }
    return 0;
}
