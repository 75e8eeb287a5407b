#pragma once
// Numbers typed on rq270-sim's command line, console and configuration file.
#include <cstdint>
#include <string>

namespace sim {

// "0x..." or "$..." hexadecimal or plain decimal, nothing else, at most `max`.
bool ParseUnsigned(const std::string& text, uint32_t max, uint32_t& value);

// A decimal number with a point, whatever the locale (e.g. "-9.4", "0.0184", "1e-3").
bool ParseDecimal(const std::string& text, double& value);

}  // namespace sim
