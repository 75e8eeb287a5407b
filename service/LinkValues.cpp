/*
 * Checks link settings typed as text, giving the number or throwing UsageError with a translated
 * message, and lays the settings that were given over a TData.
 */
#include "service/LinkValues.h"

#include "link/ConfigMemory.h"
#include "link/Dekl.h"
#include "service/Errors.h"
#include "service/MessageText.h"

namespace ctl {

uint32_t ParseNumber(const std::string& text, uint32_t min, uint32_t max, const std::string& what) {
    uint32_t value = 0;
    // Both bounds are allowed values. The range is looked at only once the text has parsed.
    if (!rqlink::ParseWord(text, value) || value < min || value > max) {
        throw UsageError(
            Format(Tr("%s must be a number %s-%s, not \"%s\""),
                   {Tr(what), std::to_string(min), std::to_string(max), Printable(text)}));
    }
    return value;
}

uint32_t ParseRate(const std::string& text, const std::string& what) {
    uint32_t rate = 0;
    uint8_t code = 0;
    // The code itself is not used; the conversion only tells whether the rate is one the link
    // knows.
    if (rqlink::ParseWord(text, rate) && rqlink::TryBaudRateToCode(rate, code)) return rate;
    throw UsageError(Format(Tr("%s must be one of %s, not \"%s\""),
                            {Tr(what), rqlink::BaudRatesText(), Printable(text)}));
}

uint16_t ParseIsaBase(std::string text) {
    if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) text.pop_back();
    // Bare digits get a prefix so that they are read as hexadecimal: "300h" loses its "h", becomes
    // "0x300" and gives 768, not 300.
    if (text.rfind("0x", 0) != 0 && text.rfind("0X", 0) != 0 && text.rfind('$', 0) != 0)
        text = "0x" + text;
    uint32_t base = 0;
    if (!rqlink::ParseWord(text, base) || base > 0xFFFF)
        throw UsageError(Tr("--isa: the base address must be hexadecimal, 0-FFFF (e.g. 300)"));
    return static_cast<uint16_t>(base);
}

// Each test asks whether a part was given, not whether it is nonzero, so a given 0 is stored too.
void ApplyLinkParts(const LinkParts& parts, TData& data) {
    if (parts.Kind) data.Kind = *parts.Kind;
    if (parts.ComPort) data.ComPortNumber = *parts.ComPort;
    if (parts.IsaBase) data.IsaBaseAddress = *parts.IsaBase;
    if (parts.IpAddress) data.IpAddress = *parts.IpAddress;
    if (parts.UdpPort) data.UdpPort = *parts.UdpPort;
    if (parts.UdpTimeout) data.UdpTimeout = *parts.UdpTimeout;
    if (parts.Address) data.ModuleAddress = *parts.Address;
    if (parts.Baud) data.BaudRate = *parts.Baud;
}

}  // namespace ctl
