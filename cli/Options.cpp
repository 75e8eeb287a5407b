/*
 * Holds the table of command-line options and answers questions about it: which option a word
 * names, which ones a command takes, and how the help lists them. An option with an empty command
 * list belongs to the whole line and carries a function that writes its value into a CommandLine;
 * one with commands listed carries no such function. The table is built on the first call of
 * Options and is constant from then on, so the lookups hand out pointers into it. Its order is
 * also the order of the lists made from it.
 */
#include "cli/Options.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "cli/Arguments.h"
#include "link/ConfigMemory.h"
#include "service/Errors.h"
#include "service/MessageText.h"

namespace ctl {

namespace {

// Where an option's text starts in the help; a longer name puts the text on the next line.
constexpr std::size_t kHelpColumn = 23;

// Each option of the whole line names one of these three headings as its group, while an option of
// a command has an empty group. OptionLines does not print them, so a heading has to be written by
// its caller.
const char* const kLink = Marked("Link (default: the settings file W_rq270.ini of the program):");
const char* const kOutput = Marked("Output:");
const char* const kDiagnosis = Marked("Diagnosis of the link:");

void ApplyLan(CommandLine& line, const std::string& target) {
    // Splitting at the last colon leaves any earlier one in the address, where inet_pton turns it
    // down: "::1:5000" gives the address "::1", which is not IPv4.
    const std::size_t colon = target.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw UsageError(Format(Tr("--lan must be IP:PORT (e.g. 192.168.0.99:5000), not \"%s\""),
                                {Printable(target)}));
    const std::string address = target.substr(0, colon);
    // The library takes the converter's IPv4 address only; a name is refused here, as a
    // mistake of the line, rather than when the link opens.
    in_addr parsed{};
    if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1) {
        const bool name = std::any_of(address.begin(), address.end(), [](char c) {
            return std::isalpha(static_cast<unsigned char>(c)) != 0;
        });
        throw UsageError(Format(
            name ? Tr("--lan needs the converter's IP address, not the host name \"%s\" (names "
                      "are not looked up; e.g. 192.168.0.99:5000)")
                 : Tr("--lan needs the converter's IP address (four numbers 0-255, e.g. "
                      "192.168.0.99:5000), not \"%s\""),
            {Printable(address)}));
    }
    // The link's kind and address are written after both checks above, so a refused address leaves
    // the CommandLine as it was.
    line.Link.Kind = ikLanConverter;
    line.Link.IpAddress = address;
    // Everything after the colon is the port. The limits are those of a 16-bit port number, with 0
    // accepted as well.
    line.Link.UdpPort =
        ParseNumber(target.substr(colon + 1), 0, 65535, Marked("the UDP port of --lan"));
}

using Apply = void (*)(CommandLine&, const std::string&);

// An option of the whole line, under `group` in the help.
OptionSpec LineOption(const char* name, const char* value, const char* help, const char* group,
                      Apply apply, const char* alias = "") {
    // The empty braces are the command list, and that emptiness is what IsLineOption looks at. The
    // values are given by position, so they must stay in the order of OptionSpec's fields.
    return OptionSpec{name, value, {}, help, group, apply, alias};
}

// An option of the whole line that chooses the link's kind, under the link's heading.
OptionSpec LinkKindOption(const char* name, const char* value, const char* help, Apply apply) {
    OptionSpec option = LineOption(name, value, help, kLink, apply);
    // Set afterwards because LineOption does not fill this field. Options that only tune a link,
    // such as --baud or --address, share the heading but are made with LineOption and so do not
    // get the flag.
    option.NamesALink = true;
    return option;
}

// An option of its own of each of `commands`.
OptionSpec CommandOption(const char* name, const char* value, std::vector<std::string> commands,
                         const char* help) {
    // The null pointer stands where a line option has its Apply function, so code that applies
    // options must not call it for these. `commands` must not be empty: the option would then
    // count as one of the whole line, with nothing to call.
    return OptionSpec{name, value, std::move(commands), help, "", nullptr, ""};
}

}  // namespace

// The table is a local static: it is built once, on the first call, and lives until the program
// ends. That is why FindLineOption and CommandOptions can return pointers to its elements, which
// their callers must not free.
const std::vector<OptionSpec>& Options() {
    using Line = CommandLine;
    using Text = const std::string&;
    // An empty value text makes an option a plain switch. A line break in a help text starts a new
    // help line, which OptionLines indents, so the texts carry no indentation of their own. A name
    // may stand here more than once, as --tag, --technician and --module do, provided that the
    // command lists do not overlap; otherwise CommandOptions would return both entries for the
    // shared command.
    static const std::vector<OptionSpec> options = {
        LinkKindOption("--com", "N", "standard COM port N",
                       [](Line& line, Text value) {
                           // Every option that chooses a kind of link overwrites Kind, so when
                           // several are applied to one CommandLine, the last one applied decides.
                           // The values set by the earlier ones, such as ComPort, stay behind in
                           // their own fields.
                           line.Link.Kind = ikStandardCom;
                           // The upper limit of 255 is what makes the cast to uint8_t lossless;
                           // with a wider range, 256 would turn into port 0.
                           line.Link.ComPort =
                               static_cast<uint8_t>(ParseNumber(value, 1, 255, "--com"));
                       }),
        LinkKindOption("--isa", "BASE", "ISA card PCI-417 at BASE (hexadecimal, e.g. 300)",
                       [](Line& line, Text value) {
                           // BASE is hexadecimal, as the help says, so "300" means 0x300, which is
                           // 768. It therefore has a parser of its own, where the decimal options
                           // use ParseNumber.
                           line.Link.Kind = ikIsaCard;
                           line.Link.IsaBase = ParseIsaBase(value);
                       }),
        LinkKindOption("--pci", "", "PCI card PCI-1417",
                       [](Line& line, Text) { line.Link.Kind = ikPciCard; }),
        LinkKindOption("--usb", "", "USB converter USB-1417",
                       [](Line& line, Text) { line.Link.Kind = ikUsbConverter; }),
        LinkKindOption("--lan", "IP:PORT", "LAN converter RQ-1417", ApplyLan),
        LineOption("--udp-timeout", "MS", "the LAN converter's reply timeout, 1-65535", kLink,
                   [](Line& line, Text value) {
                       // Changes the timeout alone and leaves Kind as it is, so --udp-timeout does
                       // not select the LAN converter by itself.
                       line.Link.UdpTimeout =
                           ParseNumber(value, 1, kMaxUdpTimeoutMs, "--udp-timeout");
                   }),
        LineOption("--address", "N", "the module's bus address, 0-255", kLink,
                   [](Line& line, Text value) {
                       // All 256 values of a byte are accepted, 0 included, so no address is left
                       // over to mean "not given". The limits also keep the cast from cutting
                       // anything off.
                       line.Link.Address =
                           static_cast<uint8_t>(ParseNumber(value, 0, 255, "--address"));
                   }),
        LineOption("--baud", "RATE", "600, 1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200",
                   kLink,
                   [](Line& line, Text value) { line.Link.Baud = ParseRate(value, "--baud"); }),
        LineOption("--timeout", "MS", "reply timeout (default: the speed's own, 100-1000 ms)",
                   kLink,
                   [](Line& line, Text value) {
                       // The range starts at 1 because ReplyTimeoutMs takes 0 to mean that no
                       // timeout was given and then uses the one that belongs to the speed.
                       line.Link.TimeoutMs = ParseNumber(value, 1, kMaxTimeoutMs, "--timeout");
                   }),
        LineOption("--json", "",
                   "machine-readable output where the output is data; an\n"
                   "error is then one JSON object on standard error:\n"
                   "{\"error\": \"...\", \"exit\": N}",
                   kOutput, [](Line& line, Text) { line.Json = true; }),
        LineOption(
            "--help", "", "the command's help", kOutput, [](Line& line, Text) { line.Help = true; },
            "-h"),
        LineOption("--version", "", "the version of rq270ctl", kOutput,
                   [](Line& line, Text) { line.Version = true; }),
        LineOption("--trace", "FILE",
                   "append a trace of every frame and outcome to FILE (as\n"
                   "RQ270_TRACE=FILE does); a FILE ending in .pcapng gets a\n"
                   "packet capture for Wireshark",
                   kDiagnosis, [](Line& line, Text value) { line.Trace = value; }),
        LineOption("--stats", "",
                   "the link's health on standard error when it closes:\n"
                   "requests, successes, timeouts, frames dropped and why,\n"
                   "resynchronisations, reopenings, round trip median and p99\n"
                   "(with --json one object: {\"link_stats\": {...}})",
                   kDiagnosis, [](Line& line, Text) { line.Stats = true; }),

        CommandOption("--addresses", "A-B", {"scan", "fleet discover"},
                      Marked("the addresses asked (default 0-255; A alone for one)")),
        CommandOption("--bauds", "all|R1,R2,...", {"scan", "fleet discover"},
                      Marked("the speeds tried (default: all nine on a serial link)")),
        CommandOption("--net-margin", "MS", {"scan", "fleet discover"},
                      Marked("the network's margin on a LAN converter (default: measured from its "
                             "round trips)")),
        CommandOption("--keep-address", "", {"config restore"},
                      Marked("leave the module's bus address as it is")),
        CommandOption("--inventory", "FILE",
                      {"fleet info", "fleet backup", "fleet diff", "fleet restore", "fleet read",
                       "fleet report", "fleet discover", "serve", "verify", "fleet verify-history"},
                      Marked("the plant's modules (one [NAME] section each)")),
        CommandOption("--only", "NAME,...",
                      {"fleet info", "fleet backup", "fleet diff", "fleet restore", "fleet read",
                       "fleet report", "serve", "fleet verify-history"},
                      Marked("only the modules named")),
        CommandOption("--tag", "TAG",
                      {"fleet info", "fleet backup", "fleet diff", "fleet restore", "fleet read",
                       "fleet report", "serve", "fleet verify-history"},
                      Marked("only the modules with TAG among their tags")),
        CommandOption(
            "--jobs", "N",
            {"fleet info", "fleet backup", "fleet diff", "fleet restore", "fleet read",
             "fleet report"},
            Marked("links served at the same time (default: one worker\na link, up to 32)")),
        CommandOption(
            "--write-address", "", {"fleet restore"},
            Marked("write the file's bus address too (default: each\nmodule keeps its own)")),
        CommandOption("--interval", "SECONDS", {"read"}, Marked("read again every SECONDS")),
        CommandOption("--count", "N", {"read"}, Marked("stop after N readings")),
        CommandOption("--csv", "FILE", {"read", "fleet read"},
                      Marked("write CSV to FILE ('-': standard output)")),
        CommandOption("--force", "", {"read", "fleet read", "config backup", "report", "doctor"},
                      Marked("replace the FILE written when it exists, also through a\n"
                             "symbolic link of yours; never through another user's link")),
        CommandOption("--modbus-tcp", "[ADDRESS:]PORT", {"serve"},
                      Marked("serve Modbus TCP on PORT of ADDRESS (default 127.0.0.1;\n"
                             "0.0.0.0 for every interface; [::1] or [::] for IPv6)")),
        CommandOption("--unit-id", "N", {"serve"},
                      Marked("the Modbus unit identifier answered, 1-247 (default 1)")),
        CommandOption("--poll", "MS", {"serve"},
                      Marked("poll the module every MS ms (default: as fast as it answers)")),
        CommandOption("--writable", "", {"serve"},
                      Marked("let clients write the coils (the digital outputs)")),
        CommandOption("--max-clients", "N", {"serve"},
                      Marked("at most N connections at once, 1-100 (default 8); at the\n"
                             "limit, the one silent longest gives way to a new one\n"
                             "if silent for half the idle timeout (at most 10 s)")),
        CommandOption("--idle-timeout", "SECONDS", {"serve"},
                      Marked("close a connection silent for SECONDS (default 60;\n"
                             "0: never)")),
        CommandOption("--config-every", "SECONDS", {"serve"},
                      Marked("read the identity, units and ranges again every SECONDS,\n"
                             "1-86400 (default 10), and after every failed poll")),
        CommandOption("--stale", "MS", {"serve"},
                      Marked("a value older than MS ms, 100-86400000, is not served:\n"
                             "reading it gets exception 0x0B (default: three poll\n"
                             "intervals plus a round trip on the line, at least 1 s)")),
        CommandOption("--state", "FILE", {"serve"},
                      Marked("keep the output word last written in FILE, so that after\n"
                             "a restart a coil write keeps the other outputs (without\n"
                             "it, coils are refused until all 32 are written at once)")),
        CommandOption("--output-watchdog", "SECONDS", {"serve"},
                      Marked("with --writable: when no client has written for SECONDS,\n"
                             "1-86400, the outputs go to --safe-outputs")),
        CommandOption("--safe-outputs", "WORD", {"serve"},
                      Marked("the output word of --output-watchdog (default 0)")),
        CommandOption("--modbus-tls", "[ADDRESS:]PORT", {"serve"},
                      Marked("serve Modbus TCP in TLS on PORT of ADDRESS (usually 802),\n"
                             "alone or beside --modbus-tcp; needs --cert, --key and\n"
                             "--client-ca; each client proves itself with a certificate")),
        CommandOption("--cert", "FILE", {"serve"},
                      Marked("the gateway's certificate for --modbus-tls (PEM, with any\n"
                             "intermediate CA after it)")),
        CommandOption("--key", "FILE", {"serve"},
                      Marked("the private key of --cert (PEM); a file others than its\n"
                             "owner may read is refused")),
        CommandOption("--key-passphrase-file", "FILE", {"serve"},
                      Marked("the passphrase of an encrypted --key, the file's first line\n"
                             "(a file its owner alone may read)")),
        CommandOption("--client-ca", "FILE", {"serve"},
                      Marked("the CA certificates (PEM) that sign the clients'; a client\n"
                             "without a certificate of theirs is refused at the handshake")),
        CommandOption("--roles", "FILE", {"serve"},
                      Marked("what the role of a client certificate may do: lines\n"
                             "\"ROLE read\", \"ROLE write\" or \"ROLE write 0-7,12\" (default:\n"
                             "Operator writes every coil; another role, or none, reads)")),
        CommandOption("--allow", "CIDR", {"serve"},
                      Marked("let only these clients onto --modbus-tcp, again for each\n"
                             "network (10.0.0.5, 192.168.1.0/24, fd00::/64); any other\n"
                             "is closed at once and logged")),
        CommandOption("--audit", "FILE", {"serve"},
                      Marked("append every write a client asks for to FILE, a JSON\n"
                             "object a line (the log has each as a line too)")),
        CommandOption("--check-tls", "", {"serve"},
                      Marked("check the files of --cert, --key and --client-ca (and\n"
                             "--check-client) and say what is wrong; serves nothing")),
        CommandOption("--check-client", "FILE", {"serve"},
                      Marked("with --check-tls: a client's certificate, its chain to\n"
                             "--client-ca and its role")),
        CommandOption("--mqtt", "URL", {"serve"},
                      Marked("publish the values as Sparkplug B to the MQTT broker at\n"
                             "mqtt://HOST[:PORT] (default port 1883) or\n"
                             "mqtts://HOST[:PORT] (TLS, default port 8883)")),
        CommandOption("--group", "GROUP", {"serve"},
                      Marked("with --mqtt: the Sparkplug group of the gateway")),
        CommandOption("--node", "NODE", {"serve"},
                      Marked("with --mqtt: the gateway's Sparkplug edge node name")),
        CommandOption("--deadband", "PERCENT", {"serve"},
                      Marked("with --mqtt: publish an analog value when it moved by\n"
                             "more than PERCENT of its range (default 0.1)")),
        CommandOption("--mqtt-tls", "CAFILE", {"serve"},
                      Marked("with mqtts://: the certificate (PEM) of the authority\n"
                             "that signed the broker's")),
        CommandOption("--mqtt-cert", "FILE", {"serve"},
                      Marked("with mqtts://: the gateway's own certificate (PEM), for\n"
                             "a broker that asks for one; with --mqtt-key")),
        CommandOption("--mqtt-key", "FILE", {"serve"}, Marked("the key (PEM) of --mqtt-cert")),
        CommandOption("--mqtt-login", "FILE", {"serve"},
                      Marked("with --mqtt: the user on the first line of FILE and the\n"
                             "password on the second, for a broker that asks")),
        CommandOption("--site", "TEXT", {"report", "fleet report", "verify"},
                      Marked("where the module is installed")),
        CommandOption("--technician", "TEXT", {"report", "fleet report"},
                      Marked("who commissioned it")),
        CommandOption("--note", "TEXT", {"report", "fleet report"},
                      Marked("a remark for the report")),
        CommandOption("--reference", "BACKUP", {"report", "fleet report"},
                      Marked("a backup (config backup) of the configuration as found\n"
                             "or as it should be: every item that differs is marked\n"
                             "(fleet report: the DIR of a fleet backup, NAME.txt each)")),
        CommandOption("--html", "", {"fleet report"},
                      Marked("write NAME.html files instead of NAME.pdf")),
        CommandOption("--trend", "SECONDS", {"report", "fleet report"},
                      Marked("sample the analog inputs for SECONDS, 0-3600 (default 10;\n"
                             "0 for none)")),
        CommandOption("--lang", "cs|en", {"report", "fleet report"},
                      Marked("the report's language (default Czech; English under an\n"
                             "English locale)")),
        CommandOption(
            "--lock-wait", "SECONDS",
            {"config restore", "config set", "calibrate", "write", "clear-status", "fleet restore"},
            Marked("wait up to SECONDS, 0-3600, while another program writes to\n"
                   "the module (default 0: refused at once)")),
        CommandOption("--module", "NAME", {"audit"},
                      Marked("only the writes to NAME: a module of an inventory, or a\n"
                             "link as the table shows it (\"COM1, address 7\")")),
        CommandOption("--quick", "", {"doctor"},
                      Marked("no short scan of the other speeds and addresses when the\n"
                             "module is silent")),
        CommandOption("--bundle", "FILE", {"doctor"},
                      Marked("also write a support bundle: the report, the versions, the\n"
                             "settings file and port map used, the link's statistics, a\n"
                             "trace of the doctor's requests, a configuration backup\n"
                             "and the log of writes' last lines (never a key)")),
        CommandOption("--since", "DATE", {"audit"},
                      Marked("only the writes since DATE (2027-01-02, 2027-01-02T09:30,\n"
                             "local time unless an offset is given)")),
        CommandOption("--points", "P,...", {"verify"},
                      Marked("the test points: per cent of the input's range (default\n"
                             "0,25,50,75,100) or values in its unit (2V,5V,9.5V)")),
        CommandOption("--tolerance", "PERCENT", {"verify"},
                      Marked("the largest error that passes, in % of span (default 0.5)")),
        CommandOption("--samples", "N", {"verify"},
                      Marked("readings a test point, 1-1000 (default 10)")),
        CommandOption("--applied-from", "FILE", {"verify"},
                      Marked("the reference instrument's readings, one a line (an\n"
                             "empty line: the value asked for), instead of the terminal")),
        CommandOption("--as-found", "", {"verify"},
                      Marked("the run before any adjustment (the default)")),
        CommandOption("--as-left", "", {"verify"},
                      Marked("the run after an adjustment: completes the input's open\n"
                             "as-found record into one record of both runs")),
        CommandOption("--tag", "TAG", {"verify"},
                      Marked("the loop's tag (FT-101); with --history: that tag's records")),
        CommandOption("--loop", "TEXT", {"verify"}, Marked("the loop number")),
        CommandOption("--description", "TEXT", {"verify"}, Marked("what the loop measures")),
        CommandOption("--instrument", "TEXT", {"verify"},
                      Marked("the reference instrument: \"type, serial, calibration\n"
                             "due YYYY-MM-DD\" (warned when the date has passed)")),
        CommandOption("--technician", "TEXT", {"verify"},
                      Marked("who verified it (printed under the signature line)")),
        CommandOption("--company", "TEXT", {"verify"}, Marked("the technician's company")),
        CommandOption("--document", "TEXT", {"verify"},
                      Marked("the document number (default: made from the module's\n"
                             "address, the input and the time)")),
        CommandOption("--module", "NAME", {"verify"},
                      Marked("the module's entry in --inventory: its link, and its keys\n"
                             "ain.N.tag, ain.N.loop and ain.N.description")),
        CommandOption("--records", "DIR", {"verify", "fleet verify-history"},
                      Marked("the folder of the records (default\n"
                             "$XDG_DATA_HOME/rq270/verifications)")),
        CommandOption("--history", "", {"verify"},
                      Marked("list the module's records (input N's, or --tag's) with the\n"
                             "drift of each test point's error")),
        CommandOption("--verification", "RECORD,...", {"report"},
                      Marked("add the certificate of the verification records named")),
        CommandOption("--only-verification", "", {"report"},
                      Marked("a certificate of --verification alone, without the module")),
    };
    return options;
}

// The empty command list is the only mark of a line option. Accepts, FindLineOption,
// CommandOptions and OptionNames all rely on it, so a new option gets its scope from the list it
// is given in the table.
bool IsLineOption(const OptionSpec& option) {
    return option.Commands.empty();
}

// Goes by the placeholder shown in the help: --com has "N" and takes a value, --pci has an empty
// one and takes none. Emptying a placeholder therefore changes the answer here as well as the
// help.
bool TakesValue(const OptionSpec& option) {
    return !option.Value.empty();
}

// Line options are accepted with every command, even an unknown one. For the others the full name
// must match: --interval is listed for "read" and so is not accepted for "fleet read", and "fleet"
// alone matches no entry.
bool Accepts(const OptionSpec& option, const std::string& command) {
    if (IsLineOption(option)) return true;
    for (const std::string& c : option.Commands)
        if (c == command) return true;
    return false;
}

// Finds an option of the whole line by its exact name or alias, so "-h" leads to --help. An option
// that belongs to commands gives null even when the word is spelled correctly; those are found
// through CommandOptions. The word must be the bare name, since "--com=3" equals no entry.
const OptionSpec* FindLineOption(const std::string& word) {
    for (const OptionSpec& option : Options()) {
        // Most entries have an empty alias. Without the test for that, an empty word would equal
        // the alias of the first line option and be taken for --com.
        if (IsLineOption(option) &&
            (word == option.Name || (!option.Alias.empty() && word == option.Alias)))
            return &option;
    }
    return nullptr;
}

// Collects the options that a command has for itself, in table order: "scan" gives --addresses,
// --bauds and --net-margin. A command without any, or an unknown one, gives an empty list and no
// error.
std::vector<const OptionSpec*> CommandOptions(const std::string& command) {
    std::vector<const OptionSpec*> own;
    // Line options have to be excluded first, because Accepts says yes to them for every command.
    for (const OptionSpec& option : Options())
        if (!IsLineOption(option) && Accepts(option, command)) own.push_back(&option);
    return own;
}

// Passed to OptionNames in place of a command to get the names of the whole table. It must not
// become the name of a real command, or that command's own options would be listed twice.
const char* const kAnyCommand = "*";

// For "audit" the list starts with --module and --since and goes on with the line options from
// --com onwards. Aliases such as "-h" are not in it. With kAnyCommand, a name that has several
// entries, such as --tag, appears once for each entry.
std::vector<std::string> OptionNames(const std::string& command) {
    // The command's own first: of two as near, the one meant is more likely its own.
    std::vector<std::string> names;
    // Adds nothing for kAnyCommand, because no option lists "*" among its commands.
    for (const OptionSpec* option : CommandOptions(command)) names.push_back(option->Name);
    // For a real command this adds the line options only, its own being in the list already. For
    // kAnyCommand it adds every entry, in table order.
    for (const OptionSpec& option : Options())
        if (IsLineOption(option) || command == kAnyCommand) names.push_back(option.Name);
    return names;
}

// Lays out the options in two columns: the name, alias and value placeholder on the left, the help
// text from kHelpColumn on. Each option takes one output line for each line of its help, plus one
// more when its left part is too long. The pointers must not be null.
std::string OptionLines(const std::vector<const OptionSpec*>& options) {
    std::string text;
    for (const OptionSpec* option : options) {
        std::string head = "  " + option->Name;
        if (!option->Alias.empty()) head += ", " + option->Alias;
        if (TakesValue(*option)) head += " " + option->Value;
        // The added 1 is the space that must separate the columns. "  --lock-wait SECONDS" has 21
        // characters and stays beside its text; "  --bauds all|R1,R2,..." has 23, would touch the
        // text, and so gets a line to itself.
        if (head.size() + 1 > kHelpColumn) {
            text += head + "\n";
            // Emptied so that the resize below turns it into a blank left column for the first
            // help line.
            head.clear();
        }
        // This only ever pads: the head is at most 22 characters long here, or empty.
        head.resize(kHelpColumn, ' ');
        // Translated when the help is made and split only afterwards, so a translation may break
        // its lines in other places than the table's text does.
        const std::string help = Tr(option->Help);
        std::size_t start = 0;
        // Writes the help line by line. For "ab\ncd" the first round finds the break at 2 and
        // writes "ab"; the second starts at 3, finds no break and writes "cd". Since the loop ends
        // only after writing, an empty help text still produces the line with the option's name.
        for (;;) {
            const std::size_t end = help.find('\n', start);
            // On the last line `end` is npos, so the length is far too large and substr cuts it to
            // what remains.
            text += head + help.substr(start, end - start) + "\n";
            if (end == std::string::npos) break;
            start = end + 1;
            // From the second line on, spaces replace the name, which keeps the text in its
            // column.
            head.assign(kHelpColumn, ' ');
        }
    }
    return text;
}

}  // namespace ctl
