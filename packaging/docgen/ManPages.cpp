#include "packaging/docgen/ManPages.h"

#include <sstream>
#include <string>

#include "cli/Help.h"
#include "cli/Options.h"
#include "gateway/ModbusMap.h"
#include "packaging/docgen/Roff.h"
#include "platform/Version.h"
#include "sim/SimOptions.h"

namespace docgen {

namespace {

// A subsection's heading; "Output:" -> "Output".
std::string Heading(std::string title) {
    if (!title.empty() && title.back() == ':') title.pop_back();
    std::string text = RoffEscape(title);
    // The heading must end on the .SS line, which is why this is cut off before the closing quote
    // is added.
    text.pop_back();  // its newline
    return ".SS \"" + text + "\"\n";
}

std::string CtlOption(const ctl::OptionSpec& option) {
    return RoffOption(option.Name, option.Alias, option.Value, option.Help);
}

const char* MapTableName(ctl::MapTable table) {
    switch (table) {
        case ctl::MapTable::InputRegister:
            return "input registers";
        case ctl::MapTable::DiscreteInput:
            return "discrete inputs";
        case ctl::MapTable::Coil:
            return "coils";
    }
    return "";
}

// The register map as a table (tbl): the table, the addresses, what they hold; the last column
// is a text block so that a long description wraps within it.
std::string RegisterMapTable() {
    std::string out =
        ".TS\n"
        "tab(@);\n"
        "lb lb lb\n"
        "l l lx.\n"
        "Table@Addresses@What\n"
        "_\n";
    for (const ctl::MapRow& row : ctl::RegisterMap()) {
        std::string addresses = std::to_string(row.First);
        if (row.Count > 1) addresses += "\\(en" + std::to_string(row.First + row.Count - 1);
        out += std::string(MapTableName(row.Table)) + "@" + addresses + "@T{\n" +
               RoffEscape(row.What) + "T}\n";
    }
    return out + ".TE\n";
}

}  // namespace

std::map<std::string, std::string> CtlSections() {
    std::string commands;
    for (const std::string& command : ctl::CommandsWithHelp()) {
        commands += Heading(command) + RoffBlock(ctl::CommandText(command));
        for (const ctl::OptionSpec* option : ctl::CommandOptions(command))
            commands += CtlOption(*option);
    }
    std::string options;
    std::string group;
    for (const ctl::OptionSpec& option : ctl::Options()) {
        if (!ctl::IsLineOption(option)) continue;
        if (option.Group != group) {
            group = option.Group;
            options += Heading(group);
        }
        options += CtlOption(option);
    }
    return {{"@COMMANDS@", commands},
            {"@OPTIONS@", options},
            {"@EXIT_STATUS@", RoffBlock(ctl::ExitCodesText())},
            {"@MODBUS_MAP@", RegisterMapTable()}};
}

std::map<std::string, std::string> SimSections() {
    std::string options;
    std::string group;
    for (const sim::OptionSpec& option : sim::DeclaredOptions()) {
        if (option.Group != group) {
            group = option.Group;
            options += Heading(group);
        }
        options += RoffOption(option.Name, option.Alias ? option.Alias : "",
                              option.ValueName ? option.ValueName : "", option.Help);
    }
    return {{"@OPTIONS@", options}, {"@CONSOLE@", RoffBlock(sim::ConsoleCommandsText())}};
}

std::string RegisterMapRows() {
    std::string out;
    for (const ctl::MapRow& row : ctl::RegisterMap()) {
        out += std::string(MapTableName(row.Table)) + " " + std::to_string(row.First);
        if (row.Count > 1) out += "-" + std::to_string(row.First + row.Count - 1);
        out += "\n";
    }
    return out;
}

std::string FillTemplate(const std::string& page,
                         const std::map<std::string, std::string>& sections) {
    std::string out;
    std::istringstream in(page);
    for (std::string line; std::getline(in, line);) {
        // The whole line must equal the marker. An inserted section is not searched for @VERSION@,
        // and an unknown marker stays as text.
        const auto found = sections.find(line);
        if (found != sections.end()) {
            out += found->second;
            continue;
        }
        // The search starts again at the front after each replacement, so kVersion must not
        // contain the marker, or the loop would never end.
        for (std::size_t at; (at = line.find("@VERSION@")) != std::string::npos;)
            line.replace(at, 9, platform::kVersion);
        out += line + "\n";
    }
    return out;
}

}  // namespace docgen
