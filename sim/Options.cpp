/*
 * Turns the command line into SimOptions. A table maps each option that takes a value to a
 * function that checks the value and stores it; plain switches are handled by name in the loop.
 * Arguments are taken from left to right and the first bad one ends the work with a message. By
 * then earlier options have already changed the result, so it is complete only when ParseOptions
 * returns true.
 */
#include "sim/Options.h"

#include <functional>
#include <map>

#include "link/Dekl.h"
#include "sim/ModuleModel.h"
#include "sim/TextNumbers.h"

namespace sim {

namespace {

// Option names, limits and defaults are written out by hand here, so a change in the table or the
// loop of ParseOptions needs the same change in this text.
const char kHelp[] =
    "Usage: rq270-sim [options]\n"
    "A virtual RQ-270 module. It serves the bus protocol over UDP and/or a pseudo-terminal.\n"
    "When it listens it prints one line and flushes standard output:\n"
    "  ready udp=ADDRESS:PORT pty=PATH   (only the parts that are served)\n"
    "\n"
    "Transports:\n"
    "  --udp-port N          serve UDP on port N (0: any free port). Without --pty, UDP is\n"
    "                        served on port 5000 unless a port is given.\n"
    "  --bind ADDRESS        UDP address to listen on (default 127.0.0.1)\n"
    "  --pty                 serve a pseudo-terminal; its line must be set to the module's\n"
    "                        speed, bytes received at another speed are ignored\n"
    "  --pty-link PATH       also make PATH a symbolic link to the pseudo-terminal (implies\n"
    "                        --pty; removed at exit)\n"
    "  --wire-time           keep the time of a real line on every transport: a request is\n"
    "                        taken when its bytes have had their time on the line at the\n"
    "                        client's speed (10 bits a byte), the reply follows after the\n"
    "                        turnaround, paced at the same speed. On by default on the\n"
    "                        pseudo-terminal; over UDP at the module's speed when asked\n"
    "  --no-wire-time        answer at once on every transport\n"
    "  --turnaround-ms MS    the module's time between request and reply (default 2)\n"
    "\n"
    "Module:\n"
    "  --config FILE         keep the configuration memory in FILE: loaded at start (a missing\n"
    "                        file is created with the factory configuration), saved after\n"
    "                        every write (a symbolic link stays, its target is saved).\n"
    "                        Lines ADDRESS=VALUE, decimal; '#' starts a comment.\n"
    "  --address N           store bus address N (0-255) at configuration address 63 before\n"
    "                        start; overrides the address kept in FILE\n"
    "  --baud-code N         store baud code N (0-8: 600-115200 Bd) at configuration address\n"
    "                        62 before start; overrides the code kept in FILE\n"
    "                        A new address or speed written over the bus takes effect only at\n"
    "                        the next start (or the console's restart).\n"
    "  --name TEXT           module name, 8 characters (default \"RQ-270\")\n"
    "  --version TEXT        version, 4 characters (default \"1.03\")\n"
    "  --ain N=VALUE         physical value of analog input N (0-5): volts on the voltage\n"
    "                        ranges, amperes on the current ranges (e.g. --ain 5=0.0184)\n"
    "  --ain N=SHAPE:AMPLITUDE:PERIOD[:OFFSET]\n"
    "                        input N moves between OFFSET-AMPLITUDE and OFFSET+AMPLITUDE\n"
    "                        (OFFSET default 0), PERIOD in seconds; SHAPE is sine (one wave a\n"
    "                        period), ramp (climbs over a period, drops back) or noise (a new\n"
    "                        random value every period), e.g. --ain 0=sine:5:20,\n"
    "                        --ain 5=ramp:0.008:30:0.012 (4-20 mA)\n"
    "  --din WORD            digital inputs at the terminals, bit n = DIN n (e.g. 0x0000FF01)\n"
    "  --din-walk PERIOD     a bit walks from DIN0 to DIN31 and round again, one step every\n"
    "                        PERIOD seconds, flipping the --din word where it stands\n"
    "  --din-count PERIOD    the inputs count up in binary (DIN0 lowest), one every PERIOD\n"
    "                        seconds, XORed onto the --din word\n"
    "  --status WORD         status register bits that are set\n"
    "\n"
    "Faults (replies are counted from 1):\n"
    "  --drop N              drop every N-th reply\n"
    "  --drop-rate P         drop each reply with probability P (0-1)\n"
    "  --seed N              seed of the random drops (default 1)\n"
    "  --delay-ms MS         send every reply MS milliseconds late\n"
    "  --corrupt N           spoil the CRC of every N-th reply\n"
    "  --foreign-address N   answer under bus address N instead of the module's own\n"
    "  --stuck-config A=V    configuration address A (0-63) reads back V (0-255) whatever\n"
    "                        was written, a defective cell (may be repeated)\n"
    "\n"
    "Other:\n"
    "  --log FILE            log every request and reply, one line each ('-': standard output)\n"
    "  --console             read console commands from standard input even when it is not a\n"
    "                        terminal (a terminal is read when the program is started in the\n"
    "                        foreground); end of input quits. A program sent to the background\n"
    "                        keeps serving without its console.\n"
    "  --help                this text\n"
    "\n"
    "Console commands: ain N VALUE, ain N SHAPE:AMPLITUDE:PERIOD[:OFFSET], din WORD (still\n"
    "inputs), din-walk PERIOD, din-count PERIOD, status WORD (sets bits), clear (clears the\n"
    "status register), show, restart (power cycle: new address and speed, outputs to their\n"
    "initial state), help, quit. A line longer than 4096 characters is dropped whole.\n"
    "SIGTERM, SIGINT and SIGHUP end the program cleanly.\n";

}  // namespace

const char* HelpText() {
    return kHelp;
}

bool ParseOptions(const std::vector<std::string>& args, SimOptions& o, std::string& error) {
    using Setter = std::function<bool(const std::string&)>;
    // This and the next helpers each build a setter for one field. The setter holds a reference to
    // the field itself, so the field must outlive the table. The limit of 255 makes the narrowing
    // cast lossless, and a refused value leaves the field untouched. An optional field stays empty
    // when its option is absent, which keeps "not given" apart from 0.
    const auto byte = [](std::optional<uint8_t>& field) {
        return [&field](const std::string& v) {
            uint32_t n = 0;
            if (!ParseUnsigned(v, 255, n)) return false;
            field = static_cast<uint8_t>(n);
            return true;
        };
    };
    const auto word = [](std::optional<uint32_t>& field) {
        return [&field](const std::string& v) {
            uint32_t n = 0;
            if (!ParseUnsigned(v, 0xFFFFFFFF, n)) return false;
            field = n;
            return true;
        };
    };
    // The limit is captured by value because the parameter is gone once the setter has been
    // returned; the field is captured by reference so that the result reaches the options.
    const auto count = [](uint32_t& field, uint32_t max) {
        return [&field, max](const std::string& v) { return ParseUnsigned(v, max, field); };
    };
    // Walk and count share one kind and one period, so the last of the two options on the command
    // line wins. The kind is stored before the period is checked, but a bad period ends the
    // parsing anyway.
    const auto motion = [&o](DigitalMotion kind) {
        return [&o, kind](const std::string& v) {
            o.DinMotion = kind;
            return ParseSignalPeriod(v, o.DinPeriod);
        };
    };
    // An empty value is refused, so an empty path or address is reported as a bad value.
    const auto text = [](std::string& field) {
        return [&field](const std::string& v) {
            field = v;
            return !v.empty();
        };
    };
    // The setters refer to o and live only as long as this call. A new option with a value needs
    // just an entry here, while a switch without one needs a branch in the loop below.
    const std::map<std::string, Setter> valued = {
        {"--udp-port",
         [&](const std::string& v) {
             // Parsed into a wider local first, so 65536 is refused instead of wrapping to port 0,
             // which is itself a valid value.
             uint32_t n = 0;
             if (!ParseUnsigned(v, 65535, n)) return false;
             o.UdpPort = static_cast<uint16_t>(n);
             return true;
         }},
        {"--bind", text(o.BindAddress)},
        {"--pty-link",
         [&](const std::string& v) {
             o.Pty = true;
             return text(o.PtyLink)(v);
         }},
        {"--address", byte(o.Address)},
        {"--baud-code",
         [&](const std::string& v) {
             // A local takes the value first, so a code that fits a byte but lies beyond the table
             // never reaches the options. The order of the test matters: only after byte() has
             // succeeded does code hold something to dereference.
             std::optional<uint8_t> code;
             if (!byte(code)(v) || *code >= kBaudCodeCount) return false;
             o.BaudCode = code;
             return true;
         }},
        {"--config", text(o.ConfigFile)},
        {"--name",
         [&](const std::string& v) {
             // Unlike the options made with text(), this one accepts an empty value.
             o.Name = v;
             return true;
         }},
        {"--version",
         [&](const std::string& v) {
             o.Version = v;
             return true;
         }},
        {"--ain",
         [&](const std::string& v) {
             // Splits at the first '=': "5=ramp:0.008:30:0.012" gives input 5 and the signal
             // "ramp:0.008:30:0.012". The missing '=' must be tested first, since npos + 1 wraps
             // to 0 and the whole text would be parsed as the signal.
             const size_t eq = v.find('=');
             uint32_t input = 0;
             AnalogSignal signal;
             if (eq == std::string::npos ||
                 !ParseUnsigned(v.substr(0, eq), kAnalogInputs - 1, input) ||
                 !ParseAnalogSignal(v.substr(eq + 1), signal)) {
                 return false;
             }
             // Appended, not replaced: two options for the same input both stay in the list, in
             // command-line order.
             o.AnalogInputs.emplace_back(static_cast<int>(input), signal);
             return true;
         }},
        {"--din", word(o.DigitalInputs)},
        {"--din-walk", motion(DigitalMotion::Walk)},
        {"--din-count", motion(DigitalMotion::Count)},
        {"--status", word(o.Status)},
        {"--drop", count(o.Faults.DropEvery, 0xFFFFFFFF)},
        {"--drop-rate",
         [&](const std::string& v) {
             double p = 0;
             // Both ends are valid: FaultInjector makes no random drops at 0, and at 1 its draw
             // from the range below 1 drops each reply.
             if (!ParseDecimal(v, p) || p < 0 || p > 1) return false;
             o.Faults.DropRate = p;
             return true;
         }},
        {"--seed", count(o.Faults.Seed, 0xFFFFFFFF)},
        {"--delay-ms", count(o.Faults.DelayMs, 600000)},
        {"--corrupt", count(o.Faults.CorruptEvery, 0xFFFFFFFF)},
        {"--foreign-address", byte(o.Faults.ForeignAddress)},
        {"--log", text(o.LogFile)},
        {"--turnaround-ms", count(o.TurnaroundMs, 60000)},
        {"--stuck-config",
         [&](const std::string& v) {
             const size_t eq = v.find('=');
             uint32_t address = 0;
             uint32_t value = 0;
             if (eq == std::string::npos ||
                 !ParseUnsigned(v.substr(0, eq), kConfigMemorySize - 1, address) ||
                 !ParseUnsigned(v.substr(eq + 1), 255, value)) {
                 return false;
             }
             // Keyed by address, so repeating the option with another address adds a cell, while
             // "10=5" followed by "10=7" leaves 7. The limits above keep both casts lossless.
             o.Faults.StuckConfig[static_cast<uint8_t>(address)] = static_cast<uint8_t>(value);
             return true;
         }},
    };
    // An option with a value uses up two arguments: the last branch moves i on to the value, and
    // the loop then steps past it.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name == "--help" || name == "-h") {
            // Parsing goes on after this, so a later bad option still makes the call fail.
            o.Help = true;
        } else if (name == "--pty") {
            o.Pty = true;
        } else if (name == "--console") {
            o.Console = true;
        } else if (name == "--wire-time") {
            o.WireTime = true;
        } else if (name == "--no-wire-time") {
            // Both switches write the same field, so the later one on the command line wins.
            o.WireTime = false;
        } else if (const auto found = valued.find(name); found == valued.end()) {
            // found stays in scope for the branches that follow; ruling out the end iterator here
            // is what lets the last one call the setter.
            error = "unknown option " + name;
            return false;
        } else if (i + 1 >= args.size()) {
            // Checked before the value is fetched, so the index in the next branch stays inside
            // args.
            error = "option " + name + " needs a value";
            return false;
        } else if (!found->second(args[++i])) {
            // i already points at the value here, while name still refers to the option before it.
            // The value is taken as it stands, even when it looks like an option: "--log
            // --console" logs to a file called "--console".
            error = "bad value \"" + args[i] + "\" of option " + name;
            return false;
        }
    }
    return true;
}

}  // namespace sim
