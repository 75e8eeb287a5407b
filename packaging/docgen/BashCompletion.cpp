#include "packaging/docgen/BashCompletion.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/Help.h"
#include "cli/Options.h"
#include "link/ConfigMemory.h"
#include "link/Dekl.h"
#include "sim/SimOptions.h"

namespace docgen {

namespace {

using rqlink::ConfigSetting;
using rqlink::ConfigSettings;
using rqlink::kAinRangeCount;
using rqlink::kAinRangeNames;
using rqlink::kAinUnitCount;
using rqlink::kAinUnitNames;
using rqlink::SettingKind;

const char kHeader[] =
    "# bash completion for %s, written by the build from the program's option table;\n"
    "# changes belong in the program, not here.\n";

std::string Header(const std::string& program) {
    std::string text = kHeader;
    text.replace(text.find("%s"), 2, program);
    return text;
}

std::string Join(const std::vector<std::string>& words, const std::string& between = " ") {
    std::string out;
    for (const std::string& word : words) out += (out.empty() ? "" : between) + word;
    return out;
}

std::string Speeds() {
    std::vector<std::string> speeds;
    for (uint8_t code = 0; code < kBaudCodeCount; ++code)
        speeds.push_back(std::to_string(BaudCodeToRate(code)));
    return Join(speeds);
}

// The words of a command's usage line after the command itself, without what is optional
// ("[--interval SECONDS]"): "ain|din|status", or "N", "voltage|current", "VALUE".
std::vector<std::string> Operands(const std::string& command) {
    std::istringstream text(ctl::CommandText(command));
    std::string usage;
    for (std::string line; std::getline(text, line);) {
        // A usage may run on over lines indented by two spaces; they are joined to it until the
        // first line that is not indented, which keeps the description below out.
        if (line.rfind("Usage: ", 0) == 0)
            usage = line.substr(7);
        else if (!usage.empty() && line.rfind("  ", 0) == 0)
            usage += " " + line;
        else if (!usage.empty())
            break;
    }
    // "rq270ctl [link options] COMMAND ..." or, for a command without a link of its own,
    // "rq270ctl COMMAND ...".
    std::string rest = usage;
    // Each head is removed only from the front and in this order, so a usage without the link
    // options loses just the program name. What remains must start with the command, or the result
    // is no operands.
    for (const std::string head : {"rq270ctl ", "[link options] "})
        if (rest.rfind(head, 0) == 0) rest.erase(0, head.size());
    if (rest.rfind(command, 0) != 0) return {};
    std::istringstream words(rest.substr(command.size()));
    std::vector<std::string> operands;
    int depth = 0;
    for (std::string word; words >> word;) {
        // Opening brackets count before the tests and closing ones after them. Both words of
        // [--interval SECONDS] are therefore seen at depth 1 and dropped, and the next word is at
        // depth 0 again.
        for (const char c : word) depth += c == '[' ? 1 : 0;
        // An option the usage names ("--inventory FILE") is completed as an option, its value
        // with it: it is no operand.
        if (depth == 0 && word.rfind("--", 0) == 0) {
            // Reads the value and drops it too, so an option named outside brackets has to be one
            // that takes a value.
            words >> word;
            continue;
        }
        // A lone ... is kept as a word of its own; CtlCompletion uses it to see that the operand
        // before it repeats.
        if (depth == 0) operands.push_back(word);
        for (const char c : word) depth -= c == ']' ? 1 : 0;
    }
    return operands;
}

bool IsWordList(const std::string& operand) {
    // Lower case marks literal words: ain|din|status passes, while N, VALUE and KEY=VALUE stand
    // for something to be typed and fail.
    for (const char c : operand)
        if (!((c >= 'a' && c <= 'z') || c == '|' || c == '-')) return false;
    return true;
}

// What completes an operand, as a line of the script.
std::string OperandCompletion(const std::string& operand) {
    if (IsWordList(operand)) {
        std::string words = operand;
        for (char& c : words)
            if (c == '|') c = ' ';
        return "_rq270ctl_words \"" + words + "\"";
    }
    if (operand == "FILE" || operand == "DIR" || operand == "DIR|FILE") return "_rq270ctl_files";
    if (operand == "KEY=VALUE") return "_rq270ctl_setting";
    return ":";  // a number or text the user types
}

// The values a setting's key completes to after "=", as case branches.
std::string SettingValues() {
    // Keys of one kind share a branch, in the form key1|key2) values="...". Each of the three
    // kinds needs at least one key, as bash does not accept an empty pattern.
    std::vector<std::string> bauds, ranges, units;
    for (const ConfigSetting& setting : ConfigSettings()) {
        if (setting.Kind == SettingKind::Baud) bauds.push_back(setting.Key);
        if (setting.Kind == SettingKind::AinRange) ranges.push_back(setting.Key);
        if (setting.Kind == SettingKind::AinUnit) units.push_back(setting.Key);
    }
    std::vector<std::string> rangeNames(kAinRangeNames, kAinRangeNames + kAinRangeCount);
    std::vector<std::string> unitNames(kAinUnitNames, kAinUnitNames + kAinUnitCount);
    std::string out;
    out += "        " + Join(bauds, "|") + ") values=\"" + Speeds() + "\" ;;\n";
    out += "        " + Join(ranges, "|") + ") values=\"" + Join(rangeNames) + "\" ;;\n";
    out += "        " + Join(units, "|") + ") values=\"" + Join(unitNames) + "\" ;;\n";
    return out;
}

// The words up to the cursor, split at blanks only, and the trimming of what is offered to the
// part of the word that bash replaces. bash's own COMP_WORDS is also cut at every character of
// COMP_WORDBREAKS (':' and '=' among them), so "--lan 127.0.0.1:45002" would be three words and
// "ain.2.range=" two; and bash puts a completion in place of the text after the word's last
// break character only, so a reply must begin there.
std::string WordHelpers(const std::string& prefix) {
    return "# The words of the line up to the cursor, split at blanks only.\n" + prefix +
           "_split() {\n"
           "    local line=${COMP_LINE:0:COMP_POINT}\n"
           "    read -ra words <<<\"$line\"\n"
           "    [[ -z $line || $line == *[[:blank:]] ]] && words+=(\"\")\n"
           "    cword=$((${#words[@]} - 1))\n"
           "    cur=${words[cword]} prev=\"\"\n"
           "    ((cword > 0)) && prev=${words[cword - 1]}\n"
           "}\n\n"
           "# bash replaces only what follows the word's last break character.\n" +
           prefix +
           "_trim() {\n"
           "    local i\n"
           "    for ((i = ${#cur} - 1; i >= 0; i--)); do\n"
           "        if [[ $COMP_WORDBREAKS == *\"${cur:i:1}\"* ]]; then\n"
           "            COMPREPLY=(\"${COMPREPLY[@]#\"${cur:0:i+1}\"}\")\n"
           "            return\n"
           "        fi\n"
           "    done\n"
           "}\n\n";
}

// The keys of single bytes of the configuration memory, offered once "mem." is typed.
std::string MemoryKeys() {
    std::vector<std::string> keys;
    for (int address = 0; address < kConfigAddressCount; ++address)
        keys.push_back("mem." + std::to_string(address) + "=");
    return Join(keys);
}

}  // namespace

std::string CtlCompletion() {
    std::vector<std::string> lineOptions, valueOptions, fileOptions;
    std::string wordOptions;
    for (const ctl::OptionSpec& option : ctl::Options()) {
        if (ctl::IsLineOption(option)) lineOptions.push_back(option.Name);
        if (ctl::TakesValue(option)) valueOptions.push_back(option.Name);
        if (option.Value == "FILE" || option.Value == "BACKUP") fileOptions.push_back(option.Name);
        // A value named as its words ("cs|en") completes to them.
        if (option.Value.find('|') != std::string::npos && IsWordList(option.Value)) {
            std::string words = option.Value;
            std::replace(words.begin(), words.end(), '|', ' ');
            wordOptions +=
                "        " + option.Name + ") _rq270ctl_words \"" + words + "\"; return ;;\n";
        }
    }
    // The first words, and the second words of the commands that have two (config, fleet).
    std::vector<std::string> firstWords;
    std::vector<std::pair<std::string, std::vector<std::string>>> secondWords;
    std::string commandOptions, operands;
    for (const std::string& command : ctl::CommandsWithHelp()) {
        const std::size_t space = command.find(' ');
        const std::string first = command.substr(0, space);
        if (std::find(firstWords.begin(), firstWords.end(), first) == firstWords.end())
            firstWords.push_back(first);
        if (space != std::string::npos) {
            if (secondWords.empty() || secondWords.back().first != first)
                secondWords.push_back({first, {}});
            secondWords.back().second.push_back(command.substr(space + 1));
        }
        std::vector<std::string> own;
        for (const ctl::OptionSpec* option : ctl::CommandOptions(command))
            own.push_back(option->Name);
        if (!own.empty())
            commandOptions += "        \"" + command + "\") own=\"" + Join(own) + "\" ;;\n";
        const std::vector<std::string> words = Operands(command);
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (words[i] == "...") continue;
            const bool repeated = i + 1 < words.size() && words[i + 1] == "...";
            operands += "        \"" + command + ":" +
                        (repeated ? "\"*" : std::to_string(i) + "\"") + ") " +
                        OperandCompletion(words[i]) + " ;;\n";
        }
    }
    std::vector<std::string> keys;
    for (const ConfigSetting& setting : ConfigSettings()) keys.push_back(setting.Key + "=");

    std::string twoWordTest, secondCases;
    for (const auto& [first, seconds] : secondWords) {
        twoWordTest += (twoWordTest.empty() ? "" : " || ") + std::string("$command == ") + first;
        secondCases +=
            "        " + first + ") _rq270ctl_words \"" + Join(seconds) + "\"; return ;;\n";
    }
    std::string s = Header("rq270ctl");
    s += "\n_rq270ctl_words() {\n"
         "    mapfile -t COMPREPLY < <(compgen -W \"$1\" -- \"$cur\")\n"
         "}\n\n"
         "_rq270ctl_files() {\n"
         "    compopt -o filenames 2>/dev/null\n"
         "    mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
         "}\n\n"
         "# KEY=VALUE of config set: the keys (\"mem.\" opens the single bytes), and after\n"
         "# \"=\" the values a key has names for.\n"
         "_rq270ctl_setting() {\n"
         "    local key values=\"\"\n"
         "    if [[ $cur != *=* ]]; then\n"
         "        compopt -o nospace 2>/dev/null\n"
         "        if [[ $cur == mem.* ]]; then\n"
         "            _rq270ctl_words \"" +
         MemoryKeys() +
         "\"\n"
         "        else\n"
         "            _rq270ctl_words \"" +
         Join(keys) +
         " mem.\"\n"
         "        fi\n"
         "        return\n"
         "    fi\n"
         "    key=${cur%%=*}\n"
         "    case $key in\n" +
         SettingValues() +
         "        *) return ;;\n"
         "    esac\n"
         "    mapfile -t COMPREPLY < <(compgen -P \"$key=\" -W \"$values\" -- \"${cur#*=}\")\n"
         "}\n\n" +
         WordHelpers("_rq270ctl") +
         "_rq270ctl() {\n"
         "    local cur prev cword\n"
         "    local -a words\n"
         "    COMPREPLY=()\n"
         "    _rq270ctl_split\n"
         "    _rq270ctl_offer\n"
         "    _rq270ctl_trim\n"
         "}\n\n"
         "_rq270ctl_offer() {\n"
         "    case $prev in\n"
         "        " +
         Join(fileOptions, "|") +
         ") _rq270ctl_files; return ;;\n"
         "        --baud) _rq270ctl_words \"" +
         Speeds() +
         "\"; return ;;\n"
         "        --bauds) _rq270ctl_words \"all " +
         Speeds() + "\"; return ;;\n" + wordOptions + "        " + Join(valueOptions, "|") +
         ") return ;;\n"
         "    esac\n"
         "    # The command (one word, two for config and fleet) and how many operands follow it.\n"
         "    local i word command=\"\" count=0\n"
         "    for ((i = 1; i < cword; i++)); do\n"
         "        word=${words[i]}\n"
         "        case $word in\n"
         "            " +
         Join(valueOptions, "|") +
         ") ((i++)); continue ;;\n"
         "            -*) continue ;;\n"
         "        esac\n"
         "        if [[ -z $command ]]; then\n"
         "            command=$word\n"
         "        elif [[ " +
         twoWordTest +
         " ]]; then\n"
         "            command=\"$command $word\"\n"
         "        else\n"
         "            ((count++))\n"
         "        fi\n"
         "    done\n"
         "    if [[ $cur == -* ]]; then\n"
         "        local own=\"\"\n"
         "        case $command in\n" +
         commandOptions +
         "        esac\n"
         "        _rq270ctl_words \"" +
         Join(lineOptions) +
         " $own\"\n"
         "        return\n"
         "    fi\n"
         "    case $command in\n"
         "        \"\") _rq270ctl_words \"" +
         Join(firstWords) + "\"; return ;;\n" + secondCases +
         "    esac\n"
         "    case \"$command:$count\" in\n" +
         operands +
         "    esac\n"
         "}\n\n"
         "complete -F _rq270ctl rq270ctl\n";
    return s;
}

std::string SimCompletion() {
    std::vector<std::string> names, valueOptions, fileOptions;
    for (const sim::OptionSpec& option : sim::DeclaredOptions()) {
        names.push_back(option.Name);
        if (option.ValueName == nullptr) continue;
        valueOptions.push_back(option.Name);
        const std::string value = option.ValueName;
        if (value == "FILE" || value == "PATH") fileOptions.push_back(option.Name);
    }
    std::vector<std::string> codes;
    for (int code = 0; code < kBaudCodeCount; ++code) codes.push_back(std::to_string(code));

    std::string s = Header("rq270-sim");
    s += "\n" + WordHelpers("_rq270_sim") +
         "_rq270_sim() {\n"
         "    local cur prev cword\n"
         "    local -a words\n"
         "    COMPREPLY=()\n"
         "    _rq270_sim_split\n"
         "    _rq270_sim_offer\n"
         "    _rq270_sim_trim\n"
         "}\n\n"
         "_rq270_sim_offer() {\n"
         "    case $prev in\n"
         "        " +
         Join(fileOptions, "|") +
         ")\n"
         "            compopt -o filenames 2>/dev/null\n"
         "            mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
         "            return ;;\n"
         "        --baud-code)\n"
         "            mapfile -t COMPREPLY < <(compgen -W \"" +
         Join(codes) +
         "\" -- \"$cur\")\n"
         "            return ;;\n"
         "        " +
         Join(valueOptions, "|") +
         ") return ;;\n"
         "    esac\n"
         "    mapfile -t COMPREPLY < <(compgen -W \"" +
         Join(names) +
         "\" -- \"$cur\")\n"
         "}\n\n"
         "complete -F _rq270_sim rq270-sim\n";
    return s;
}

}  // namespace docgen
