/*
 * Splits a command line in two passes. ParseCommandLine picks out the options of the whole line
 * wherever they stand and keeps the rest, in order, as words. CommandArguments then sorts a
 * command's words into option values and operands. An option the first pass does not know stays
 * among the words, so it is the second that refuses it. Wrong input is reported by throwing
 * UsageError.
 */
#include "cli/Arguments.h"

#include <cctype>

#include "cli/Options.h"
#include "link/ConfigMemory.h"
#include "platform/NumberConversion.h"
#include "service/Errors.h"
#include "service/MessageText.h"

namespace ctl {

namespace {

// The text is looked up with its %s still in place, so one translation serves every option.
std::string NeedsValue(const std::string& option) {
    return Format(Tr("option %s needs a value"), {option});
}

}  // namespace

std::string UnknownOption(const std::string& option, const std::string& command) {
    return Format(Tr("unknown option \"%s\""), {Printable(option)}) +
           DidYouMean(option, OptionNames(command));
}

double ParseDecimal(const std::string& text, const std::string& what) {
    // A script writes a point; a person may write the decimal separator of the locale.
    double value = 0;
    // The point is tried first, so "1.5" works in any locale, while "1,5" works only where the
    // comma is the separator.
    if (platform::TryStrToFloat(text, value, '.') ||
        platform::TryStrToFloat(text, value, platform::LocaleDecimalSeparator()))
        return value;
    throw UsageError(Format(Tr("%s must be a number, not \"%s\""), {Tr(what), Printable(text)}));
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const OptionSpec* option = FindLineOption(args[i]);
        if (option == nullptr) {
            line.Words.push_back(args[i]);
            continue;
        }
        std::string value;
        if (TakesValue(*option)) {
            // The next argument is taken as the value whatever it looks like, even with a leading
            // dash; only the end of the line counts as missing.
            if (i + 1 >= args.size()) throw UsageError(NeedsValue(args[i]));
            value = args[++i];
        }
        // Must precede the copy below, which records the link as this option has just set it.
        option->Apply(line, value);
        if (option->NamesALink) {
            // Grows together with Links, so the same index gives a link and the option that named
            // it. TimeoutMs is not copied into the entry.
            line.LinkOptionNames.push_back(option->Name);
            LinkOptions named;
            named.Kind = line.Link.Kind;
            named.ComPort = line.Link.ComPort;
            named.IsaBase = line.Link.IsaBase;
            named.IpAddress = line.Link.IpAddress;
            named.UdpPort = line.Link.UdpPort;
            line.Links.push_back(named);
        }
    }
    return line;
}

CommandArguments::CommandArguments(const std::string& command,
                                   const std::vector<std::string>& words)
    : command_(command) {
    const std::vector<const OptionSpec*> own = CommandOptions(command);
    const auto find = [&](const std::string& word) -> const OptionSpec* {
        for (const OptionSpec* option : own)
            if (option->Name == word) return option;
        return nullptr;
    };
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A lone "-" and a negative number such as "-5" are operands. The cast is needed because
        // isdigit is undefined for negative char values.
        if (word.size() > 1 && word[0] == '-' &&
            !std::isdigit(static_cast<unsigned char>(word[1]))) {
            const OptionSpec* option = find(word);
            if (option == nullptr) throw UsageError(command_ + ": " + UnknownOption(word, command));
            if (!TakesValue(*option)) {
                // A flag has no value, but its entry in the map is what Has looks for.
                values_[word] = std::string();
            } else {
                if (i + 1 >= words.size()) throw UsageError(command_ + ": " + NeedsValue(word));
                // A repeated option overwrites its entry here, while repeated_ collects them all:
                // values 1 and then 2 give "2" from Value and both from Values.
                values_[word] = words[++i];
                repeated_[word].push_back(words[i]);
            }
        } else {
            operands_.push_back(word);
        }
    }
}

std::optional<std::string> CommandArguments::Value(const std::string& option) const {
    const auto found = values_.find(option);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

std::vector<std::string> CommandArguments::Values(const std::string& option) const {
    // Only options that take a value are recorded here, so a flag yields an empty list even when
    // given.
    const auto found = repeated_.find(option);
    return found == repeated_.end() ? std::vector<std::string>() : found->second;
}

void CommandArguments::ExpectOperands(std::size_t min, std::size_t max,
                                      const std::string& what) const {
    if (operands_.size() < min)
        throw UsageError(Format(Tr("%s: missing %s"), {command_, Tr(what)}));
    // Names the first surplus operand: with max 2 and three operands, that is operands_[2].
    if (operands_.size() > max)
        throw UsageError(Format(Tr("%s: unexpected \"%s\""), {command_, operands_[max]}));
}

}  // namespace ctl
