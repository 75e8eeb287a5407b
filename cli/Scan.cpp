/*
 * Turns the text of --addresses and --bauds into the address range and the list of rates a scan
 * works through. Both parsers either return a usable, non-empty result or throw, so a caller needs
 * no check of its own.
 */
#include "cli/Scan.h"

#include <sstream>

#include "cli/Arguments.h"
#include "link/Dekl.h"
#include "service/Errors.h"
#include "service/MessageText.h"

namespace ctl {

// Only the first '-' splits the text; without one the single address is both ends, so "7" gives
// 7-7 and Count() is 1.
AddressRange ParseAddressRange(const std::string& text) {
    const std::size_t dash = text.find('-');
    AddressRange range;
    if (dash == std::string::npos) {
        range.First = range.Last = static_cast<uint8_t>(ParseNumber(text, 0, 255, "--addresses"));
        return range;
    }
    range.First = static_cast<uint8_t>(ParseNumber(text.substr(0, dash), 0, 255, "--addresses"));
    range.Last = static_cast<uint8_t>(ParseNumber(text.substr(dash + 1), 0, 255, "--addresses"));
    // Count() subtracts First from Last, so a reversed range such as 5-3 would wrap to a huge
    // count.
    if (range.First > range.Last)
        throw UsageError(Tr("--addresses: the first address must not exceed the last (A-B)"));
    return range;
}

std::vector<uint32_t> ParseBauds(const std::string& text) {
    std::vector<uint32_t> rates;
    if (text == "all") {
        for (uint8_t code = 0; code < kBaudCodeCount; ++code) rates.push_back(BaudCodeToRate(code));
        return rates;
    }
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        const uint32_t rate = ParseRate(item, "--bauds");
        bool known = false;
        // A repeated rate is kept once, at its first place: "9600,19200,9600" gives 9600, 19200.
        for (const uint32_t r : rates) known = known || r == rate;
        if (!known) rates.push_back(rate);
    }
    // Reached with an empty text, for which getline yields no item at all.
    if (rates.empty())
        throw UsageError(Tr("--bauds must be all or a list of rates (e.g. 9600,19200)"));
    return rates;
}

}  // namespace ctl
