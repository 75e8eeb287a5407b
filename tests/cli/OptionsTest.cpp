// rq270ctl's options are declared once: the parsers take exactly the declared ones, each
// command's help lists every option it takes and mentions none it does not, and a mistyped
// option is matched against what the command takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/Help.h"
#include "cli/Options.h"
#include "service/Errors.h"

namespace {

using ctl::OptionSpec;

// A valid value for each kind of value the options take; a new kind must be added here.
std::string SampleValue(const OptionSpec& option) {
    // The key is the placeholder that the help prints after the option, so options with the same
    // placeholder share one sample. A sample of a line option has to pass that option's own checks
    // as well, because the parser test expects it to be taken without an error.
    static const std::map<std::string, std::string> samples = {
        {"N", "1"},
        {"BASE", "300"},
        {"IP:PORT", "127.0.0.1:5000"},
        {"MS", "100"},
        {"RATE", "9600"},
        {"A-B", "1-2"},
        {"all|R1,R2,...", "all"},
        {"SECONDS", "1"},
        {"FILE", "out.csv"},
        {"NAME,...", "press-a,oven"},
        {"TAG", "line1"},
        {"[ADDRESS:]PORT", "127.0.0.1:1502"},
        {"TEXT", "Pump station 3"},
        {"BACKUP", "module7.txt"},
        {"cs|en", "en"},
        {"NAME", "press-a"},
        {"DATE", "2027-01-02"},
        {"WORD", "0x0000000F"},
        {"P,...", "0,50,100"},
        {"PERCENT", "0.5"},
        {"DIR", "records"},
        {"RECORD,...", "record.json"},
        {"CIDR", "10.0.0.0/8"},
        {"URL", "mqtt://127.0.0.1"},
        {"GROUP", "Plant"},
        {"NODE", "line1"},
        {"CAFILE", "ca.pem"},
    };
    const auto found = samples.find(option.Value);
    // A missing sample fails the test but does not end it: the empty string lets the loops go on,
    // so one run names each option without a sample.
    if (found == samples.end()) ADD_FAILURE() << option.Name << ": no sample " << option.Value;
    return found == samples.end() ? std::string() : found->second;
}

// The spelling is passed apart from the option so that an alias can be tried too. A flag gives one
// word; an option with a value gives two, and the callers rely on the value being words[1].
std::vector<std::string> WithValue(const OptionSpec& option, const std::string& spelling) {
    std::vector<std::string> words{spelling};
    if (ctl::TakesValue(option)) words.push_back(SampleValue(option));
    return words;
}

// The parsed arguments are thrown away; only the refusal matters. An empty result means that the
// words were accepted, and since no expected text is found in it, the callers' checks then fail as
// they should. An exception of another type is not caught here.
std::string UsageErrorOf(const std::string& command, const std::vector<std::string>& words) {
    try {
        ctl::CommandArguments(command, words);
    } catch (const ctl::UsageError& e) {
        return e.what();
    }
    return std::string();
}

// "--force" -> "--fforce": one slip from the option and no nearer to any other.
std::string Mistyped(const std::string& name) {
    // The first three characters are followed by all from the third on, which doubles the first
    // letter after the dashes. The name must therefore start with two dashes and have a letter
    // after them.
    return name.substr(0, 3) + name.substr(2);
}

// Whether `command` takes an option spelt `name`: one name may have a row for some commands and
// another row, with its own help, for others (--tag of the fleet and of verify).
bool TakesName(const std::string& name, const std::string& command) {
    // The search may not stop at the first row with the name, since a later row can be the one for
    // this command. An empty command stands for the options of the whole line.
    for (const OptionSpec& option : ctl::Options())
        if (option.Name == name &&
            (command.empty() ? ctl::IsLineOption(option) : ctl::Accepts(option, command)))
            return true;
    return false;
}

TEST(Options, EveryCommandNamedInTheTableExists) {
    const std::vector<std::string> commands = ctl::CommandsWithHelp();
    for (const OptionSpec& option : ctl::Options()) {
        for (const std::string& command : option.Commands) {
            // A misspelt command in a row would otherwise go unnoticed: the option would just
            // never be accepted where it was meant to be.
            EXPECT_NE(std::find(commands.begin(), commands.end(), command), commands.end())
                << option.Name << " names " << command;
        }
        // Apply and the kind of row go together: a line option must have the function, and an
        // option of a command must have none.
        EXPECT_EQ(ctl::IsLineOption(option), option.Apply != nullptr) << option.Name;
        EXPECT_FALSE(option.Help.empty()) << option.Name;
    }
}

TEST(Options, EachHelpListsTheOptionsItsCommandTakesAndMentionsNoOther) {
    std::vector<std::string> topics = ctl::CommandsWithHelp();
    topics.push_back("");  // the general help: the options of the whole line
    // The match ends at the first character that is neither a lower-case letter nor a dash, so a
    // comma or full stop after an option in the text is not taken into its name. An option name
    // with a digit would be cut short here.
    const std::regex mention("--[a-z][a-z-]*");
    for (const std::string& command : topics) {
        const std::string help = ctl::HelpText(command);
        for (const OptionSpec& option : ctl::Options()) {
            // This is the start of an option's own line: two spaces, the name, the alias if there
            // is one, then the placeholder. The line break before it keeps a mention within a
            // sentence from counting as a listing.
            const std::string line = "\n  " + option.Name +
                                     (option.Alias.empty() ? "" : ", " + option.Alias) +
                                     (ctl::TakesValue(option) ? " " + option.Value : "");
            // A space or line break must follow, or an option would count as listed when only a
            // longer one beginning with the same text is.
            const bool listed = help.find(line + " ") != std::string::npos ||
                                help.find(line + "\n") != std::string::npos;
            const bool own =
                command.empty() ? ctl::IsLineOption(option) : ctl::Accepts(option, command);
            // A row of another command under the same name is listed by its own row's line.
            if (!own && TakesName(option.Name, command)) continue;
            // Comparing the two flags checks both directions: an option taken but not listed
            // fails, and so does one listed but not taken.
            EXPECT_EQ(listed, own) << "help of \"" << command << "\", " << option.Name;
        }
        // The iterator refers to `help` and does not copy it, so the text has to be a named
        // variable that outlives the loop.
        for (auto it = std::sregex_iterator(help.begin(), help.end(), mention);
             it != std::sregex_iterator(); ++it) {
            const std::string name = it->str();
            const auto& options = ctl::Options();
            // One name may have a row for some commands and another for others (--tag).
            const auto found =
                std::find_if(options.begin(), options.end(), [&](const OptionSpec& o) {
                    // The general help may mention an option of any command, so there any row with
                    // the name will do. A command's help may name only what that command accepts.
                    return o.Name == name && (command.empty() || ctl::Accepts(o, command));
                });
            // This has to be an ASSERT: it leaves the test before `found` is dereferenced below.
            ASSERT_NE(found, options.end()) << "help of \"" << command << "\" names " << name;
            if (!command.empty()) {
                EXPECT_TRUE(ctl::Accepts(*found, command)) << command << " " << name;
            }
        }
    }
}

TEST(Options, TheLineParserTakesExactlyTheLineOptions) {
    for (const OptionSpec& option : ctl::Options()) {
        std::vector<std::string> spellings{option.Name};
        if (!option.Alias.empty()) spellings.push_back(option.Alias);
        for (const std::string& spelling : spellings) {
            // The option stands after the command's word, so the test also shows that line options
            // are picked out from behind it.
            std::vector<std::string> args{"info"};
            const std::vector<std::string> words = WithValue(option, spelling);
            args.insert(args.end(), words.begin(), words.end());
            const ctl::CommandLine line = ctl::ParseCommandLine(args);
            if (ctl::IsLineOption(option)) {
                // Only the command may remain. A value left over here would reach the command as
                // an operand.
                EXPECT_EQ(line.Words, std::vector<std::string>{"info"}) << spelling;
                if (ctl::TakesValue(option)) {
                    // The option as the last word has no value to take, which must be a usage
                    // error and not a read past the end.
                    EXPECT_THROW(ctl::ParseCommandLine({spelling}), ctl::UsageError) << spelling;
                }
            } else {
                // Name and value must both stay, in their order, because the command's own parser
                // reads them next.
                EXPECT_EQ(line.Words, args) << spelling << " is left to the command";
            }
        }
        // The line parser does not refuse an unknown option behind a command. It leaves the word
        // in place, and the command's parser reports it.
        const std::vector<std::string> args{"info", Mistyped(option.Name)};
        EXPECT_EQ(ctl::ParseCommandLine(args).Words, args);
    }
}

TEST(Options, EachCommandTakesExactlyItsOwnOptions) {
    for (const std::string& command : ctl::CommandsWithHelp()) {
        for (const OptionSpec& option : ctl::Options()) {
            if (ctl::IsLineOption(option)) continue;  // taken before the command's words
            const std::vector<std::string> words = WithValue(option, option.Name);
            if (ctl::Accepts(option, command)) {
                const ctl::CommandArguments args(command, words);
                EXPECT_TRUE(args.Has(option.Name)) << command << " " << option.Name;
                // No operand may be left, which shows that the value was taken by the option and
                // not counted as a word of its own.
                EXPECT_TRUE(args.Operands().empty()) << command << " " << option.Name;
                if (ctl::TakesValue(option)) {
                    EXPECT_EQ(args.Value(option.Name), words[1]);
                    EXPECT_NE(UsageErrorOf(command, {option.Name}).find("needs a value"),
                              std::string::npos)
                        << command << " " << option.Name;
                }
            } else if (!TakesName(option.Name, command)) {
                // A name that another row gives this command is left out, because the command does
                // accept it and there would be no error to find.
                EXPECT_NE(UsageErrorOf(command, words).find("unknown option"), std::string::npos)
                    << command << " " << option.Name;
            }
            // The slip is tried for accepted and foreign options alike, since a doubled letter
            // must not pass as an option in either case.
            EXPECT_NE(UsageErrorOf(command, {Mistyped(option.Name)}).find("unknown option"),
                      std::string::npos)
                << command << " " << Mistyped(option.Name);
        }
    }
}

TEST(Options, AMistypedOptionIsMatchedWithWhatTheCommandTakes) {
    std::vector<std::string> commands = ctl::CommandsWithHelp();
    commands.push_back("");  // before any command: the options of the whole line
    for (const std::string& command : commands) {
        for (const OptionSpec& option : ctl::Options()) {
            // The name is looked up, not this row alone: with a shared name, the suggestion is
            // right for a command that has it from another row.
            const bool accepted = TakesName(option.Name, command);
            const std::string message = ctl::UnknownOption(Mistyped(option.Name), command);
            const std::string suggestion = "did you mean \"" + option.Name + "\"?";
            // Both directions count: a suggestion must come for an option the command takes, and
            // must not come for one that it would then refuse.
            EXPECT_EQ(message.find(suggestion) != std::string::npos, accepted)
                << "\"" << command << "\": " << message;
        }
    }
}

// Before any command a slip is matched with every option, a command's own included: the
// option may have been meant for the command after it.
TEST(Options, BeforeAnyCommandEveryOptionIsSuggested) {
    for (const OptionSpec& option : ctl::Options()) {
        // kAnyCommand is not the empty command of the test above: the empty one suggests line
        // options only, this one the options of all commands.
        const std::string message = ctl::UnknownOption(Mistyped(option.Name), ctl::kAnyCommand);
        EXPECT_NE(message.find("did you mean \"" + option.Name + "\"?"), std::string::npos)
            << message;
    }
}

TEST(Options, EachLinkNamedIsKeptAndTheLanTakesAnAddressOnly) {
    // The links stand on both sides of the command and are of three kinds. None may replace
    // another, and their names must stay in the order given, so that a caller can see that more
    // than one was named.
    const ctl::CommandLine line =
        ctl::ParseCommandLine({"--com", "2", "info", "--lan", "127.0.0.1:5000", "--usb"});
    EXPECT_EQ(line.LinkOptionNames, (std::vector<std::string>{"--com", "--lan", "--usb"}));
    EXPECT_EQ(line.Links.size(), 3u);
    EXPECT_EQ(line.Words, std::vector<std::string>{"info"});
    // The target must be four numbers up to 255, a colon and a port. Port 0 is taken and 65536 is
    // not. Host names, a missing part and a leading space are refused.
    const struct {
        const char* Target;
        bool Taken;
    } cases[] = {
        {"127.0.0.1:5000", true},     {"192.168.0.99:0", true},   {"localhost:5000", false},
        {"rq1417.plant:5000", false}, {"1.2.3:5000", false},      {"256.1.1.1:5000", false},
        {"1.2.3.4.5:5000", false},    {":5000", false},           {"127.0.0.1", false},
        {"127.0.0.1:65536", false},   {" 127.0.0.1:5000", false},
    };
    for (const auto& c : cases) {
        bool taken = true;
        try {
            const ctl::CommandLine parsed = ctl::ParseCommandLine({"--lan", c.Target, "info"});
            EXPECT_EQ(parsed.Link.IpAddress,
                      std::string(c.Target).substr(0, std::string(c.Target).rfind(':')));
        } catch (const ctl::UsageError&) {
            taken = false;
        }
        // `taken` stays true unless the parser throws, so a wrong target that is accepted fails
        // here as surely as a right one that is refused.
        EXPECT_EQ(taken, c.Taken) << c.Target;
    }
}

}  // namespace
