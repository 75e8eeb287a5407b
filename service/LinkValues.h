#pragma once
// The link's values as a person types them (on rq270ctl's command line or in an inventory
// file, which the studio reads too): one check of each, so that every place takes the same
// values and says the same of a wrong one. Each throws UsageError naming `what` (an option,
// "--com", or a text marked for the catalogue).
#include <cstdint>
#include <optional>
#include <string>

#include "link/Dekl.h"

namespace ctl {

constexpr uint32_t kMaxTimeoutMs = 600000;
constexpr uint32_t kMaxUdpTimeoutMs = 65535;  // as the connection dialog takes it

uint32_t ParseNumber(const std::string& text, uint32_t min, uint32_t max, const std::string& what);
// One of the nine speeds.
uint32_t ParseRate(const std::string& text, const std::string& what);
// The ISA card's base, hexadecimal with or without "h", "0x" or "$".
uint16_t ParseIsaBase(std::string text);

// A link as options or an inventory entry's keys give it: each part only where given.
struct LinkParts {
    std::optional<InterfaceKind> Kind;
    std::optional<uint8_t> ComPort;
    std::optional<uint16_t> IsaBase;
    std::optional<std::string> IpAddress;
    std::optional<uint32_t> UdpPort;
    std::optional<uint32_t> UdpTimeout;
    std::optional<uint8_t> Address;
    std::optional<uint32_t> Baud;
};
// The parts given, over what `data` holds.
void ApplyLinkParts(const LinkParts& parts, TData& data);

}  // namespace ctl
