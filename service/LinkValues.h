#pragma once
// The link's values as a person types them (on rq270ctl's command line or in an inventory
// file, which the studio reads too): one check of each, so that every place takes the same
// values and says the same of a wrong one. Each throws UsageError naming `what` (an option,
// "--com", or a text marked for the catalogue).
#include <cstdint>
#include <string>

namespace ctl {

constexpr uint32_t kMaxTimeoutMs = 600000;
constexpr uint32_t kMaxUdpTimeoutMs = 65535;  // as the connection dialog takes it

uint32_t ParseNumber(const std::string& text, uint32_t min, uint32_t max, const std::string& what);
// One of the nine speeds.
uint32_t ParseRate(const std::string& text, const std::string& what);
// The ISA card's base, hexadecimal with or without "h", "0x" or "$".
uint16_t ParseIsaBase(std::string text);

}  // namespace ctl
