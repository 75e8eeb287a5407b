#include "cli/Arguments.h"

#include <cctype>

#include "cli/Errors.h"
#include "cli/MessageText.h"
#include "link/ConfigMemory.h"
#include "platform/NumberConversion.h"

namespace ctl {

namespace {

constexpr uint32_t kMaxTimeoutMs = 600000;
constexpr uint32_t kMaxUdpTimeoutMs = 65535;  // as the connection dialog takes it

std::string NeedsValue(const std::string& option) {
    return "option " + option + " needs a value";
}

uint16_t ParseIsaBase(std::string text) {
    // The card's base is written in hexadecimal, with or without "h", "0x" or "$".
    if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) text.pop_back();
    if (text.rfind("0x", 0) != 0 && text.rfind("0X", 0) != 0 && text.rfind('$', 0) != 0)
        text = "0x" + text;
    uint32_t base = 0;
    if (!ParseWord(text, base) || base > 0xFFFF)
        throw UsageError("--isa: the base address must be hexadecimal, 0-FFFF (e.g. 300)");
    return static_cast<uint16_t>(base);
}

}  // namespace

const std::vector<std::string>& GlobalOptionNames() {
    static const std::vector<std::string> names = {
        "--com",     "--isa",  "--pci",     "--usb",  "--lan",  "--udp-timeout",
        "--address", "--baud", "--timeout", "--json", "--help",
    };
    return names;
}

std::string UnknownOption(const std::string& option, std::vector<std::string> known) {
    known.insert(known.end(), GlobalOptionNames().begin(), GlobalOptionNames().end());
    return "unknown option \"" + Printable(option) + "\"" + DidYouMean(option, known);
}

uint32_t ParseNumber(const std::string& text, uint32_t min, uint32_t max, const std::string& what) {
    uint32_t value = 0;
    if (!ParseWord(text, value) || value < min || value > max) {
        throw UsageError(what + " must be a number " + std::to_string(min) + "-" +
                         std::to_string(max) + ", not \"" + text + "\"");
    }
    return value;
}

uint32_t ParseRate(const std::string& text, const std::string& what) {
    uint32_t rate = 0;
    uint8_t code = 0;
    if (ParseWord(text, rate) && TryBaudRateToCode(rate, code)) return rate;
    throw UsageError(what + " must be one of " + BaudRatesText() + ", not \"" + text + "\"");
}

double ParseDecimal(const std::string& text, const std::string& what) {
    // A script writes a point; a person may write the decimal separator of the locale.
    double value = 0;
    if (platform::TryStrToFloat(text, value, '.') ||
        platform::TryStrToFloat(text, value, platform::LocaleDecimalSeparator()))
        return value;
    throw UsageError(what + " must be a number, not \"" + text + "\"");
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    LinkOptions& link = line.Link;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(NeedsValue(arg));
            return args[++i];
        };
        if (arg == "--json") {
            line.Json = true;
        } else if (arg == "--help" || arg == "-h") {
            line.Help = true;
        } else if (arg == "--com") {
            link.Kind = ikStandardCom;
            link.ComPort = static_cast<uint8_t>(ParseNumber(value(), 1, 255, "--com"));
        } else if (arg == "--isa") {
            link.Kind = ikIsaCard;
            link.IsaBase = ParseIsaBase(value());
        } else if (arg == "--pci") {
            link.Kind = ikPciCard;
        } else if (arg == "--usb") {
            link.Kind = ikUsbConverter;
        } else if (arg == "--lan") {
            const std::string& target = value();
            const std::size_t colon = target.rfind(':');
            if (colon == std::string::npos || colon == 0)
                throw UsageError("--lan must be IP:PORT (e.g. 192.168.0.99:5000), not \"" + target +
                                 "\"");
            link.Kind = ikLanConverter;
            link.IpAddress = target.substr(0, colon);
            link.UdpPort = ParseNumber(target.substr(colon + 1), 0, 65535, "the UDP port of --lan");
        } else if (arg == "--udp-timeout") {
            link.UdpTimeout = ParseNumber(value(), 1, kMaxUdpTimeoutMs, "--udp-timeout");
        } else if (arg == "--address") {
            link.Address = static_cast<uint8_t>(ParseNumber(value(), 0, 255, "--address"));
        } else if (arg == "--baud") {
            link.Baud = ParseRate(value(), "--baud");
        } else if (arg == "--timeout") {
            link.TimeoutMs = ParseNumber(value(), 1, kMaxTimeoutMs, "--timeout");
        } else {
            line.Words.push_back(arg);
        }
    }
    return line;
}

void ApplyLinkOptions(const LinkOptions& options, TData& data) {
    if (options.Kind) data.Kind = *options.Kind;
    if (options.ComPort) data.ComPortNumber = *options.ComPort;
    if (options.IsaBase) data.IsaBaseAddress = *options.IsaBase;
    if (options.IpAddress) data.IpAddress = *options.IpAddress;
    if (options.UdpPort) data.UdpPort = *options.UdpPort;
    if (options.UdpTimeout) data.UdpTimeout = *options.UdpTimeout;
    if (options.Address) data.ModuleAddress = *options.Address;
    if (options.Baud) data.BaudRate = *options.Baud;
}

CommandArguments::CommandArguments(const std::string& command,
                                   const std::vector<std::string>& words,
                                   const std::set<std::string>& valued,
                                   const std::set<std::string>& flags)
    : command_(command) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.size() > 1 && word[0] == '-' &&
            !std::isdigit(static_cast<unsigned char>(word[1]))) {
            if (flags.count(word) != 0) {
                values_[word] = std::string();
            } else if (valued.count(word) != 0) {
                if (i + 1 >= words.size()) throw UsageError(command_ + ": " + NeedsValue(word));
                values_[word] = words[++i];
            } else {
                std::vector<std::string> own(valued.begin(), valued.end());
                own.insert(own.end(), flags.begin(), flags.end());
                throw UsageError(command_ + ": " + UnknownOption(word, own));
            }
        } else {
            operands_.push_back(word);
        }
    }
}

std::optional<std::string> CommandArguments::Value(const std::string& option) const {
    const auto found = values_.find(option);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

void CommandArguments::ExpectOperands(std::size_t min, std::size_t max,
                                      const std::string& what) const {
    if (operands_.size() < min) throw UsageError(command_ + ": missing " + what);
    if (operands_.size() > max)
        throw UsageError(command_ + ": unexpected \"" + operands_[max] + "\"");
}

}  // namespace ctl
