/*
 * Turns the command line into a SimOptions and prints the help, both from one table. A row of
 * kOptions holds an option's group, spelling, value name, help text and a function that stores the
 * value. ParseOptions walks the arguments from left to right, refuses retired spellings, finds the
 * row and runs it through Apply, which sends the module and fault options after a --module to that
 * module. Position therefore matters: the same option describes a different module before and
 * after a --module. BuildHelp walks the same rows in table order.
 */
#include "sim/SimOptions.h"

#include <cstring>
#include <iterator>
#include <set>

#include "link/Dekl.h"
#include "platform/MessageCatalogue.h"
#include "sim/ModuleModel.h"
#include "sim/TextNumbers.h"

namespace sim {

namespace {

using platform::Format;
using platform::Marked;
using platform::Tr;

// The field is optional so that "not given" stays distinct from 0. It is written only after the
// whole value has passed: 255 is stored, while 256 returns false and leaves it as it was.
bool Byte(const std::string& v, std::optional<uint8_t>& field) {
    uint32_t n = 0;
    if (!ParseUnsigned(v, 255, n)) return false;
    field = static_cast<uint8_t>(n);
    return true;
}

bool Word(const std::string& v, std::optional<uint32_t>& field) {
    uint32_t n = 0;
    if (!ParseUnsigned(v, 0xFFFFFFFF, n)) return false;
    field = n;
    return true;
}

// A path or address: an empty one is a mistake, not a way to say "none".
bool Text(const std::string& v, std::string& field) {
    // Stored even when empty; the false result is what makes ParseOptions stop with an error.
    field = v;
    return !v.empty();
}

// Walk and count share one motion and one period, so when both options are given to a module the
// later one replaces the earlier.
bool Motion(SimOptions& o, DigitalMotion kind, const std::string& v) {
    o.DinMotion = kind;
    return ParseSignalPeriod(v, o.DinPeriod);
}

// N=VALUE with N up to maxKey; the value is read by parseValue.
template <typename ParseValue>
bool KeyValue(const std::string& v, uint32_t maxKey, uint32_t& key, ParseValue parseValue) {
    // Splits at the first '=', so the value may hold anything, further '=' included.
    // "5=ramp:0.008:30:0.012" gives key 5 and hands "ramp:0.008:30:0.012" to parseValue, which is
    // not called when the key is bad.
    const size_t eq = v.find('=');
    return eq != std::string::npos && ParseUnsigned(v.substr(0, eq), maxKey, key) &&
           parseValue(v.substr(eq + 1));
}

// A=V for a configuration cell (A 0-63, V 0-255) into `cells`, as the cell faults take it.
bool ConfigCell(const std::string& v, std::map<uint8_t, uint8_t>& cells) {
    // Both numbers go to locals first, so a half-good text such as "7=300" leaves the map alone.
    // "7=255" sets cell 7 to 255, "64=1" is out of range, and a repeated address takes the later
    // value.
    uint32_t address = 0;
    uint32_t value = 0;
    if (!KeyValue(v, kConfigMemorySize - 1, address,
                  [&](const std::string& s) { return ParseUnsigned(s, 255, value); }))
        return false;
    cells[static_cast<uint8_t>(address)] = static_cast<uint8_t>(value);
    return true;
}

// Rows must name their group through these constants and not through a literal of the same text:
// DescribesAModule compares the pointers.
constexpr const char* kTransports = Marked("Transports");
constexpr const char* kModule = Marked("Module");
constexpr const char* kFaults = Marked("Faults (replies are counted from 1)");
constexpr const char* kOther = Marked("Other");

// Keep the rows of a group together, since the help starts a new heading whenever the group
// changes. A null value name makes the option a flag, whose function gets an empty string; a
// function returns false to refuse its value. Functions of the Module and Faults groups, --module
// aside, may write only fields of ModuleOptions, because Apply copies nothing else back for a
// further module.
const OptionSpec kOptions[] = {
    {kTransports, "--udp-port", nullptr, "N",
     Marked(
         "serve UDP on port N (0: any free port). Without --pty, UDP is served on port 5000 unless "
         "a port is given."),
     [](SimOptions& o, const std::string& v) {
         uint32_t n = 0;
         // Checked while still 32 bits wide, so 65536 is refused and does not wrap to port 0,
         // which has a meaning of its own.
         if (!ParseUnsigned(v, 65535, n)) return false;
         o.UdpPort = static_cast<uint16_t>(n);
         return true;
     }},
    {kTransports, "--bind", nullptr, "ADDRESS",
     Marked("UDP address to listen on (default 127.0.0.1)"),
     [](SimOptions& o, const std::string& v) { return Text(v, o.BindAddress); }},
    {kTransports, "--pty", nullptr, nullptr,
     Marked(
         "serve a pseudo-terminal; its line must be set to the module's speed, bytes received at "
         "another speed are ignored"),
     [](SimOptions& o, const std::string&) {
         o.Pty = true;
         return true;
     }},
    {kTransports, "--pty-link", nullptr, "PATH",
     Marked(
         "also make PATH a symbolic link to the pseudo-terminal (implies --pty; removed at exit)"),
     [](SimOptions& o, const std::string& v) {
         o.Pty = true;
         return Text(v, o.PtyLink);
     }},
    {kTransports, "--wire-time", nullptr, nullptr,
     Marked(
         "keep the time of a real line on every transport: a request is taken when its bytes have "
         "had their time on the line at the client's speed (10 bits a byte), the reply follows "
         "after the turnaround, paced at the same speed. On by default on the pseudo-terminal; "
         "over UDP at the module's speed when asked"),
     [](SimOptions& o, const std::string&) {
         // --wire-time and --no-wire-time set the same field, so the last one given counts.
         o.WireTime = true;
         return true;
     }},
    {kTransports, "--no-wire-time", nullptr, nullptr, Marked("answer at once on every transport"),
     [](SimOptions& o, const std::string&) {
         o.WireTime = false;
         return true;
     }},
    {kTransports, "--turnaround-ms", nullptr, "MS",
     Marked("the module's time between request and reply (default 2)"),
     [](SimOptions& o, const std::string& v) { return ParseUnsigned(v, 60000, o.TurnaroundMs); }},

    {kModule, "--config", nullptr, "FILE",
     Marked(
         "keep the configuration memory in FILE: loaded at start (a missing file is created with "
         "the factory configuration), saved after every write (a symbolic link stays, its target "
         "is saved). Lines ADDRESS=VALUE, decimal; '#' starts a comment."),
     [](SimOptions& o, const std::string& v) { return Text(v, o.ConfigFile); }},
    {kModule, "--address", nullptr, "N",
     Marked("store bus address N (0-255) at configuration address 63 before start; overrides the "
            "address kept in FILE"),
     [](SimOptions& o, const std::string& v) { return Byte(v, o.Address); }},
    {kModule, "--also-address", nullptr, "N",
     Marked("answer bus address N (0-255) as well, from the same memory and inputs (may be "
            "repeated); --module puts a module of its own on the bus"),
     [](SimOptions& o, const std::string& v) {
         // Goes through a local optional because Byte fills an optional, while the list holds
         // plain addresses; a bad value adds nothing.
         std::optional<uint8_t> address;
         if (!Byte(v, address)) return false;
         o.AlsoAddresses.push_back(*address);
         return true;
     }},
    {kModule, "--module", nullptr, "ADDRESS",
     Marked("a further module on the same transport at bus address ADDRESS (0-255), with its own "
            "memory, identity, inputs, outputs, status register and faults, as modules on one "
            "bus: the Module and Faults options after it describe it, up to the next --module "
            "(those before the first --module describe the first module). It starts with the "
            "factory memory at the first module's speed; no two modules may answer one address "
            "(may be repeated)"),
     [](SimOptions& o, const std::string& v) {
         // The new entry becomes the last of Modules, and that is where Apply sends the module
         // options that follow. It is added only once its address has parsed. The address is the
         // same field --address writes, so "--module 5 --address 9" ends with a module at 9.
         ModuleOptions module;
         if (!Byte(v, module.Address)) return false;
         o.Modules.push_back(std::move(module));
         return true;
     }},
    {kModule, "--baud-code", nullptr, "N",
     Marked("store baud code N (0-8: 600-115200 Bd) at configuration address 62 before start; "
            "overrides the code kept in FILE. A new address or speed written over the bus takes "
            "effect only at the next start (or the console's restart)."),
     [](SimOptions& o, const std::string& v) {
         std::optional<uint8_t> code;
         // The order of the tests matters: the code may be read only after Byte has filled it.
         // Code 8 is the last one taken, 9 is refused.
         if (!Byte(v, code) || *code >= kBaudCodeCount) return false;
         o.BaudCode = code;
         return true;
     }},
    {kModule, "--module-name", nullptr, "TEXT",
     Marked("module name, 8 characters (default \"RQ-270\")"),
     [](SimOptions& o, const std::string& v) {
         o.ModuleName = v;
         return true;
     }},
    {kModule, "--module-version", nullptr, "TEXT",
     Marked("the module's version text, 4 characters (default \"1.03\")"),
     [](SimOptions& o, const std::string& v) {
         o.ModuleVersion = v;
         return true;
     }},
    {kModule, "--ain", nullptr, "N=VALUE",
     Marked(
         "physical value of analog input N (0-5): volts on the voltage ranges, amperes on the "
         "current ranges (e.g. --ain 5=0.0184). VALUE may also be SHAPE:AMPLITUDE:PERIOD[:OFFSET]: "
         "the input moves between OFFSET-AMPLITUDE and OFFSET+AMPLITUDE (OFFSET default 0), PERIOD "
         "in seconds; SHAPE is sine (one wave a period), ramp (climbs over a period, drops back) "
         "or noise (a new random value every period), e.g. --ain 0=sine:5:20, "
         "--ain 5=ramp:0.008:30:0.012 (4-20 mA)"),
     [](SimOptions& o, const std::string& v) {
         uint32_t input = 0;
         AnalogSignal signal;
         // The input number is bounded here, so the list never holds an input the module lacks.
         if (!KeyValue(v, kAnalogInputs - 1, input,
                       [&](const std::string& s) { return ParseAnalogSignal(s, signal); })) {
             return false;
         }
         // Appended in the order given and not merged, so an input named twice has two entries.
         o.AnalogInputs.emplace_back(static_cast<int>(input), signal);
         return true;
     }},
    {kModule, "--din", nullptr, "WORD",
     Marked("digital inputs at the terminals, bit n = DIN n (e.g. 0x0000FF01)"),
     [](SimOptions& o, const std::string& v) { return Word(v, o.DigitalInputs); }},
    {kModule, "--din-walk", nullptr, "PERIOD",
     Marked(
         "a bit walks from DIN0 to DIN31 and round again, one step every PERIOD seconds, flipping "
         "the --din word where it stands"),
     [](SimOptions& o, const std::string& v) { return Motion(o, DigitalMotion::Walk, v); }},
    {kModule, "--din-count", nullptr, "PERIOD",
     Marked("the inputs count up in binary (DIN0 lowest), one every PERIOD seconds, XORed onto the "
            "--din word"),
     [](SimOptions& o, const std::string& v) { return Motion(o, DigitalMotion::Count, v); }},
    {kModule, "--status", nullptr, "WORD", Marked("status register bits that are set"),
     [](SimOptions& o, const std::string& v) { return Word(v, o.Status); }},

    {kFaults, "--drop", nullptr, "N", Marked("drop every N-th reply"),
     [](SimOptions& o, const std::string& v) {
         return ParseUnsigned(v, 0xFFFFFFFF, o.Faults.DropEvery);
     }},
    {kFaults, "--drop-reply", nullptr, "N", Marked("drop reply N only (may be repeated)"),
     [](SimOptions& o, const std::string& v) {
         uint32_t n = 0;
         // Replies are counted from 1, so 0 would name no reply and is refused as a mistake.
         if (!ParseUnsigned(v, 0xFFFFFFFF, n) || n == 0) return false;
         o.Faults.DropReplies.insert(n);
         return true;
     }},
    {kFaults, "--drop-rate", nullptr, "P", Marked("drop each reply with probability P (0-1)"),
     [](SimOptions& o, const std::string& v) {
         double p = 0;
         // Both ends are valid: 0 and 1 pass, 1.5 and -0.1 do not.
         if (!ParseDecimal(v, p) || p < 0 || p > 1) return false;
         o.Faults.DropRate = p;
         return true;
     }},
    {kFaults, "--seed", nullptr, "N", Marked("seed of the random drops (default 1)"),
     [](SimOptions& o, const std::string& v) {
         return ParseUnsigned(v, 0xFFFFFFFF, o.Faults.Seed);
     }},
    {kFaults, "--delay-ms", nullptr, "MS", Marked("send every reply MS milliseconds late"),
     [](SimOptions& o, const std::string& v) {
         return ParseUnsigned(v, 600000, o.Faults.DelayMs);
     }},
    {kFaults, "--corrupt", nullptr, "N", Marked("spoil the CRC of every N-th reply"),
     [](SimOptions& o, const std::string& v) {
         return ParseUnsigned(v, 0xFFFFFFFF, o.Faults.CorruptEvery);
     }},
    {kFaults, "--foreign-address", nullptr, "N",
     Marked("answer under bus address N instead of the module's own"),
     [](SimOptions& o, const std::string& v) { return Byte(v, o.Faults.ForeignAddress); }},
    {kFaults, "--stuck-config", nullptr, "A=V",
     Marked("configuration address A (0-63) reads back V (0-255) whatever was written, a defective "
            "cell (may be repeated)"),
     [](SimOptions& o, const std::string& v) { return ConfigCell(v, o.Faults.StuckConfig); }},
    {kFaults, "--fading-config", nullptr, "A=V",
     Marked("configuration address A (0-63) keeps a written byte only until it is read back, then "
            "holds V (0-255), a cell that loses what it took (may be repeated)"),
     [](SimOptions& o, const std::string& v) { return ConfigCell(v, o.Faults.FadingConfig); }},

    {kFaults, "--silent", nullptr, nullptr,
     Marked("the module answers nothing, as one switched off; the other modules on the bus still "
            "answer"),
     [](SimOptions& o, const std::string&) {
         o.Silent = true;
         return true;
     }},

    {kOther, "--log", nullptr, "FILE",
     Marked("log every request and reply, one line each ('-': standard output)"),
     [](SimOptions& o, const std::string& v) { return Text(v, o.LogFile); }},
    {kOther, "--console", nullptr, nullptr,
     Marked(
         "read console commands from standard input even when it is not a terminal (a terminal is "
         "read when the program is started in the foreground); end of input quits. A program sent "
         "to the background keeps serving without its console."),
     [](SimOptions& o, const std::string&) {
         o.Console = true;
         return true;
     }},
    {kOther, "--help", "-h", nullptr, Marked("this text"),
     [](SimOptions& o, const std::string&) {
         o.Help = true;
         return true;
     }},
    {kOther, "--version", nullptr, nullptr, Marked("the version of rq270-sim"),
     [](SimOptions& o, const std::string&) {
         o.ShowVersion = true;
         return true;
     }},
};

const char* const kIntroduction = Marked(
    "Usage: rq270-sim [options] [--module ADDRESS [module options]]...\n"
    "A virtual RQ-270 module, or several on one bus (--module). It serves the bus protocol over\n"
    "UDP and/or a pseudo-terminal.\n"
    "When it listens it prints one line and flushes standard output:\n"
    "  ready udp=ADDRESS:PORT pty=PATH   (only the parts that are served)\n");

// Serves both as the end of the help and as the text of ConsoleCommandsText, so a change to a
// console command has to be made here once for both.
const char* const kClosing = Marked(
    "Console commands: ain N VALUE, ain N SHAPE:AMPLITUDE:PERIOD[:OFFSET], din WORD (still\n"
    "inputs), din-walk PERIOD, din-count PERIOD, status WORD (sets bits), clear (clears the\n"
    "status register), show, restart (power cycle: new address and speed, outputs to their\n"
    "initial state), silent, answer (the module stops and starts answering), help, quit.\n"
    "With several modules they act on the first, or on the one chosen by module ADDRESS;\n"
    "modules lists them. A line longer than 4096 characters is dropped whole.\n"
    "SIGTERM, SIGINT and SIGHUP end the program cleanly.\n");

// Help lines: the option in the first columns, its text from kTextColumn, wrapped to kWidth.
constexpr size_t kTextColumn = 24;
// Leaves 92 - 24 = 68 columns for the help text beside the options.
constexpr size_t kWidth = 92;

// Writes the synopsis, pads it to the text column and then sets the translated help word by word.
// The variable column tracks where the current output line ends, so it has to be updated with each
// append.
void AppendOption(const OptionSpec& declared, std::string& out) {
    std::string head = std::string("  ") + declared.Name;
    if (declared.Alias != nullptr) head += std::string(", ") + declared.Alias;
    if (declared.ValueName != nullptr) head += std::string(" ") + declared.ValueName;
    out += head;
    // A synopsis that reaches the text's column gets a line of its own.
    size_t column = head.size();
    // Keeps at least two spaces between synopsis and text. "  --turnaround-ms MS" has 20
    // characters and stays on the line; "  --module-version TEXT" has 23, and 25 is past 24, so
    // its text starts below. The test also keeps the subtraction after it from going below zero,
    // which would wrap, as the type is unsigned.
    if (column + 2 > kTextColumn) {
        out += '\n';
        column = 0;
    }
    out.append(kTextColumn - column, ' ');
    column = kTextColumn;
    // Translated before wrapping, as the line breaks depend on the words that are really printed.
    const std::string help = Tr(declared.Help);
    size_t at = 0;
    bool lineEmpty = true;
    while (at < help.size()) {
        size_t end = help.find(' ', at);
        if (end == std::string::npos) end = help.size();
        const std::string word = help.substr(at, end - at);
        // Steps over the space as well. After the last word this is one past the end of the text,
        // which ends the loop.
        at = end + 1;
        // The 1 is the space before the word. From column 85 a word of 6 characters ends at 92 and
        // fits, one of 7 would end at 93 and moves to the next line. A word on an empty line is
        // never moved, so one wider than the whole text area is printed as it is instead of
        // leaving a blank line.
        if (!lineEmpty && column + 1 + word.size() > kWidth) {
            out += '\n';
            out.append(kTextColumn, ' ');
            column = kTextColumn;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineEmpty = false;
    }
    out += '\n';
}

std::string BuildHelp() {
    std::string out = Tr(kIntroduction);
    const char* group = nullptr;
    for (const OptionSpec& declared : kOptions) {
        // The null test comes first because strcmp may not be given a null pointer; it also gives
        // the first row its heading.
        if (group == nullptr || std::strcmp(group, declared.Group) != 0) {
            group = declared.Group;
            out += std::string("\n") + Tr(group) + ":\n";
        }
        AppendOption(declared, out);
    }
    out += '\n';
    out += Tr(kClosing);
    return out;
}

// Matches the whole spelling, long or short, with no abbreviations and no "--name=value" form. The
// result points into the static table, so it stays valid; null means the option is unknown.
const OptionSpec* Find(const std::string& name) {
    for (const OptionSpec& declared : kOptions) {
        if (name == declared.Name || (declared.Alias != nullptr && name == declared.Alias))
            return &declared;
    }
    return nullptr;
}

// Spellings of earlier versions, refused with the one to use now: --version names the
// program's own version, as everywhere, and the module's identity has options of its own.
struct Retired {
    // Compared with the whole argument, so a retired spelling is refused only when written exactly
    // so.
    const char* Name;
    // Marked for translation in the table and translated when it is reported.
    const char* Hint;
};
const Retired kRetired[] = {
    {"--name", Marked("option --name TEXT is now --module-name TEXT")},
    {"--version", Marked("option --version TEXT is now --module-version TEXT (--version alone "
                         "prints the program's version)")},
};

// A retired spelling at args[i]: "--version" only when a value follows it, as it did then.
const Retired* FindRetired(const std::vector<std::string>& args, size_t i) {
    for (const Retired& retired : kRetired) {
        if (args[i] != retired.Name) continue;
        // A spelling that is no longer in the option table, such as --name, is refused wherever it
        // stands.
        if (Find(retired.Name) == nullptr) return &retired;
        // --version is still an option, so what follows decides: "--version 1.03" is the old use
        // and gets the hint, while "--version" at the end or before "--pty" is today's flag.
        // Searching backwards from position 0 can match only there, so the test asks whether the
        // next argument starts with a dash.
        if (i + 1 < args.size() && args[i + 1].rfind('-', 0) != 0) return &retired;
    }
    return nullptr;
}

// The options that describe one module: after a --module, they describe that module.
bool DescribesAModule(const OptionSpec& declared) {
    // --module is in the Module group but must work on the real options: run on Apply's temporary
    // copy, the module it adds would be lost with that copy.
    return (declared.Group == kModule || declared.Group == kFaults) &&
           std::strcmp(declared.Name, "--module") != 0;
}

// Applies an option to the module it describes. A row writes the first module's fields of the
// options, so a further module's are put there for it and taken back.
bool Apply(const OptionSpec& declared, const std::string& value, SimOptions& o) {
    // Transport and other options belong to the whole program, so they go straight to the real
    // options wherever they stand, as do module options before the first --module.
    if (o.Modules.empty() || !DescribesAModule(declared)) return declared.Apply(o, value);
    SimOptions further;
    // Starts from what the module already has, so repeated options add up: "--drop-reply 3
    // --drop-reply 5" after a --module leaves both in its set. The cast limits the copy to the
    // part of SimOptions that describes one module.
    static_cast<ModuleOptions&>(further) = o.Modules.back();
    const bool ok = declared.Apply(further, value);
    // Copied back even when the value was refused, which does no harm as ParseOptions then stops
    // with an error.
    o.Modules.back() = static_cast<const ModuleOptions&>(further);
    return ok;
}

// Two modules that kept their memory in one file would overwrite each other's.
bool OneFileAModule(const SimOptions& o, std::string& error) {
    // Collects the files seen so far, the first module's included, so that a clash with it is
    // found as well.
    std::set<std::string> files;
    if (!o.ConfigFile.empty()) files.insert(o.ConfigFile);
    for (const ModuleOptions& module : o.Modules) {
        // An empty name means that the module keeps no file, so any number of modules may have
        // one. Otherwise insert tells whether the name is new; if it was there already, the loop
        // falls through to the error.
        if (module.ConfigFile.empty() || files.insert(module.ConfigFile).second) continue;
        error = Format(Tr("two modules keep their memory in %s (--config)"), {module.ConfigFile});
        return false;
    }
    return true;
}

}  // namespace

const std::vector<OptionSpec>& DeclaredOptions() {
    // Copied from the table on the first call and kept for the life of the program, so callers may
    // hold on to the reference.
    static const std::vector<OptionSpec> options(std::begin(kOptions), std::end(kOptions));
    return options;
}

const char* ConsoleCommandsText() {
    // Handed out untranslated, unlike the help, where BuildHelp passes the same text through Tr.
    return kClosing;
}

const char* HelpText() {
    // Built on the first call and kept, which keeps the returned pointer valid; the wording stays
    // that of the first call.
    static const std::string help = BuildHelp();
    return help.c_str();
}

// Stops at the first error with a translated message in error, leaving in o what was applied
// before it; use o only when the result is true.
bool ParseOptions(const std::vector<std::string>& args, SimOptions& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        // Has to come before Find, which would accept the old "--version TEXT" as today's flag and
        // then stumble over TEXT.
        if (const Retired* retired = FindRetired(args, i)) {
            error = Tr(retired->Hint);
            return false;
        }
        const OptionSpec* declared = Find(name);
        if (declared == nullptr) {
            error = Format(Tr("unknown option %s"), {name});
            return false;
        }
        if (declared->ValueName == nullptr) {
            // The result can be ignored because the functions of the flags all return true.
            Apply(*declared, std::string(), o);
        } else if (i + 1 >= args.size()) {
            error = Format(Tr("option %s needs a value"), {name});
            return false;
        } else if (!Apply(*declared, args[++i], o)) {
            // The index has already moved on to the value, while name still refers to the option.
            // A value is taken whatever it looks like, so "--log -" works, and "--log --pty" takes
            // "--pty" as the file.
            error = Format(Tr("bad value \"%s\" of option %s"), {args[i], name});
            return false;
        }
    }
    // Checked once all arguments are read, since a --config can stand anywhere among the options
    // of its module.
    return OneFileAModule(o, error);
}

}  // namespace sim
