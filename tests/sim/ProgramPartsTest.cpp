// The parts of rq270-sim apart from its sockets: command line, configuration file, faults,
// the server between transports and model, and the console.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include "sim/ConfigFile.h"
#include "sim/Console.h"
#include "sim/Faults.h"
#include "sim/Server.h"
#include "sim/SimOptions.h"
#include "sim/TextNumbers.h"
#include "tests/sim/LoopbackClient.h"
#include "tests/sim/ModelRequests.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

namespace {

// Accepts decimal digits and hexadecimal ones after 0x or $, up to and including Max. Signs,
// blanks, trailing letters and a bare prefix are refused. The last case exceeds even 64 bits, so
// it must be recognised as too large and not wrap to some smaller number.
TEST(SimTextNumbers, Unsigned) {
    struct Case {
        const char* Text;
        uint32_t Max;
        bool Ok;
        uint32_t Value;
    };
    const Case cases[] = {{"0", 255, true, 0},
                          {"255", 255, true, 255},
                          {"256", 255, false, 0},
                          {"0xFF", 255, true, 255},
                          {"$1f", 255, true, 31},
                          {"0x0000FF01", 0xFFFFFFFF, true, 0xFF01},
                          {"0xFFFFFFFF", 0xFFFFFFFF, true, 0xFFFFFFFF},
                          {"0x100000000", 0xFFFFFFFF, false, 0},
                          {"", 255, false, 0},
                          {"0x", 255, false, 0},
                          {"-1", 255, false, 0},
                          {"12a", 255, false, 0},
                          {" 1", 255, false, 0},
                          {"99999999999999999999", 0xFFFFFFFF, false, 0}};
    for (const Case& c : cases) {
        // 7 is no case's result, so a parser that reports success without storing a value is
        // caught.
        uint32_t value = 7;
        EXPECT_EQ(sim::ParseUnsigned(c.Text, c.Max, value), c.Ok) << c.Text;
        // For a refused text only the return value is checked; the 0 in the table has no meaning
        // there.
        if (c.Ok) {
            EXPECT_EQ(value, c.Value) << c.Text;
        }
    }
}

TEST(SimOptions, EveryOption) {
    sim::SimOptions o;
    std::string error;
    ASSERT_TRUE(sim::ParseOptions({"--udp-port",
                                   "0",
                                   "--bind",
                                   "127.0.0.2",
                                   "--pty-link",
                                   "/tmp/x",
                                   "--address",
                                   "0x11",
                                   "--also-address",
                                   "18",
                                   "--also-address",
                                   "19",
                                   "--baud-code",
                                   "8",
                                   "--config",
                                   "c.txt",
                                   "--module-name",
                                   "Modul",
                                   "--module-version",
                                   "2.00",
                                   "--ain",
                                   "2=9.4",
                                   "--ain",
                                   "5=0.0184",
                                   "--ain",
                                   "0=sine:5:20",
                                   "--din-walk",
                                   "0.5",
                                   "--din",
                                   "0x0000FF01",
                                   "--status",
                                   "0x72",
                                   "--drop",
                                   "3",
                                   "--drop-reply",
                                   "5",
                                   "--drop-reply",
                                   "9",
                                   "--drop-rate",
                                   "0.25",
                                   "--seed",
                                   "9",
                                   "--delay-ms",
                                   "150",
                                   "--corrupt",
                                   "4",
                                   "--foreign-address",
                                   "7",
                                   "--log",
                                   "-",
                                   "--console"},
                                  o, error))
        << error;
    EXPECT_EQ(o.UdpPort, uint16_t{0});
    EXPECT_EQ(o.BindAddress, "127.0.0.2");
    // --pty is not on the command line: naming a link is enough to turn the terminal on.
    EXPECT_TRUE(o.Pty);
    EXPECT_EQ(o.PtyLink, "/tmp/x");
    // Numbers may be hexadecimal: 0x11 is 17.
    EXPECT_EQ(o.Address, uint8_t{17});
    EXPECT_EQ(o.BaudCode, uint8_t{8});
    EXPECT_EQ(o.ConfigFile, "c.txt");
    EXPECT_EQ(o.ModuleName, "Modul");
    EXPECT_EQ(o.ModuleVersion, "2.00");
    // The expected sine is built by the same parser that reads the console and option texts, as
    // there is no literal for it here.
    sim::AnalogSignal sine;
    ASSERT_TRUE(sim::ParseAnalogSignal("sine:5:20", sine));
    // The entries keep the order of the command line, 2, 5, 0, not that of the input numbers.
    EXPECT_EQ(o.AnalogInputs,
              (std::vector<std::pair<int, sim::AnalogSignal>>{
                  {2, sim::ConstantSignal(9.4)}, {5, sim::ConstantSignal(0.0184)}, {0, sine}}));
    EXPECT_EQ(o.DigitalInputs, 0x0000FF01u);
    // --din came after --din-walk and sets only the word, so the walk stays in force.
    EXPECT_EQ(o.DinMotion, sim::DigitalMotion::Walk);
    EXPECT_EQ(o.DinPeriod, 0.5);
    EXPECT_EQ(o.Status, 0x72u);
    EXPECT_EQ(o.AlsoAddresses, (std::vector<uint8_t>{18, 19}));
    EXPECT_EQ(o.Faults.DropEvery, 3u);
    // A repeated --drop-reply collects reply numbers instead of replacing the earlier one.
    EXPECT_EQ(o.Faults.DropReplies, (std::set<uint64_t>{5, 9}));
    EXPECT_EQ(o.Faults.DropRate, 0.25);
    EXPECT_EQ(o.Faults.Seed, 9u);
    EXPECT_EQ(o.Faults.DelayMs, 150u);
    EXPECT_EQ(o.Faults.CorruptEvery, 4u);
    EXPECT_EQ(o.Faults.ForeignAddress, uint8_t{7});
    EXPECT_EQ(o.LogFile, "-");
    EXPECT_TRUE(o.Console);
    // UDP is served beside the terminal here because --udp-port was given, even though its value
    // is 0.
    EXPECT_TRUE(o.ServesUdp());
}

// With no transport named, UDP is served. Asking for the terminal turns UDP off unless --udp-port
// asks for it as well.
TEST(SimOptions, TransportsServed) {
    const std::vector<std::pair<std::vector<std::string>, std::pair<bool, bool>>> cases = {
        {{}, {true, false}},
        {{"--pty"}, {false, true}},
        {{"--pty-link", "/tmp/l"}, {false, true}},
        {{"--pty", "--udp-port", "6000"}, {true, true}},
    };
    for (const auto& [args, served] : cases) {
        sim::SimOptions o;
        std::string error;
        ASSERT_TRUE(sim::ParseOptions(args, o, error)) << error;
        EXPECT_EQ(o.ServesUdp(), served.first) << args.size();
        EXPECT_EQ(o.Pty, served.second) << args.size();
    }
}

TEST(SimOptions, RejectsBadCommandLines) {
    // Most cases stand just outside a limit: port 65536, address 256, baud code 9, analog input 6,
    // a drop rate above 1. Others have the wrong form, such as a decimal comma, a sine without its
    // period or an unknown signal. Reply 0 is refused because replies are counted from 1.
    const std::vector<std::vector<std::string>> cases = {{"--bogus"},
                                                         {"pty"},
                                                         {"--udp-port"},
                                                         {"--udp-port", "65536"},
                                                         {"--address", "256"},
                                                         {"--baud-code", "9"},
                                                         {"--ain", "6=1.0"},
                                                         {"--ain", "1:1.0"},
                                                         {"--ain", "1=1,5"},
                                                         {"--ain", "0=sine:5"},
                                                         {"--ain", "0=sine:5:0"},
                                                         {"--ain", "0=square:5:1"},
                                                         {"--din", "0x1FFFFFFFF"},
                                                         {"--din-walk", "0"},
                                                         {"--din-walk"},
                                                         {"--din-count", "-1"},
                                                         {"--drop-rate", "1.5"},
                                                         {"--drop", "-1"},
                                                         {"--drop-reply", "0"},
                                                         {"--also-address", "256"},
                                                         {"--log", ""},
                                                         {"--config", ""},
                                                         {"--foreign-address", "x"}};
    for (const auto& args : cases) {
        sim::SimOptions o;
        std::string error;
        EXPECT_FALSE(sim::ParseOptions(args, o, error)) << args[0];
        // The error must name the option at fault, whatever else it says.
        EXPECT_NE(error.find(args[0]), std::string::npos) << error;
    }
}

// The spellings of earlier versions are refused with the one to use now, and --version alone
// is the program's own version, not the module's.
TEST(SimOptions, RetiredSpellingsAreRefusedWithTheirNewName) {
    struct Case {
        std::vector<std::string> Args;
        bool Ok;
        const char* InError;  // part of the error when refused
    };
    // --version is accepted when it stands last or is followed by another option, and refused when
    // a value follows, because that is how the module's version used to be given. The position
    // does not matter: the value is noticed after --udp-port 0 too.
    const Case cases[] = {
        {{"--name", "Modul"}, false, "--module-name TEXT"},
        {{"--name"}, false, "--module-name TEXT"},
        {{"--version", "2.10"}, false, "--module-version TEXT"},
        {{"--udp-port", "0", "--version", "2.10"}, false, "--module-version TEXT"},
        {{"--version"}, true, ""},
        {{"--version", "--udp-port", "0"}, true, ""},
        {{"--module-name", "Modul", "--module-version", "2.10"}, true, ""},
    };
    for (const Case& c : cases) {
        sim::SimOptions o;
        std::string error;
        EXPECT_EQ(sim::ParseOptions(c.Args, o, error), c.Ok) << c.Args[0] << ": " << error;
        EXPECT_NE(error.find(c.InError), std::string::npos) << error;
        if (c.Ok) {
            // The program's version and the module's are kept apart: --version sets ShowVersion
            // and leaves ModuleVersion unset, and --module-version does the reverse.
            EXPECT_EQ(o.ShowVersion, c.Args[0] == "--version") << c.Args[0];
            EXPECT_EQ(o.ModuleVersion.has_value(), c.Args[0] == "--module-name") << c.Args[0];
        }
    }
}

// The words of a text, whatever the line breaks and indentation between them.
std::string Collapsed(const std::string& text) {
    // Reading by words skips blanks and line breaks of any length, and the words are joined again
    // with single blanks. A text without words gives an empty string.
    std::istringstream in(text);
    std::string word;
    std::string out;
    while (in >> word) out += (out.empty() ? "" : " ") + word;
    return out;
}

// The synopsis --help shows for an option: its name, another spelling, its value.
std::string Synopsis(const sim::OptionSpec& declared) {
    // Must be put together exactly as HelpText does it, "name, alias VALUE", since the result is
    // searched for literally. A null alias or value name leaves its part out.
    std::string head = declared.Name;
    if (declared.Alias != nullptr) head += std::string(", ") + declared.Alias;
    if (declared.ValueName != nullptr) head += std::string(" ") + declared.ValueName;
    return head;
}

// Works from the declarations instead of a list of its own, so an option added there is covered
// without a change here. For each one it finds the synopsis in the help, cuts out the text up to
// the next entry and compares that with the declared text.
TEST(SimOptions, HelpShowsEveryDeclaredOptionWithItsWholeText) {
    const std::string help = sim::HelpText();
    std::set<std::string> names;
    for (const sim::OptionSpec& declared : sim::DeclaredOptions()) {
        SCOPED_TRACE(declared.Name);
        // Names and aliases go into one set, so an alias that equals another option's name is
        // caught as well.
        EXPECT_TRUE(names.insert(declared.Name).second) << "declared twice";
        if (declared.Alias != nullptr) {
            EXPECT_TRUE(names.insert(declared.Alias).second);
        }
        // These two stop the test at once, because a null Help would be turned into a string
        // further down.
        ASSERT_NE(declared.Help, nullptr);
        ASSERT_NE(declared.Apply, nullptr);
        // The synopsis starts a line; the option's text follows it, wrapped onto indented lines,
        // up to the next synopsis, heading or blank line.
        // (A synopsis too long for the text's column stands on a line of its own.)
        const std::string head = "\n  " + Synopsis(declared);
        // A synopsis can also be the beginning of a longer one, as --pty is of --pty-link. A match
        // therefore counts only when a blank or a line break follows it; otherwise the search goes
        // on one character further.
        size_t at = help.find(head);
        while (at != std::string::npos && help[at + head.size()] != ' ' &&
               help[at + head.size()] != '\n') {
            at = help.find(head, at + 1);
        }
        ASSERT_NE(at, std::string::npos) << help;
        const size_t textStart = at + head.size();
        size_t end = textStart;
        // Moves end from line break to line break as long as the next line starts with six blanks.
        // The step past the break is needed, as find would otherwise return the same position
        // forever. On leaving the loop, end is the break that closes the option's text.
        for (;;) {
            end = help.find('\n', end);
            ASSERT_NE(end, std::string::npos);
            if (help.compare(end + 1, 6, "      ") != 0) break;  // not a continuation line
            ++end;
        }
        // Comparing words alone lets the help be wrapped at another width without failing here.
        EXPECT_EQ(Collapsed(help.substr(textStart, end - textStart)), Collapsed(declared.Help));
    }
    EXPECT_GE(names.size(), 28u);  // the list is the program's, not an empty one
    // No line of the help may be longer than 100 bytes, however long the declared texts are.
    std::istringstream lines(help);
    std::string line;
    while (std::getline(lines, line)) EXPECT_LE(line.size(), 100u) << line;
    // The paragraphs beyond the option list stay.
    EXPECT_NE(help.find("Usage: rq270-sim [options]"), std::string::npos);
    EXPECT_NE(help.find("Console commands: "), std::string::npos);
    EXPECT_NE(help.find("ready udp=ADDRESS:PORT pty=PATH"), std::string::npos);
}

// Gives the parser each declared spelling alone. An option without a value name must be accepted
// as it stands; one with a value name must ask for its value, and the error must use the spelling
// that was typed, alias or name.
TEST(SimOptions, DeclarationsDriveTheParser) {
    for (const sim::OptionSpec& declared : sim::DeclaredOptions()) {
        std::vector<const char*> spellings = {declared.Name};
        if (declared.Alias != nullptr) spellings.push_back(declared.Alias);
        for (const char* name : spellings) {
            sim::SimOptions o;
            std::string error;
            if (declared.ValueName == nullptr) {
                EXPECT_TRUE(sim::ParseOptions({name}, o, error)) << name << ": " << error;
            } else {
                EXPECT_FALSE(sim::ParseOptions({name}, o, error)) << name;
                EXPECT_EQ(error, std::string("option ") + name + " needs a value");
            }
        }
    }
}

TEST(SimOptions, RefusesUndeclaredOptions) {
    // Near misses of real options: one dash, another case, a value joined with "=", a trailing
    // blank, extra letters. Their refusal shows that names are matched whole and not by prefix or
    // after trimming.
    const std::vector<std::string> undeclared = {
        "--udp", "--Udp-port", "-udp-port", "--udp-port=5000", "udp-port", "--",    "-", "-x",
        "-H",    "--helpx",    "",          "--pty ",          "--no-pty", "--ain2"};
    for (const std::string& name : undeclared) {
        // Guards the table above: should one of these names ever be declared, the test stops here
        // instead of failing in the parser.
        for (const sim::OptionSpec& declared : sim::DeclaredOptions()) {
            ASSERT_NE(name, declared.Name);
            if (declared.Alias != nullptr) {
                ASSERT_NE(name, declared.Alias);
            }
        }
        // Alone and after a good option: the parser reaches it and names it.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{name}, std::vector<std::string>{"--pty", name}}) {
            sim::SimOptions o;
            std::string error;
            EXPECT_FALSE(sim::ParseOptions(args, o, error)) << "[" << name << "]";
            EXPECT_EQ(error, "unknown option " + name);
        }
    }
}

TEST(SimConfigFile, SaveThenLoad) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string path = dir.File("module.cfg");
    sim::ConfigImage memory = sim::ModuleModel::FactoryConfig();
    std::string error;
    // A missing file has a result of its own, apart from Invalid, so a caller can tell a first
    // start from a damaged file.
    EXPECT_EQ(sim::LoadConfigFile(path, memory, error), sim::ConfigLoad::Missing);
    memory[63] = 42;
    memory[0] = 22;
    ASSERT_TRUE(sim::SaveConfigFile(path, memory, error)) << error;
    // The line breaks on both sides of the pattern make sure that the address starts a line and
    // that the value ends it.
    EXPECT_NE(ReadFileBytes(path).find("\n63=42\n"), std::string::npos);
    // Starts from zeros, unlike the saved memory, so each nonzero byte must have come out of the
    // file.
    sim::ConfigImage loaded{};
    EXPECT_EQ(sim::LoadConfigFile(path, loaded, error), sim::ConfigLoad::Loaded) << error;
    EXPECT_EQ(loaded, memory);
}

TEST(SimConfigFile, MissingAddressesKeepTheirValues) {
    TempDir dir;
    const std::string path = dir.File("module.cfg");
    // A hand-edited file may have comments, blank lines, blanks around the parts, a carriage
    // return before the line break and hexadecimal values.
    WriteFileBytes(path, "# hand-made\n63 = 5\r\n\n 33=0x0F  # comment\n");
    sim::ConfigImage memory = sim::ModuleModel::FactoryConfig();
    std::string error;
    ASSERT_EQ(sim::LoadConfigFile(path, memory, error), sim::ConfigLoad::Loaded) << error;
    // Two bytes come from the file and the rest stay as they were before the load, so a file need
    // not list the whole memory.
    sim::ConfigImage expected = sim::ModuleModel::FactoryConfig();
    expected[63] = 5;
    expected[33] = 0x0F;
    EXPECT_EQ(memory, expected);
}

TEST(SimConfigFile, InvalidLinesLeaveTheMemoryAlone) {
    TempDir dir;
    const std::string path = dir.File("module.cfg");
    // The first text has a good line before a bad one: 63=5 is valid, but address 64 is past the
    // end of memory. Byte 63 must still be 1 afterwards, so nothing may be stored until the whole
    // file has been accepted.
    for (const char* text : {"63=5\n64=1\n", "1=256\n", "63\n", "=1\n", "a=1\n", "1=\n"}) {
        WriteFileBytes(path, text);
        sim::ConfigImage memory = sim::ModuleModel::FactoryConfig();
        std::string error;
        EXPECT_EQ(sim::LoadConfigFile(path, memory, error), sim::ConfigLoad::Invalid) << text;
        EXPECT_EQ(memory, sim::ModuleModel::FactoryConfig()) << text;
        EXPECT_NE(error.find(path + ":"), std::string::npos) << error;
    }
}

TEST(SimConfigFile, AFileThatIsNoRegularFileIsAnError) {
    TempDir dir;
    // Reading from a fifo would wait for a writer and reading /dev/zero would never reach an end,
    // so the loader has to turn both down from what they are and not from what they contain. The
    // directory itself is the third case.
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    // The link shows that the kind of its target counts, not that of the link.
    ASSERT_EQ(::symlink("/dev/zero", dir.File("zero").c_str()), 0);
    for (const std::string& path : {dir.Path(), dir.File("fifo"), dir.File("zero")}) {
        sim::ConfigImage memory = sim::ModuleModel::FactoryConfig();
        std::string error;
        EXPECT_EQ(sim::LoadConfigFile(path, memory, error), sim::ConfigLoad::Invalid) << path;
        EXPECT_EQ(error, path + ": not a regular file of at most 1 MiB");
        EXPECT_EQ(memory, sim::ModuleModel::FactoryConfig()) << path;
    }
}

TEST(SimConfigFile, AFileThatCannotBeWrittenSaysWhy) {
    TempDir dir;
    WriteFileBytes(dir.File("plain"), "63=5\n");
    // The causes are the settings file's save's own (platform/AtomicSave.h).
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/nonexistent-dir/module.cfg", "No such file or directory"},
        {dir.File("plain") + "/module.cfg", "Not a directory"},
        {dir.Path(), "není obyčejný soubor"},  // never replaced by a file
    };
    for (const auto& [path, cause] : cases) {
        sim::ConfigImage memory{};
        std::string error;
        EXPECT_FALSE(sim::SaveConfigFile(path, memory, error)) << path;
        // rfind with position 0 looks at the start alone, so this checks that the error begins
        // with the path.
        EXPECT_EQ(error.rfind(path + ": cannot be written (", 0), 0u) << error;
        EXPECT_NE(error.find(cause), std::string::npos) << error;
    }
    // "plain" is the one name expected. The directory is used by two of the failing saves, so what
    // they leave behind would be counted here.
    EXPECT_EQ(dir.Names().size(), 1u);  // no temporary file left behind
    EXPECT_EQ(ReadFileBytes(dir.File("plain")), "63=5\n");
}

// A configuration file reached through a symbolic link (kept with the module's other files,
// say) is saved where the link points: the link stays, its target gets the new memory,
// through a chain of links too.
TEST(SimConfigFile, SavingThroughALinkUpdatesItsTargetAndKeepsTheLink) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("modules").c_str(), 0700), 0);
    const std::string target = dir.File("modules/module7.cfg");
    WriteFileBytes(target, "63=5\n");
    // The target is relative and therefore resolved from the link's own directory; a save that
    // resolved it from the working directory would miss the file. The second link has an absolute
    // target and leads to the first.
    ASSERT_EQ(::symlink("modules/module7.cfg", dir.File("link").c_str()), 0);
    ASSERT_EQ(::symlink(dir.File("link").c_str(), dir.File("chain").c_str()), 0);
    for (const std::string name : {"link", "chain"}) {
        sim::ConfigImage memory = sim::ModuleModel::FactoryConfig();
        // Each pass stores another address, 7 and then 8, so the second cannot succeed on what the
        // first one wrote.
        memory[kModuleAddressAddress] = name == "link" ? 7 : 8;
        std::string error;
        ASSERT_TRUE(sim::SaveConfigFile(dir.File(name), memory, error)) << error;
        // is_symlink looks at the name itself without following it. A save that renamed a new file
        // over this name would have replaced the link.
        EXPECT_TRUE(std::filesystem::is_symlink(dir.File(name))) << name;
        const std::string text = ReadFileBytes(target);
        EXPECT_NE(text.find(name == "link" ? "\n63=7\n" : "\n63=8\n"), std::string::npos) << text;
        sim::ConfigImage loaded{};
        ASSERT_EQ(sim::LoadConfigFile(dir.File(name), loaded, error), sim::ConfigLoad::Loaded);
        EXPECT_EQ(loaded, memory);
    }
    // The link must also keep its text unchanged, still relative.
    EXPECT_EQ(std::filesystem::read_symlink(dir.File("link")), "modules/module7.cfg");
    EXPECT_EQ(dir.Names().size(), 3u);  // modules, link, chain: nothing new beside the links
}

// The temporary file is a new one: a symbolic link planted where an old version put its
// temporary file is not written through.
TEST(SimConfigFile, SavingNeverWritesThroughAPlantedLink) {
    TempDir dir;
    const std::string path = dir.File("module.cfg");
    WriteFileBytes(dir.File("target"), "precious\n");
    // The name tried is the configuration path with ".tmp" added. A save that opened that name for
    // writing would follow the link and overwrite the target.
    ASSERT_EQ(::symlink(dir.File("target").c_str(), (path + ".tmp").c_str()), 0);
    sim::ConfigImage memory = sim::ModuleModel::FactoryConfig();
    std::string error;
    ASSERT_TRUE(sim::SaveConfigFile(path, memory, error)) << error;
    EXPECT_EQ(ReadFileBytes(dir.File("target")), "precious\n");
    // The link is left in place too, so the save neither used nor removed it, and the
    // configuration still arrived under its own name.
    EXPECT_EQ(std::filesystem::read_symlink(path + ".tmp"), dir.File("target"));
    EXPECT_NE(ReadFileBytes(path).find("\n63=1\n"), std::string::npos);
}

TEST(SimFaults, EveryNthAndRandomDrops) {
    sim::FaultPlan plan;
    plan.DropEvery = 3;
    plan.CorruptEvery = 2;
    plan.DelayMs = 40;
    plan.ForeignAddress = 9;
    sim::FaultInjector faults(plan);
    std::vector<bool> drops, corrupts;
    // Drops and corruptions are counted separately over the same replies: with 3 and 2, drops fall
    // on replies 3 and 6, corruptions on 2, 4 and 6, and the sixth has both. Delay and foreign
    // address have no count and come with each decision.
    for (int i = 0; i < 6; ++i) {
        const sim::FaultDecision d = faults.Next();
        drops.push_back(d.Drop);
        corrupts.push_back(d.Corrupt);
        EXPECT_EQ(d.DelayMs, 40u);
        EXPECT_EQ(d.Address, uint8_t{9});
    }
    EXPECT_EQ(drops, (std::vector<bool>{false, false, true, false, false, true}));
    EXPECT_EQ(corrupts, (std::vector<bool>{false, true, false, true, false, true}));

    sim::FaultPlan random;
    random.DropRate = 0.5;
    random.Seed = 7;
    // Two injectors with the same plan are advanced in step. Each must keep its own random state,
    // because a shared one would make their drops differ.
    sim::FaultInjector a(random), b(random);
    int dropped = 0;
    for (int i = 0; i < 400; ++i) {
        const bool drop = a.Next().Drop;
        EXPECT_EQ(drop, b.Next().Drop);  // the same seed, the same drops
        dropped += drop;
    }
    // At a rate of 0.5, about 200 of 400 are expected, with a standard deviation of 10. The limits
    // are ten deviations away, so they catch a rate that is ignored, not a particular sequence.
    EXPECT_GT(dropped, 100);
    EXPECT_LT(dropped, 300);
}

TEST(SimFaults, DropsTheRepliesNamed) {
    sim::FaultPlan plan;
    // Reply numbers count from 1, so 2, 3 and 6 are the entries at index 1, 2 and 5 of the result.
    plan.DropReplies = {2, 3, 6};
    sim::FaultInjector faults(plan);
    std::vector<bool> drops;
    for (int i = 0; i < 7; ++i) drops.push_back(faults.Next().Drop);
    EXPECT_EQ(drops, (std::vector<bool>{false, true, true, false, false, true, false}));
}

TEST(SimFaults, NoPlanNoFault) {
    sim::FaultInjector faults{sim::FaultPlan{}};
    for (int i = 0; i < 10; ++i) {
        const sim::FaultDecision d = faults.Next();
        // An unset address leaves the reply under the address it was asked at.
        EXPECT_FALSE(d.Drop || d.Corrupt || d.DelayMs != 0 || d.Address.has_value());
    }
}

TEST(SimServer, RepliesCarryTheModulesAnswer) {
    sim::ModuleModel model;
    sim::TrafficLog log;
    // The log was never opened, and the server has to work with it all the same.
    sim::Server server(model, sim::FaultPlan{}, log, "");
    const auto reply = server.Serve("t", simtest::Request(1, ReadIdentity, 2), 0x21);
    ASSERT_TRUE(reply);
    // Status 0 is a success, and the 1 before the data is the model's reply counter at its first
    // reply.
    EXPECT_EQ(reply->Frame, (drivers::ReplyFrame{1, 0, 1, {'1', '.', '0', '3'}}));
    // The tag passed to Serve comes back with the command, so a client can match the reply to its
    // request.
    EXPECT_EQ(reply->Echo, (drivers::Echo{0x21, ReadIdentity}));
    EXPECT_FALSE(reply->Corrupt);
    EXPECT_FALSE(server.Serve("t", simtest::Request(2, ReadIdentity, 2), 0x21));

    // The bytes decode as the libraries decode them, with the transaction number first.
    const std::vector<uint8_t> bytes = sim::OutgoingBytes(*reply, 0x1234);
    uint16_t transaction = 0;
    drivers::ReplyFrame decoded;
    drivers::Echo echo;
    // With a transaction number the bytes form a datagram that begins with it; without one,
    // further down, they are the bare serial frame. Both forms must decode to the same frame and
    // echo.
    ASSERT_EQ(drivers::DecodeReplyDatagram(bytes.data(), bytes.size(), transaction, decoded, &echo),
              drivers::FrameError::None);
    EXPECT_EQ(transaction, 0x1234);
    EXPECT_EQ(decoded, reply->Frame);
    EXPECT_EQ(echo, reply->Echo);
    const std::vector<uint8_t> serial = sim::OutgoingBytes(*reply);
    // Cleared so that the serial decoding has to fill it again.
    echo = drivers::Echo{};
    ASSERT_EQ(drivers::DecodeReply(serial.data(), serial.size(), decoded, &echo),
              drivers::FrameError::None);
    EXPECT_EQ(decoded, reply->Frame);
    EXPECT_EQ(echo, reply->Echo);
}

// A reply names the address it was asked at, the module's own or one it also answers.
TEST(SimServer, AnAlsoAnsweredAddressRepliesUnderItself) {
    sim::ModuleModel model;
    model.AlsoAnswer(8);
    sim::TrafficLog log;
    sim::Server server(model, sim::FaultPlan{}, log, "");
    const auto reply = server.Serve("t", simtest::Request(8, ReadStatus, 0), 0x21);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Frame.Address, 8);
    // The module's own address keeps answering beside the further one, under its own number.
    EXPECT_EQ(server.Serve("t", simtest::Request(1, ReadStatus, 0), 0x22)->Frame.Address, 1);
}

TEST(SimServer, FaultsShapeTheReplies) {
    sim::ModuleModel model;
    sim::TrafficLog log;
    sim::FaultPlan plan;
    plan.DropEvery = 2;
    plan.CorruptEvery = 3;
    plan.ForeignAddress = 5;
    plan.DelayMs = 7;
    sim::Server server(model, plan, log, "");
    const auto first = server.Serve("t", simtest::Request(1, ReadStatus, 0), 0x21);
    ASSERT_TRUE(first);
    // The request went to address 1; the plan replaces the address in the reply alone.
    EXPECT_EQ(first->Frame.Address, 5);
    EXPECT_EQ(first->DelayMs, 7u);
    EXPECT_FALSE(first->Corrupt);
    EXPECT_FALSE(
        server.Serve("t", simtest::Request(1, ReadStatus, 0), 0x21));  // the 2nd is dropped
    // Third reply: the plan drops every second and corrupts every third, so this one is sent, but
    // damaged.
    const auto third = server.Serve("t", simtest::Request(1, ReadStatus, 0), 0x21);
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->Corrupt);
    const std::vector<uint8_t> bytes = sim::OutgoingBytes(*third, 3);
    uint16_t transaction = 0;
    drivers::ReplyFrame decoded;
    // Serve only marks the reply as corrupt; OutgoingBytes does the damage. It spoils the checksum
    // and leaves the transaction number readable, so the client can tell which request the bad
    // reply belongs to.
    EXPECT_EQ(drivers::DecodeReplyDatagram(bytes.data(), bytes.size(), transaction, decoded),
              drivers::FrameError::BadCrc);
    EXPECT_EQ(transaction, 3);
    // A request to another module is not a reply: it leaves the fault count alone.
    EXPECT_FALSE(server.Serve("t", simtest::Request(5, ReadStatus, 0), 0x21));
    // Had the request to address 5 been counted, this would be the fifth reply and would be sent.
    EXPECT_FALSE(
        server.Serve("t", simtest::Request(1, ReadStatus, 0), 0x21));  // the 4th is dropped
}

TEST(SimServer, SavesTheConfigurationFileOnWrites) {
    TempDir dir;
    const std::string path = dir.File("module.cfg");
    sim::ModuleModel model;
    sim::TrafficLog log;
    sim::Server server(model, sim::FaultPlan{}, log, path);
    ASSERT_TRUE(server.Serve("t", simtest::Request(1, ReadConfig, 0, {0, 63, 63, 0, 0}), 0x21));
    EXPECT_FALSE(std::filesystem::exists(path));  // reads write nothing
    ASSERT_TRUE(
        server.Serve("t", simtest::Request(1, WriteConfig, 0, {0, 20, 20, 0xF5, 0xF5}), 0x21));
    sim::ConfigImage saved{};
    std::string error;
    ASSERT_EQ(sim::LoadConfigFile(path, saved, error), sim::ConfigLoad::Loaded) << error;
    // The file holds the whole memory, not just the byte that was written.
    EXPECT_EQ(saved, model.ConfigMemory());
    EXPECT_EQ(saved[20], 0xF5);
    // Even a dropped reply leaves the write done and saved.
    sim::FaultPlan drop;
    // A second server on the same model and file that drops each reply. Saving must therefore not
    // depend on the reply being sent: the client sees nothing, but the new value is in the file.
    drop.DropEvery = 1;
    sim::Server dropping(model, drop, log, path);
    EXPECT_FALSE(dropping.Serve("t", simtest::Request(1, WriteConfig, 0, {0, 21, 21, 3, 3}), 0x21));
    ASSERT_EQ(sim::LoadConfigFile(path, saved, error), sim::ConfigLoad::Loaded) << error;
    EXPECT_EQ(saved[21], 3);
}

TEST(SimServer, LogsOneLinePerRequestAndReply) {
    TempDir dir;
    const std::string path = dir.File("traffic.log");
    sim::ModuleModel model;
    sim::TrafficLog log;
    std::string error;
    ASSERT_TRUE(log.Open(path, error)) << error;
    sim::FaultPlan plan;
    plan.DropEvery = 2;
    sim::Server server(model, plan, log, "");
    // The first argument is the sender's label, which opens each of its lines after the time.
    server.Serve("udp 127.0.0.1:1 #1", simtest::Request(1, ReadConfig, 0, {0, 63, 63, 0, 0}), 0x21);
    server.Serve("udp 127.0.0.1:1 #2", simtest::Request(1, ReadStatus, 0), 0x21);
    server.Serve("pty", simtest::Request(3, ReadStatus, 0), 0x21);
    const uint8_t bad[3] = {0xA5, 1, 2};
    // Bytes that form no request are logged with the reason and their hexadecimal values; they
    // reach no module and get no reply.
    server.Rejected("pty", drivers::FrameError::WrongLength, bad, sizeof bad);
    // The log is still open here, so its lines must be in the file as soon as they are logged and
    // not only once it is closed.
    std::istringstream lines(ReadFileBytes(path));
    std::vector<std::string> texts;
    for (std::string line; std::getline(lines, line);) {
        texts.push_back(line.substr(line.find(' ') + 1));  // without the time
    }
    // A dropped reply is logged in full with the word "dropped" after it. Its extra=2 shows that
    // the model had handled and counted the request before the reply was held back.
    EXPECT_EQ(
        texts,
        (std::vector<std::string>{
            "udp 127.0.0.1:1 #1 request address=1 command=102 channel=0 b=00 3f 3f 00 00",
            "udp 127.0.0.1:1 #1 reply address=1 status=0 extra=1 data=3f 3f 01 00",
            "udp 127.0.0.1:1 #2 request address=1 command=100 channel=0 b=00 00 00 00 00",
            "udp 127.0.0.1:1 #2 reply address=1 status=0 extra=2 data=00 00 00 00 dropped",
            "pty request address=3 command=100 channel=0 b=00 00 00 00 00",
            "pty no reply: the module's address is 1", "pty rejected (wrong length): a5 01 02"}));
}

TEST(SimConsole, CommandsChangeTheModule) {
    TempDir dir;
    const std::string path = dir.File("console.out");
    std::FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    sim::ModuleModel model;
    // Changes the stored address without a restart, so the "restart" command below has a visible
    // effect: the bus address stays 1 until then and becomes 9.
    model.SetConfigByte(63, 9);
    struct Step {
        const char* Line;
        sim::ConsoleResult Result;
    };
    // An empty line is accepted and does nothing. The refused lines cover an input number past the
    // last one, a missing value, a bad number and an unknown command; after each the console goes
    // on with the next.
    const Step steps[] = {{"ain 2 9.4", sim::ConsoleResult::Done},
                          {"ain 5 0.0184", sim::ConsoleResult::Done},
                          {"din 0x0000FF01", sim::ConsoleResult::Done},
                          {"status 0x72", sim::ConsoleResult::Done},
                          {"status 0x100", sim::ConsoleResult::Done},
                          {"", sim::ConsoleResult::Done},
                          {"ain 6 1", sim::ConsoleResult::Error},
                          {"ain 1", sim::ConsoleResult::Error},
                          {"din zz", sim::ConsoleResult::Error},
                          {"fly", sim::ConsoleResult::Error},
                          {"show", sim::ConsoleResult::Done}};
    for (const Step& s : steps)
        EXPECT_EQ(sim::RunConsoleLine(s.Line, model, out), s.Result) << s.Line;
    EXPECT_EQ(model.AnalogInput(2), 9.4);
    EXPECT_EQ(model.AnalogInput(5), 0.0184);
    EXPECT_EQ(model.DigitalInputs(), 0x0000FF01u);
    // The second status line adds its bit to the first: 0x72 and 0x100 give 0x172.
    EXPECT_EQ(model.StatusRegister(), 0x172u);
    EXPECT_EQ(sim::RunConsoleLine("clear", model, out), sim::ConsoleResult::Done);
    EXPECT_EQ(model.StatusRegister(), 0u);
    EXPECT_EQ(model.BusAddress(), 1);
    // Blanks around a command are ignored.
    EXPECT_EQ(sim::RunConsoleLine(" restart ", model, out), sim::ConsoleResult::Done);
    EXPECT_EQ(model.BusAddress(), 9);
    EXPECT_EQ(sim::RunConsoleLine("quit", model, out), sim::ConsoleResult::Quit);
    std::fclose(out);
    const std::string text = ReadFileBytes(path);
    // A refused line is written back after a question mark, so the user sees which one it was.
    EXPECT_NE(text.find("? ain 6 1"), std::string::npos);
    EXPECT_NE(text.find("? fly"), std::string::npos);
    EXPECT_NE(text.find("AIN2 9.4"), std::string::npos);
    EXPECT_NE(text.find("DIN 0x0000FF01"), std::string::npos);
    // "show" ran before "clear", so the output has the full status although the register is 0 by
    // now.
    EXPECT_NE(text.find("status 0x00000172"), std::string::npos);
}

// The console's input cut into lines: a line longer than 4096 characters is dropped whole,
// up to its newline, and reported once, however it arrives.
TEST(SimConsole, AnOverLongLineIsDroppedWholeAndReportedOnce) {
    const std::string limit(sim::ConsoleLines::kMaxLine, 'x');
    // The shortest line that is too long: one character past the limit.
    const std::string tooLong = limit + "y";
    const std::string dropped = "<dropped>";
    // In the case with 4608 letters the command behind them starts exactly at a 512-byte boundary,
    // as 4608 is 9 times 512. It then arrives at the head of its own read and must still be
    // dropped as the rest of the long line, not run.
    const struct {
        const char* what;
        std::string input;
        std::vector<std::string> lines;
    } cases[] = {
        {"commands", "status 1\nshow\n", {"status 1", "show"}},
        {"an unfinished line waits", "status 1\nsho", {"status 1"}},
        {"4096 characters are a line", limit + "\nshow\n", {limit, "show"}},
        {"one more is too long", tooLong + "\nshow\n", {dropped, "show"}},
        {"the rest is no command",
         std::string(4608, 'A') + "din 0xDEAD\nshow\n",
         {dropped, "show"}},
        {"reported as soon as it is too long", "show\n" + tooLong, {"show", dropped}},
        {"a megabyte, once", std::string(1 << 20, 'z') + "\n\nshow\n", {dropped, "", "show"}},
        {"one after another", tooLong + "\n" + tooLong + "\nquit\n", {dropped, dropped, "quit"}},
    };
    for (const auto& c : cases) {
        // Whole, and in the reads of the event loop (512 bytes) or byte by byte: the same.
        for (const std::size_t chunk : {c.input.size(), std::size_t{512}, std::size_t{1}}) {
            // Byte by byte, the megabyte case would take more than a million calls of Feed; the
            // larger chunks cover it.
            if (chunk == 1 && c.input.size() > 100000) continue;
            // One object for the whole input: it keeps the unfinished line, and whether it is
            // being dropped, from one Feed to the next.
            sim::ConsoleLines console;
            std::vector<std::string> lines;
            for (std::size_t at = 0; at < c.input.size(); at += chunk) {
                for (const sim::ConsoleLines::Line& line :
                     console.Feed(std::string_view(c.input).substr(at, chunk))) {
                    // A dropped line comes out as an entry with a flag, so its place among the
                    // other lines is checked as well.
                    lines.push_back(line.Dropped ? dropped : line.Text);
                }
            }
            EXPECT_EQ(lines, c.lines) << c.what << ", chunks of " << chunk;
        }
    }
}

TEST(SimConsole, SignalsWalksAndCounts) {
    TempDir dir;
    const std::string path = dir.File("console.out");
    std::FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    sim::ModuleModel model;
    double now = 50;
    // The signals take their time from this function, which reads now through a reference.
    // Changing now moves them exactly, without waiting.
    model.Inputs().SetClock([&now] { return now; });
    struct Step {
        const char* Line;
        sim::ConsoleResult Result;
    };
    const Step steps[] = {{"ain 0 sine:5:20", sim::ConsoleResult::Done},
                          {"ain 1 ramp:2:8:1", sim::ConsoleResult::Done},
                          {"ain 2 noise:0.5:1:3", sim::ConsoleResult::Done},
                          {"din 0x000000F0", sim::ConsoleResult::Done},
                          {"din-walk 0.5", sim::ConsoleResult::Done},
                          {"ain 3 sine:5", sim::ConsoleResult::Error},
                          {"ain 3 sine:5:0", sim::ConsoleResult::Error},
                          {"din-walk", sim::ConsoleResult::Error},
                          {"din-walk 0", sim::ConsoleResult::Error},
                          {"din-run 1", sim::ConsoleResult::Error},
                          {"din-count 1 2", sim::ConsoleResult::Error}};
    for (const Step& s : steps)
        EXPECT_EQ(sim::RunConsoleLine(s.Line, model, out), s.Result) << s.Line;
    // Signals run from the moment they are set, not from clock zero. Five seconds are a quarter of
    // the 20 s sine, its peak of 5. The ramp's 1.5 fits a rise from -1 to 3 over 8 s: -1 + 4 *
    // 5/8. The noise stays within 0.5 of 3.
    now += 5;
    EXPECT_DOUBLE_EQ(model.AnalogInput(0), 5.0);
    EXPECT_DOUBLE_EQ(model.AnalogInput(1), 1.5);
    EXPECT_GE(model.AnalogInput(2), 2.5);
    EXPECT_LE(model.AnalogInput(2), 3.5);
    EXPECT_EQ(model.AnalogInput(3), 0.0);  // the refused lines left it alone
    // At 0.5 s a step the walk has made 10 steps, so bit 10 is turned over in the word set by
    // "din": 0xF0 becomes 0x4F0.
    EXPECT_EQ(model.DigitalInputs(), 0x000000F0u ^ (1u << 10));
    EXPECT_EQ(sim::RunConsoleLine("show", model, out), sim::ConsoleResult::Done);
    EXPECT_EQ(sim::RunConsoleLine("din-count 0.25", model, out), sim::ConsoleResult::Done);
    now += 1;
    // The count starts afresh on the word given with "din", not on what the walk had made of it:
    // four steps of 0.25 s on 0xF0 give 0xF4.
    EXPECT_EQ(model.DigitalInputs(), 0x000000F4u);
    EXPECT_EQ(sim::RunConsoleLine("show", model, out), sim::ConsoleResult::Done);
    // A plain word ends the motion and a plain number ends the signal, so another second changes
    // neither value.
    EXPECT_EQ(sim::RunConsoleLine("din 0x3", model, out), sim::ConsoleResult::Done);
    EXPECT_EQ(sim::RunConsoleLine("ain 0 -1.25", model, out), sim::ConsoleResult::Done);
    now += 1;
    EXPECT_EQ(model.DigitalInputs(), 3u);
    EXPECT_EQ(model.AnalogInput(0), -1.25);
    EXPECT_EQ(sim::RunConsoleLine("show", model, out), sim::ConsoleResult::Done);
    std::fclose(out);
    const std::string text = ReadFileBytes(path);
    // The signal is shown in full, with the part left out in the command written as 0, next to its
    // present value.
    EXPECT_NE(text.find("AIN0 5 sine:5:20:0 (range 0)"), std::string::npos) << text;
    EXPECT_NE(text.find("AIN1 1.5 ramp:2:8:1 (range 0)"), std::string::npos) << text;
    EXPECT_NE(text.find(" noise:0.5:1:3 (range 0)"), std::string::npos) << text;
    // Shows the present word first and then the motion with the word it works on. After the plain
    // "din 0x3" the part in brackets is gone.
    EXPECT_NE(text.find("DIN 0x000004F0 (walk 0.5 s over 0x000000F0), DOUT"), std::string::npos)
        << text;
    EXPECT_NE(text.find("DIN 0x000000F4 (count 0.25 s over 0x000000F0), DOUT"), std::string::npos)
        << text;
    EXPECT_NE(text.find("AIN0 -1.25 (range 0)"), std::string::npos) << text;
    EXPECT_NE(text.find("DIN 0x00000003, DOUT"), std::string::npos) << text;
    EXPECT_NE(text.find("? din-run 1"), std::string::npos) << text;
}

// Walk and count share one motion and one period, so a later option replaces both: walk 1 followed
// by count 0.25 leaves a count at 0.25 s. Without either option there is no motion and the period
// stays at its default of 1.
TEST(SimOptions, DigitalMotionTheLastOneCounts) {
    struct Case {
        std::vector<std::string> Args;
        sim::DigitalMotion Motion;
        double Period;
    };
    const Case cases[] = {
        {{}, sim::DigitalMotion::None, 1},
        {{"--din-walk", "0.5"}, sim::DigitalMotion::Walk, 0.5},
        {{"--din-count", "2"}, sim::DigitalMotion::Count, 2},
        {{"--din-walk", "1", "--din-count", "0.25"}, sim::DigitalMotion::Count, 0.25},
    };
    for (const Case& c : cases) {
        sim::SimOptions o;
        std::string error;
        ASSERT_TRUE(sim::ParseOptions(c.Args, o, error)) << error;
        EXPECT_EQ(o.DinMotion, c.Motion) << c.Args.size();
        EXPECT_EQ(o.DinPeriod, c.Period) << c.Args.size();
    }
}

}  // namespace
