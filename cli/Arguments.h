#pragma once
// The command line of rq270ctl: the link options (which override the settings file), the
// output options, the command and what follows it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/Dekl.h"
#include "service/LinkValues.h"

namespace ctl {

struct LinkOptions : LinkParts {
    std::optional<uint32_t> TimeoutMs;  // the reply timeout; otherwise the speed's own
};

struct CommandLine {
    LinkOptions Link;
    // Each link named on the line (--com, --isa, --pci, --usb, --lan), in its order: the
    // kind with its own parameters. Link holds the last of them, as every command takes it;
    // fleet discover scans them all.
    std::vector<LinkOptions> Links;
    std::vector<std::string> LinkOptionNames;  // the option of each of Links ("--com")
    bool Json = false;
    bool Help = false;
    std::string Trace;   // --trace FILE: the libraries' trace for this run
    bool Stats = false;  // --stats: each link's health counters when it closes
    bool Version = false;
    std::vector<std::string> Words;  // the command (one or two words) and what follows
};

// Takes the options of the whole line (cli/Options) wherever they stand; throws UsageError
// naming the option that is wrong.
CommandLine ParseCommandLine(const std::vector<std::string>& args);
// "unknown option \"--adress\", did you mean \"--address\"?": the nearest of the options
// `command` accepts (those of the whole line when it is empty).
std::string UnknownOption(const std::string& option, const std::string& command);

// Puts the link options into `data` (read from the settings file before).

// A command's own options and operands.
class CommandArguments {
  public:
    // Takes the options cli/Options declares for `command`. Any other option, or one without
    // its value, is a UsageError naming `command`.
    CommandArguments(const std::string& command, const std::vector<std::string>& words);
    bool Has(const std::string& option) const { return values_.count(option) != 0; }
    std::optional<std::string> Value(const std::string& option) const;
    // Every value of an option that may be given more than once, in their order (Value has
    // the last).
    std::vector<std::string> Values(const std::string& option) const;
    const std::vector<std::string>& Operands() const { return operands_; }
    // Throws UsageError unless there are between `min` and `max` operands; `what` names them.
    void ExpectOperands(std::size_t min, std::size_t max, const std::string& what) const;

  private:
    std::string command_;
    std::map<std::string, std::string> values_;
    std::map<std::string, std::vector<std::string>> repeated_;
    std::vector<std::string> operands_;
};

// Number conversions of option values (ParseNumber and ParseRate: service/LinkValues.h);
// each throws UsageError naming `what`, a name of the line ("--com") or a text marked for the
// catalogue ("the UDP port of --lan").
double ParseDecimal(const std::string& text, const std::string& what);

}  // namespace ctl
