#pragma once
// The command line of rq270-sim.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/Faults.h"
#include "sim/Signal.h"

namespace sim {

// What describes one module on the bus: its memory, identity, inputs and faults. The options
// of the Module and Faults groups fill it: those before the first --module the first module's,
// those after --module ADDRESS that module's.
struct ModuleOptions {
    std::optional<uint8_t> Address;
    std::vector<uint8_t> AlsoAddresses;  // answered as well (--also-address)
    std::optional<uint8_t> BaudCode;
    std::string ConfigFile;
    std::optional<std::string> ModuleName;     // UTF-8
    std::optional<std::string> ModuleVersion;  // UTF-8
    std::vector<std::pair<int, AnalogSignal>> AnalogInputs;
    std::optional<uint32_t> DigitalInputs;
    DigitalMotion DinMotion = DigitalMotion::None;  // --din-walk, --din-count
    double DinPeriod = 1;                           // seconds a step
    std::optional<uint32_t> Status;
    FaultPlan Faults;
    bool Silent = false;  // answers nothing, as a module switched off
};

// The first module's options are the program's own (o.Address, o.Faults...); further modules
// on the same transport follow in Modules.
struct SimOptions : ModuleOptions {
    std::string BindAddress = "127.0.0.1";
    std::optional<uint16_t> UdpPort;  // 0: any free port
    bool Pty = false;
    std::string PtyLink;
    std::vector<ModuleOptions> Modules;  // --module ADDRESS and the options after it
    std::string LogFile;                 // "-" for standard output
    bool Console = false;
    bool Help = false;
    bool ShowVersion = false;  // --version: the program's own
    // The time of a real line (WireTime.h): unset, on the pseudo-terminal only.
    std::optional<bool> WireTime;
    uint32_t TurnaroundMs = 2;

    // UDP serves when a port is given, and on the default port when no pty is asked for.
    bool ServesUdp() const { return UdpPort.has_value() || !Pty; }
    bool WireTimeOnPty() const { return WireTime.value_or(true); }
    bool WireTimeOnUdp() const { return WireTime.value_or(false); }
};

constexpr uint16_t kDefaultUdpPort = 5000;

// One option of the command line. The parser and --help both read the list of these, so an
// option cannot be taken without being listed or listed without being taken.
struct OptionSpec {
    const char* Group;      // heading in --help; a change of group starts a new section
    const char* Name;       // "--udp-port"
    const char* Alias;      // another spelling ("-h"), or nullptr
    const char* ValueName;  // "N" for an option that takes the next argument, nullptr for a flag
    const char* Help;       // one paragraph; --help wraps it
    // Takes the value (empty for a flag) into the options; false when the value is bad.
    bool (*Apply)(SimOptions& options, const std::string& value);
};

const std::vector<OptionSpec>& DeclaredOptions();

// False with a message in *error when an option is unknown, lacks its value or has a bad one.
bool ParseOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error);
const char* HelpText();
// The console's commands, as the end of --help lists them (for the manual page).
const char* ConsoleCommandsText();

}  // namespace sim
