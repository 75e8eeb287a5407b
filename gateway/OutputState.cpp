/*
 * Turns the map of kept output words into an INI-style text and back, and carries that text to and
 * from the disk. The parser is strict: each section must have its four keys exactly once, and one
 * bad line empties the whole map, so that no caller works with half a file. An unknown word is an
 * empty optional in memory and the word "unknown" in the text. Reading tells a missing file from
 * an unusable one, as only the latter has a cause to report.
 */
#include "gateway/OutputState.h"

#include <cstdio>
#include <set>
#include <string_view>

#include "link/ConfigMemory.h"
#include "platform/IniFile.h"
#include "platform/RegularFile.h"
#include "platform/SaveTarget.h"
#include "service/InputFile.h"
#include "service/MessageText.h"
#include "service/OutputFile.h"

namespace ctl {

namespace {

constexpr const char* kSectionPrefix = "address ";
constexpr const char* kUnknown = "unknown";

// A name or version exactly as the module gave it, blanks included.
std::string Quoted(const std::string& text) {
    return "\"" + platform::IniSingleLine(text) + "\"";
}

// Takes off one pair of quotes only, so blanks and quotes inside them survive. A value without the
// pair, or a single quote mark alone, comes back unchanged.
std::string Unquoted(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

bool ParseAddress(std::string_view section, uint8_t& address) {
    const std::string_view prefix = kSectionPrefix;
    if (section.substr(0, prefix.size()) != prefix) return false;
    uint32_t value = 0;
    // The limit is checked before the narrowing: 263 would otherwise turn into address 7.
    if (!rqlink::ParseWord(section.substr(prefix.size()), value) || value > 255) return false;
    address = static_cast<uint8_t>(value);
    return true;
}

}  // namespace

// The map is ordered by address, so equal states give equal text; the poller relies on this when
// it compares texts to spare a save.
std::string OutputStateText(const OutputStates& states) {
    std::string text =
        "# rq270ctl serve: the digital outputs it last wrote to each module of its link, "
        "replaced\n# whole at each write; \"unknown\" while a write is on its way or after one "
        "failed.\n";
    for (const auto& [address, kept] : states) {
        // Stays "unknown" unless there is a word; "0x" and eight digits with the terminator take
        // 11 of the 16 bytes.
        char word[16] = "unknown";
        if (kept.Dout) std::snprintf(word, sizeof word, "0x%08X", *kept.Dout);
        text += "[" + std::string(kSectionPrefix) + std::to_string(address) + "]\n";
        text += "target = " + platform::IniSingleLine(kept.Target) + "\n";
        text += "name = " + Quoted(kept.Name) + "\n";
        text += "version = " + Quoted(kept.Version) + "\n";
        text += "dout = " + std::string(word) + "\n";
    }
    return text;
}

bool ParseOutputState(const std::string& text, OutputStates& states, std::string& error) {
    states.clear();
    // The keys each entry has, for the check that none is missing.
    const std::set<std::string> keys = {"target", "name", "version", "dout"};
    std::set<std::string> seen;
    std::optional<uint8_t> current;
    std::size_t number = 0;
    // Reads `number` when called, so the message names the line being parsed at that moment. It
    // returns false so that callers can return its result directly.
    const auto fail = [&](const std::string& why) {
        error = Format(Tr("line %s: %s"), {std::to_string(number), why});
        states.clear();
        return false;
    };
    std::size_t sectionLine = 0;
    // Runs when an entry ends: at the next section and at the end of the text. Before the first
    // section there is no current entry and it passes, so a text of comments alone is valid and
    // gives an empty map.
    const auto complete = [&] {
        for (const std::string& key : keys) {
            if (!current || seen.count(key) != 0) continue;
            number = sectionLine;
            return fail(
                Format(Tr("the entry of address %s lacks %s"), {std::to_string(*current), key}));
        }
        return true;
    };
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may lack its newline; `start` then passes the end of the text and the loop
        // stops.
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const platform::IniLineParts parts = platform::ParseIniLine(line);
        if (parts.kind == platform::IniLineParts::Section) {
            if (!complete()) return false;
            uint8_t address = 0;
            if (!ParseAddress(parts.name, address))
                return fail(Tr("not the section of a bus address"));
            // Neither entry is preferred when an address comes twice, since nothing in the text
            // tells which word was the later one.
            if (states.count(address) != 0) return fail(Tr("the address comes twice"));
            states[address] = KeptOutputs{};
            current = address;
            sectionLine = number;
            seen.clear();
            continue;
        }
        if (parts.kind == platform::IniLineParts::Other) {
            const std::string_view trimmed = platform::TrimBlanks(line);
            if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
            return fail(Tr("not understood"));
        }
        const std::string key(parts.name);
        // Catches three cases at once: a key before the first section, a key not among the four,
        // and a key repeated within its entry.
        if (!current || keys.count(key) == 0 || seen.count(key) != 0)
            return fail(Format(Tr("the key %s is not expected here"), {Printable(key)}));
        seen.insert(key);
        KeptOutputs& kept = states[*current];
        if (key == "target") {
            kept.Target = std::string(parts.value);
        } else if (key == "name") {
            kept.Name = Unquoted(parts.value);
        } else if (key == "version") {
            // For "unknown" nothing is stored and Dout stays empty, but the key is already in
            // `seen`, so the entry still counts as complete.
            kept.Version = Unquoted(parts.value);
        } else if (parts.value != kUnknown) {
            uint32_t word = 0;
            if (!rqlink::ParseWord(parts.value, word))
                return fail(Tr("dout is neither a 32-bit word nor unknown"));
            kept.Dout = word;
        }
    }
    return complete();
}

StateRead ReadOutputState(const std::string& path, OutputStates& states, std::string& error) {
    std::string bytes;
    platform::FileRefusal refusal = platform::FileRefusal::None;
    switch (platform::ReadRegularFile(path, bytes, error, platform::kMaxReadFileSize, &refusal)) {
        case platform::FileRead::Missing:
            return StateRead::Missing;
        case platform::FileRead::Refused:
            error = Printable(path) + " " +
                    (refusal == platform::FileRefusal::TooLarge
                         ? Tr("is larger than 1 MiB, far more than any state file")
                         : RefusalText(refusal));
            return StateRead::Unusable;
        case platform::FileRead::Failed:
            // `error` holds the cause from the read at this point and is wrapped into the longer
            // message that replaces it.
            error = Format(Tr("cannot read %s: %s"), {Printable(path), error});
            return StateRead::Unusable;
        case platform::FileRead::Read:
            break;
    }
    if (ParseOutputState(bytes, states, error)) return StateRead::Read;
    // The parser's message has only the line number; the path goes in front of it here.
    error = Printable(path) + ": " + error;
    return StateRead::Unusable;
}

bool SaveOutputState(const std::string& path, const OutputStates& states, std::string& error) {
    platform::SaveProblem problem;
    if (platform::SaveUserFile(path, OutputStateText(states), true, problem)) return true;
    error = SaveProblemText(problem);
    return false;
}

}  // namespace ctl
