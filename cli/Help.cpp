/*
 * Builds the help of the command line from hand-written texts and from the declared options. A
 * table keyed by command name holds the prose, while the option lists are made from the
 * declarations at each call, so the two have to be kept in step by hand where a usage line names
 * an option. HelpText joins the prose, the command's own options, the options of the whole line
 * and the exit codes, and it is here that the prose is translated; CommandText and ExitCodesText
 * hand out the same texts as they are stored. CommandsWithHelp gives names that the other
 * functions accept. The table is built at first use and not changed afterwards, so the functions
 * can be called in any order.
 */
#include "cli/Help.h"

#include <map>

#include "cli/Options.h"
#include "service/MessageText.h"

namespace ctl {

namespace {

// The numbers are written out as text, while the program returns the constants of cli/Errors.h (0,
// 1, 2 and 130), so a changed or added code has to be entered in both places. The adjacent
// literals join into one string and thus one message: changing a single word changes the whole
// text that Tr is given to look up, and a translation of the old wording no longer matches it.
// Nothing in this code wraps lines, so each line carries its own \n and has to be kept to a
// terminal's width by hand.
const char* const kExitCodes = Marked(
    "Exit codes: 0 success, 1 the module or link failed (or config diff found\n"
    "differences), 2 usage error, 130 interrupted (Ctrl+C, SIGTERM, SIGHUP): a\n"
    "command that writes to the module finishes the byte being written and verified,\n"
    "stops and says how far it got.\n");

// The options of the whole line under their headings, in the order declared.
std::string LineOptionsText() {
    // Collects the finished block, headings and option lines together. It stays empty when no
    // option passes the test in the loop, and HelpText then goes straight on to the exit codes.
    std::string text;
    // The group of the last option printed, in its untranslated form. It starts empty, so the
    // first option with a named group gets its heading, while options without a group that come
    // first are listed with no heading above them.
    std::string group;
    for (const OptionSpec& option : Options()) {
        // Options that belong to particular commands are left to HelpText, which lists them under
        // "Options of ...". The test has to come before the comparison of groups: a group that
        // holds no option of the whole line would otherwise leave a heading with nothing under it.
        if (!IsLineOption(option)) continue;
        // A heading is written where the group changes, not once for each distinct group, so the
        // options of one group have to stand next to each other in Options(). Options in the
        // groups A, A, B give heading A, two options, heading B and one option. Declared in the
        // order A, B, A they would give heading A twice. Skipped options do not count: they leave
        // `group` as it was, so one standing between two options of group A does not repeat the
        // heading.
        if (option.Group != group) {
            // Keeps the name as declared and not its translation, since the next option is
            // compared by its declared name. With the translated name kept here, the comparison
            // would fail for each option in a language that translates the heading, and the
            // heading would be printed above every one of them.
            group = option.Group;
            text += Tr(group) + "\n";
        }
        // OptionLines takes a list of pointers, so the single option is wrapped in one. The loop
        // variable is a reference, so the pointer is to the declared option itself and not to a
        // copy. HelpText lists a command's options through the same function, which keeps the form
        // of both lists in one place.
        text += OptionLines({&option});
    }
    return text;
}

// The commands' own texts: what each does, beyond the list of its options.
const std::map<std::string, std::string>& Texts() {
    // The key is the command as HelpText is given it, a subcommand after its group with one space
    // between ("config show"); the empty key holds the text on the whole program. The texts are
    // stored untranslated because the map is built only once: a Tr here would fix the language of
    // the first call. Each text ends in a blank line, which sets off the option headings that
    // HelpText appends. A key entered twice is no error, the map just keeps one text. The marks in
    // the text of doctor are not ASCII, so the file has to stay in UTF-8.
    static const std::map<std::string, std::string> texts = {
        {"",
         Marked(
             "Usage: rq270ctl [link options] COMMAND [arguments]\n"
             "The RQ-270 module from the command line, through the program's interface libraries.\n"
             "\n"
             "Commands:\n"
             "  info                         identity, address and speed\n"
             "  scan                         find the modules that answer\n"
             "  config show                  every configuration setting with its meaning\n"
             "  config backup FILE           save the configuration to a text file\n"
             "  config restore FILE          write a saved configuration back, verified\n"
             "  config diff FILE             compare the module with a saved configuration\n"
             "  config set KEY=VALUE ...     set single settings, verified\n"
             "  read ain|din|status          read (and with --interval watch and log) values\n"
             "  write dout WORD              set the digital outputs\n"
             "  clear-status                 clear the status register\n"
             "  calibrate N voltage|current VALUE\n"
             "                               calibrate analog input N against an applied value\n"
             "  fleet info|backup DIR|diff DIR|restore DIR|FILE|read ain|din|status\n"
             "                               the same on every module of --inventory FILE\n"
             "  fleet report DIR             a commissioning report of every module\n"
             "  fleet discover --inventory FILE\n"
             "                               add the modules a scan finds to the inventory\n"
             "  serve --modbus-tcp [ADDRESS:]PORT\n"
             "                               a Modbus TCP gateway to the module's values\n"
             "  report FILE                  a commissioning report, FILE.pdf or FILE.html\n"
             "  audit                        the log of every write to a module\n"
             "  doctor [--bundle FILE.tar.gz] why the module does not connect\n"
             "  verify N                     a loop check of analog input N, kept as a record\n"
             "\n"
             "rq270ctl COMMAND --help tells more.\n\n")},
        {"fleet",
         Marked(
             "Usage: rq270ctl fleet info|backup DIR|diff DIR|restore DIR|FILE|read ain|din|status\n"
             "                |report DIR --inventory FILE\n"
             "                [--only NAME,...] [--tag TAG] [--jobs N]\n"
             "rq270ctl fleet SUBCOMMAND --help tells more.\n\n")},
        {"fleet info",
         Marked("Usage: rq270ctl fleet info --inventory FILE [--only NAME,...] [--tag TAG]\n"
                "Reads the identity of each module of the inventory FILE (one [NAME] section per\n"
                "module with its link, address and speed; see the README) and lists them, one row\n"
                "per module: name, link, result, time and what failed with the library's text.\n"
                "Exit code 0 when every module answered, 1 when any failed (the others are still\n"
                "done), 130 after Ctrl+C, even when it came after the last module; Ctrl+C stops\n"
                "each module after the request under way. Every fleet command serves the modules\n"
                "of different links at the same time (at most --jobs N links; default one a link,\n"
                "up to 32, the others waiting for a free worker) and those sharing a link (a COM\n"
                "port, a LAN converter) one after another.\n\n")},
        {"fleet backup",
         Marked(
             "Usage: rq270ctl fleet backup DIR --inventory FILE [--only NAME,...] [--tag TAG]\n"
             "Saves each module's configuration to DIR/NAME.txt, the file of config backup, and\n"
             "lists what was saved in DIR/index.ini, merged with what it lists already (two\n"
             "backups into one folder keep each other's entries). An index that cannot be\n"
             "written fails on its own after the table, which still names every file saved.\n\n")},
        {"fleet diff",
         Marked("Usage: rq270ctl fleet diff DIR --inventory FILE [--only NAME,...] [--tag TAG]\n"
                "Compares each module with DIR/NAME.txt and names the settings that differ. Exit\n"
                "code 1 when any module differs or fails.\n\n")},
        {"fleet restore",
         Marked(
             "Usage: rq270ctl fleet restore DIR|FILE --inventory FILE [--only NAME,...] [--tag "
             "TAG]\n"
             "                [--write-address]\n"
             "Writes and verifies DIR/NAME.txt into each module, or the one FILE into all of\n"
             "them. Every file is checked before anything is sent. Each module keeps its own bus\n"
             "address unless --write-address is given. Ctrl+C stops each module after the byte\n"
             "being written and verified; the summary says which modules were done, partly done\n"
             "(with the last setting written) and not started.\n\n")},
        {"fleet read",
         Marked("Usage: rq270ctl fleet read ain|din|status --inventory FILE [--only NAME,...]\n"
                "                [--tag TAG] [--jobs N] [--csv FILE [--force]]\n"
                "Reads the analog inputs (with their units), the digital inputs or the status\n"
                "register of each module once and lists them in one table, a row per module;\n"
                "--json gives each module's reading with its name and time. --csv FILE ('-':\n"
                "standard output, the table then on standard error) writes a row per module read:\n"
                "module, time, and for the analog inputs each value followed by its unit, since\n"
                "the units may differ from module to module.\n\n")},
        {"fleet report",
         Marked(
             "Usage: rq270ctl fleet report DIR --inventory FILE [--only NAME,...] [--tag TAG]\n"
             "                [--jobs N] [--html] [--reference DIR] [--site TEXT]\n"
             "                [--technician TEXT] [--note TEXT] [--trend SECONDS] [--lang cs|en]\n"
             "Writes the commissioning report of report for each module into DIR/NAME.pdf\n"
             "(DIR/NAME.html with --html). With --reference DIR each module is compared\n"
             "with DIR/NAME.txt of a fleet backup. A module whose values could not all be\n"
             "read still gets its report, with them marked as not read, and counts as\n"
             "failed; Ctrl+C leaves no report of the modules being gathered.\n\n")},
        {"fleet discover",
         Marked("Usage: rq270ctl [link options] fleet discover --inventory FILE [--addresses A-B]\n"
                "                [--bauds all|R1,R2,...] [--net-margin MS]\n"
                "Scans each link the options name (--com 1 --lan 192.168.0.99:5000 ...: every\n"
                "one, one after another; none: the settings file's) as scan does and adds each\n"
                "module found to the inventory FILE (created when missing) as a [NAME] section\n"
                "named by its link and address (com1-a7, lan-192.168.0.99-5000-a7); a module\n"
                "the file lists already is left as it is. A link that cannot be opened is\n"
                "reported and the others are scanned. Rename the sections as you like.\n\n")},
        {"info",
         Marked("Usage: rq270ctl [link options] info\n"
                "Reads the module's identity (name and version) and shows it with the address and\n"
                "speed it answered at.\n\n")},
        {"scan",
         Marked(
             "Usage: rq270ctl [link options] scan [--addresses A-B] [--bauds all|R1,R2,...]\n"
             "                [--net-margin MS]\n"
             "Asks every address (default 0-255; A alone or A-A for one) at every speed (default:\n"
             "all nine on a serial link, the link's own on a LAN converter) for its identity and\n"
             "lists the modules that answer. Each probe waits only as long as a reply at its\n"
             "speed needs (request and reply on the line, 2 ms turnaround and a margin);\n"
             "through a LAN converter the network's margin is added, --net-margin MS (default\n"
             "5, for a switched LAN; more for Wi-Fi, a VPN or a routed network). --timeout MS\n"
             "sets a fixed wait instead, for modules slower to answer; on a LAN converter an\n"
             "explicit --udp-timeout MS does (the settings file's UDP timeout is not used).\n"
             "A progress bar goes to standard error when it is a terminal, and a summary with\n"
             "the probes' wait when it ends. Exit code 1 when no module answered; 130 when\n"
             "Ctrl+C ended the scan early (the modules found so far are listed).\n\n")},
        {"config",
         Marked("Usage: rq270ctl [link options] config show|backup FILE|restore FILE|diff FILE|\n"
                "                set KEY=VALUE ...\n"
                "rq270ctl config SUBCOMMAND --help tells more.\n\n")},
        {"config show",
         Marked("Usage: rq270ctl [link options] config show\n"
                "Reads and shows every configuration setting of the module with its meaning:\n"
                "address, speed, range and unit of each analog input, the number of measured\n"
                "inputs, the negation words of the digital inputs and outputs, the outputs'\n"
                "initial word and the twelve calibration constants.\n\n")},
        {"config backup",
         Marked(
             "Usage: rq270ctl [link options] config backup FILE [--force]\n"
             "Saves every setting (as config show lists them) with the module's identity and the\n"
             "date to FILE ('-': standard output), a commented text of \"key = value\" lines that\n"
             "may be edited. An existing FILE is replaced only with --force; a symbolic link is\n"
             "followed only when it is yours and leads to a file. Both are looked at before\n"
             "anything is sent.\n\n")},
        {"config restore",
         Marked(
             "Usage: rq270ctl [link options] config restore FILE [--keep-address]\n"
             "Checks every value of FILE before anything is sent, then writes each byte and reads\n"
             "it back. Stops at the first failure and names the setting. --keep-address leaves\n"
             "the module's bus address as it is (for copying one configuration into many\n"
             "modules). A new address or speed takes effect at the module's next start.\n"
             "Interrupted, it stops after the byte being written and verified and says how many\n"
             "were written; config diff FILE then shows what still differs. FILE must be a\n"
             "regular file (or a link to one) of at most 1 MiB.\n\n")},
        {"config diff",
         Marked("Usage: rq270ctl [link options] config diff FILE\n"
                "Lists the settings in which the module differs from FILE, one a line:\n"
                "  KEY: module VALUE, file VALUE\n"
                "Exit code 0 when none differs, 1 when any does (as diff). FILE must be a regular\n"
                "file (or a link to one) of at most 1 MiB.\n\n")},
        {"config set",
         Marked("Usage: rq270ctl [link options] config set KEY=VALUE ...\n"
                "Checks every value before anything is sent, then writes and verifies each.\n"
                "Keys:\n"
                "  address=0-255, baud=600..115200\n"
                "  ain.N.range=10V|5V|2V|1V|0.5V|0-20mA|4-20mA, ain.N.unit=V,mA|%   (N = 0-5)\n"
                "  ain.count=1-6\n"
                "  din.negation, dout.negation, dout.initial=WORD   (32 bits, decimal or 0x...)\n"
                "  cal.N.voltage, cal.N.current=-128..127\n"
                "  mem.ADDR=0-255   a raw byte at configuration address ADDR (0-63)\n"
                "A new address or speed takes effect at the module's next start.\n\n")},
        {"read",
         Marked(
             "Usage: rq270ctl [link options] read ain|din|status [--interval SECONDS] [--count N]\n"
             "                [--csv FILE [--force]]\n"
             "Reads the analog inputs (with their units, as the live window shows them), the\n"
             "digital inputs or the status register. With --interval it reads again every\n"
             "SECONDS until --count readings are done or Ctrl+C ends it; --count alone reads N\n"
             "times without a pause. Ctrl+C before N readings are done says how many were\n"
             "taken (exit code 130). --csv FILE ('-': standard output instead of the display)\n"
             "writes a header naming each column and unit, and one whole row per reading with\n"
             "an ISO 8601 time stamp, the seconds since the first reading and a point as the\n"
             "decimal separator; an existing FILE is overwritten only with --force. --json\n"
             "writes JSON Lines: one object per reading, one a line. A failed reading is\n"
             "reported on standard error and the watch goes on; the exit code is then 1.\n\n")},
        {"write",
         Marked("Usage: rq270ctl [link options] write dout WORD\n"
                "Sets the 32 digital outputs: bit n of WORD (decimal or 0x...) is DOUT n.\n\n")},
        {"clear-status", Marked("Usage: rq270ctl [link options] clear-status\n"
                                "Clears the module's status register.\n\n")},
        {"calibrate",
         Marked(
             // xgettext:no-c-format
             "Usage: rq270ctl [link options] calibrate N voltage|current VALUE\n"
             "Calibrates analog input N (0-5) as the calibration window does: apply 9-10 V (or\n"
             "18-20 mA) to the input and give its value in V (mA); VALUE is accepted from 1 to 10\n"
             "V (1 to 25 mA). The input is set to 10V (0-20mA) with unit V,mA and its constant to\n"
             "0, measured after 100 ms, and the constant (true / measured - 1) * 1024 is written\n"
             "and verified when the two lie within 12 % of each other. Prints the constant.\n"
             "When it does not finish (a failure, a reading too far off, an interrupt) the\n"
             "input's previous range, unit and constant are written back and verified; what\n"
             "cannot be written back is named with its address and value.\n\n")},
        {"report",
         Marked(
             "Usage: rq270ctl [link options] report FILE [--force] [--site TEXT]\n"
             "                [--technician TEXT] [--note TEXT] [--reference BACKUP]\n"
             "                [--trend SECONDS] [--lang cs|en]\n"
             "Writes a commissioning report of the module to FILE: a PDF when its name ends in\n"
             ".pdf, one self-contained HTML page when in .html. It holds the date, site and\n"
             "technician, the link, the module's identity, address and speed, every\n"
             "configuration item with its value and meaning (with --reference, each item that\n"
             "differs from the backup is marked and both values shown), the twelve\n"
             "calibration constants with their gain correction in per cent, each analog input's\n"
             "range, unit and value with minimum, maximum, mean and standard deviation over\n"
             "--trend SECONDS of sampling (and a plot of them), the digital inputs, the outputs'\n"
             "state at power-on, the status register, the findings and room for signatures.\n"
             "A read that fails does not stop it: the value is marked as not read with the\n"
             "library's text, the failure is listed among the findings and the exit code is 1.\n"
             "Czech unless --lang en is given or the locale is English. With --json it prints\n"
             "{\"file\": FILE, \"findings\": N, \"complete\": true|false}. Ctrl+C ends it\n"
             "without a report (exit code 130). An existing FILE is replaced only with --force,\n"
             "and a symbolic link followed only when it is yours and leads to a file; both are\n"
             "looked at before anything is sent.\n\n")},
        {"doctor",
         Marked("Usage: rq270ctl [link options] doctor [--quick] [--bundle FILE.tar.gz [--force]]\n"
                "Checks, in order, and prints one line each, marked ✓ (good), ! (a warning)\n"
                "or ✗ (a problem) with what to do: the settings file and port map used and\n"
                "why; on a serial link the device, its /dev/serial/by-id name, the permission\n"
                "and your groups, other programs that have it open, ModemManager and brltty,\n"
                "the driver, latency_timer and low_latency; on a LAN converter the address and\n"
                "the route; then the module's identity where the settings say. A silent module\n"
                "gets a short scan of the other speeds at its address and of the other\n"
                "addresses at its speed (at most about 15 s; --quick leaves it out), and one\n"
                "that answers 20 identity requests timed against the line's floor.\n"
                "--bundle FILE.tar.gz writes the report with the versions, the settings file\n"
                "and port map used, the link's statistics, a pcapng trace of the doctor's own\n"
                "requests, a configuration backup and the last lines of the log of writes, for\n"
                "support; nothing under ~/.ssh and no key goes in. Exit code 0 when all is well,\n"
                "1 when a check found a warning or a problem.\n\n")},
        {"verify",
         Marked(
             // xgettext:no-c-format
             "Usage: rq270ctl [link options] verify N [--as-found|--as-left] [--points P,...]\n"
             "                [--tolerance PERCENT] [--samples N] [--applied-from FILE]\n"
             "                [--tag TAG] [--loop TEXT] [--description TEXT] [--instrument TEXT]\n"
             "                [--technician TEXT] [--company TEXT] [--site TEXT]\n"
             "                [--document TEXT] [--inventory FILE --module NAME] [--records DIR]\n"
             "       rq270ctl [link options] verify --history [N] [--tag TAG] [--records DIR]\n"
             "A loop check of analog input N against a reference instrument. For each test\n"
             "point it says what to apply, waits for Enter (or the reference's reading typed\n"
             "in the input's unit), reads the input N times and shows the mean, the standard\n"
             "deviation, the error in the unit and in % of span (the range's full scale: 10 V\n"
             "on +/- 10V, 16 mA on 4-20mA) and pass or fail against the tolerance; then the\n"
             "loop's result. Exit code 0 when every point passed, 1 when any failed. The\n"
             "record (module, link, input, range, tag, loop, instrument, technician, every\n"
             "point) is a new JSON file in --records DIR, never one overwritten. --as-left,\n"
             "after calibrate, completes the input's as-found record into one record of both\n"
             "runs with the calibration constant before and after. Ctrl+C ends it without a\n"
             "record (exit code 130). --history lists the records of the module (of input N,\n"
             "or of --tag whatever module) with date, verdict and largest error, and the drift\n"
             "of each test point's error as found across them.\n\n")},
        {"fleet verify-history",
         Marked("Usage: rq270ctl fleet verify-history --inventory FILE [--only NAME,...]\n"
                "                [--tag TAG] [--records DIR]\n"
                "The history of verify's records for each module of the inventory: its records\n"
                "with date, verdict and largest error, and the drift of each input's test\n"
                "points.\n\n")},
        {"audit",
         Marked("Usage: rq270ctl audit [--module NAME] [--since DATE]\n"
                "Shows the log of writes: every write to a module by rq270ctl (its commands, the\n"
                "fleet and the gateway) and by rq270-studio is one record of when, who, which\n"
                "program, which module, each item with its old and new value, and how it ended\n"
                "(done, failed or interrupted, with the message). The table shows what changed;\n"
                "--json gives the records as they are kept, one JSON object a line. The log is\n"
                "$XDG_STATE_HOME/rq270/writes.log (~/.local/state/rq270/writes.log), each user's\n"
                "own; a line that is no whole record is skipped with a warning.\n\n")},
        {"serve",
         Marked("Usage: rq270ctl [link options] serve --modbus-tcp [ADDRESS:]PORT [--unit-id N]\n"
                "       rq270ctl serve --inventory FILE [--only NAME,...] [--tag TAG]\n"
                "                --modbus-tcp [ADDRESS:]PORT\n"
                "  both: [--poll MS] [--writable] [--max-clients N] [--idle-timeout SECONDS]\n"
                "        [--config-every SECONDS] [--stale MS] [--state FILE]\n"
                "        [--output-watchdog SECONDS [--safe-outputs WORD]]\n"
                "        [--modbus-tls [ADDRESS:]PORT --cert FILE --key FILE --client-ca FILE\n"
                "         [--key-passphrase-file FILE] [--roles FILE]]\n"
                "        [--allow CIDR]... [--audit FILE]\n"
                "        [--mqtt URL --group GROUP --node NODE [--deadband PERCENT]\n"
                "         [--mqtt-tls CAFILE [--mqtt-cert FILE --mqtt-key FILE]]\n"
                "         [--mqtt-login FILE]]\n"
                "       rq270ctl serve --check-tls [--cert FILE] [--key FILE] [--client-ca FILE]\n"
                "                [--key-passphrase-file FILE] [--check-client FILE]\n"
                "                [--roles FILE]\n"
                "A Modbus TCP gateway: one thread a link polls its modules (analog and digital\n"
                "inputs, status register; identity, units and ranges every --config-every) and\n"
                "clients are answered from the latest values, never with a request to a module\n"
                "of their own. Only ADDRESS is served (default 127.0.0.1). With --inventory every\n"
                "module of FILE is served at its own unit identifier (its unit key, else its bus\n"
                "address), the modules of one link by one thread, the links at once; --state\n"
                "FILE then keeps each link's words in FILE.NAME, NAME its first module's.\n"
                "Read-only unless --writable: a write then gets the exception \"illegal\n"
                "function\". With --writable a coil write becomes one write of the whole output\n"
                "word, answered once the module took it; while another program writes to the\n"
                "module it gets the exception \"server device busy\" and nothing is sent. While\n"
                "the whole word is unknown (no --state kept it, or a write failed) only a write\n"
                "of all 32 coils is taken; any other gets \"server device failure\". A\n"
                "malformed request closes that connection, as does a client that does not read\n"
                "its replies or stays silent for --idle-timeout. A value older than --stale, or\n"
                "not read yet, is not served: a read of it gets the exception \"gateway target\n"
                "device failed to respond\"; its quality register and the age say why. SIGTERM\n"
                "or Ctrl+C stops it (exit code 0); it logs on standard error with time stamps.\n"
                "With --modbus-tls, beside --modbus-tcp or alone, the same is served in TLS 1.2\n"
                "or 1.3: each client proves itself with a certificate signed by a CA of\n"
                "--client-ca, and the role in its certificate decides on its writes (--roles;\n"
                "by default \"Operator\" writes, any other role and a certificate without one\n"
                "read); a refused write gets \"illegal function\". --writable is for the plain\n"
                "port, which then needs --allow unless it serves this host alone. Every write\n"
                "is logged with who asked and how it ended (with --audit FILE as JSON too).\n"
                "--check-tls checks the files and says what is wrong (exit code 1).\n"
                "With --mqtt, beside Modbus or alone, the values are published to an MQTT\n"
                "broker as Sparkplug B (births, data by exception past --deadband, deaths).\n"
                "The register map is in the manual page and the README;\n"
                "floats and 32-bit values are two registers, high word first.\n\n")},
    };
    // Returned by reference to the one static map, which lives until the program ends. HelpText
    // relies on this: it compares an iterator from one call with the end from another, which is
    // only valid within the same map. Being built inside the function at first use, the map is
    // also ready for a caller that runs during the start of the program. A new subcommand usually
    // touches more than its own entry, since the text of its group and the list under the empty
    // key name the subcommands too.
    return texts;
}

}  // namespace

// Looks the command up by its exact name and falls back to the text on the whole program when
// there is none, so a mistyped name still gets help and no error is thrown. There is no step in
// between: "fleet" and "fleet info" have texts of their own, but "fleet xyz" gets the general text
// and not that of "fleet". For "scan" the result is the text of scan, then "Options of scan:" with
// its options if it has any, then the options of the whole line under their headings, and last the
// exit codes.
std::string HelpText(const std::string& command) {
    const auto found = Texts().find(command);
    // Kept as a flag because the text and the options both depend on it. The two have to fall back
    // together, or the general text would be followed by the options looked up for a name that has
    // no entry.
    const bool known = found != Texts().end();
    // The iterator is read only when the name was found, since at the end of the map there is
    // nothing to read. The fallback needs the entry with the empty key: without it `at` would
    // throw std::out_of_range for each unknown command. Tr is called here, at each request, so the
    // text follows the language in force at that moment. The text is not passed through Format, so
    // a percent sign in it, as in "within 12 % of each other", is printed as it stands.
    std::string text = Tr(known ? found->second : Texts().at(""));
    // An unknown command is looked up under the empty name, the same key that its text came from.
    // For a known one the name is passed on unchanged, so the table here and the declarations of
    // the options have to spell a command alike, the space in "config show" included.
    const std::vector<const OptionSpec*> own = CommandOptions(known ? command : std::string());
    // The heading is written only when there is something to list, so a command without options of
    // its own does not end up with an empty section. The name goes in after the translation: the
    // message is the same "Options of %s:" for all commands and one translation serves them all,
    // while the name itself stays as the user has to type it.
    if (!own.empty()) text += Format(Tr("Options of %s:\n"), {command}) + OptionLines(own);
    // These two parts close the help of each command, known or not. The option block comes from
    // LineOptionsText already translated, so only the exit codes still go through Tr. The parts
    // are joined with nothing between them; line ends and blank lines have to be in the parts
    // themselves.
    return text + LineOptionsText() + Tr(kExitCodes);
}

// The prose alone, without option lists or exit codes, for a caller that arranges these itself. It
// is the stored text with no Tr applied, so it is the same in any language; a caller that wants it
// translated has to do that on its own.
std::string CommandText(const std::string& command) {
    // Unlike HelpText this has no fallback: a name that is not in the table throws
    // std::out_of_range. The names from CommandsWithHelp are all found, as are "config", "fleet"
    // and the empty name, which that list leaves out. The result is a copy, so changing it leaves
    // the table as it is.
    return Texts().at(command);
}

// The counterpart of CommandText for the closing paragraph: the text as it is stored, with no Tr
// applied, where HelpText appends the translated one. Both read the same constant, so a change of
// the wording reaches both.
std::string ExitCodesText() {
    return kExitCodes;
}

// Names the commands that have a text describing something that can be run. The names come
// straight from the keys of the table, so a new entry appears here without further edits, and each
// name can be given back to CommandText or HelpText. The order is that of the map, by character
// and not as the entries are written: "audit" comes first, the subcommands of config stand
// together as "config backup", "config diff" and so on, and "write" comes last.
std::vector<std::string> CommandsWithHelp() {
    std::vector<std::string> commands;
    // Leaves out the general text and the two group texts, which only point to their subcommands.
    // The names are compared whole, so "config" is dropped while "config show" stays. Another
    // group with a text of its own has to be added to this condition, or it will be listed as if
    // it were a command. HelpText does not go by this list and still answers for "config" and
    // "fleet".
    for (const auto& [name, text] : Texts())
        if (!name.empty() && name != "config" && name != "fleet") commands.push_back(name);
    return commands;
}

}  // namespace ctl
