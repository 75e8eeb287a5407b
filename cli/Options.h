#pragma once
// Every option of rq270ctl, declared once: the parser takes what is declared here, and the
// help and the suggestion after a mistyped option are written from the same rows, so that
// neither can name an option the other does not know.
#include <string>
#include <vector>

namespace ctl {

struct CommandLine;

struct OptionSpec {
    std::string Name;   // "--com"
    std::string Value;  // the name of its value in the help ("N"); empty when it takes none
    // The commands that accept it ("scan", "config restore"); empty for an option of the whole
    // line, taken before or after any command.
    std::vector<std::string> Commands;
    // Its text in the help; each '\n' starts a line under the first.
    std::string Help;
    // An option of the whole line: its heading in the help, and what it does to the line.
    std::string Group;
    void (*Apply)(CommandLine& line, const std::string& value) = nullptr;
    std::string Alias;        // another spelling ("-h"), taken but not suggested
    bool NamesALink = false;  // it chooses the link's kind (--com, --lan, ...)
};

const std::vector<OptionSpec>& Options();

bool IsLineOption(const OptionSpec& option);
bool TakesValue(const OptionSpec& option);
// Whether `command` ("read", "config set") accepts `option`: its own or one of the whole line.
bool Accepts(const OptionSpec& option, const std::string& command);
// The option of the whole line spelt `word`; null when there is none.
const OptionSpec* FindLineOption(const std::string& word);
// The options `command` takes for itself; none when `command` is empty.
std::vector<const OptionSpec*> CommandOptions(const std::string& command);
// The names a mistyped option of `command` is compared with: its own and the whole line's;
// for kAnyCommand (an option before any command) every command's as well.
std::vector<std::string> OptionNames(const std::string& command);
extern const char* const kAnyCommand;

// The help's lines for `options`: "  --name VALUE" and the text in a column beside it.
std::string OptionLines(const std::vector<const OptionSpec*>& options);

}  // namespace ctl
