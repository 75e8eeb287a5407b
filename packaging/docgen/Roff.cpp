/*
 * Turns plain help text into roff in a single pass over its lines, with no state kept between
 * calls. Every input line goes through the same escaping, and the macros and font changes are
 * added around the escaped text, so they stay active while the input's own backslashes do not.
 */
#include "packaging/docgen/Roff.h"

#include <sstream>
#include <vector>

namespace docgen {

namespace {

std::string EscapeChars(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

// A line of text that starts with a control character would be read as a request.
std::string Line(const std::string& text) {
    const std::string escaped = EscapeChars(text);
    // "\&" prints nothing but takes the first column, so ".conf" becomes "\&.conf" and is set as
    // text.
    if (!escaped.empty() && (escaped[0] == '.' || escaped[0] == '\'')) return "\\&" + escaped;
    return escaped;
}

bool Indented(const std::string& line) {
    return line.rfind("  ", 0) == 0;
}

}  // namespace

std::string RoffEscape(const std::string& text) {
    std::string out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out += Line(line) + "\n";
    return out;
}

std::string RoffBlock(const std::string& text) {
    std::string out;
    bool kept = false;       // inside a block kept as it is (.nf)
    bool usage = false;      // that block is a synopsis
    bool paragraph = false;  // inside a filled paragraph
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // A blank line ends whatever block is open and is not copied; the next line starts afresh
        // with its own .PP.
        if (line.empty()) {
            if (kept) out += ".fi\n";
            kept = usage = paragraph = false;
            continue;
        }
        const bool keep = line.rfind("Usage: ", 0) == 0 || Indented(line);
        if (line.rfind("Usage: ", 0) == 0) {
            if (kept) out += ".fi\n";
            out += ".PP\n.nf\n";
            kept = usage = true;
            paragraph = false;
            line = line.substr(7);
        } else if (keep && !kept) {
            out += ".PP\n.nf\n";
            kept = true;
            paragraph = false;
        } else if (!keep && kept) {
            out += ".fi\n";
            kept = usage = false;
        }
        // The synopsis loses its "Usage: ", so the lines under it move left as far.
        if (usage && Indented(line) && line.size() > 7) line = line.substr(7);
        // Only the first line of a filled paragraph gets .PP. Opening a kept block clears the
        // flag, so text right after one starts a new paragraph.
        if (!keep && !paragraph) {
            out += ".PP\n";
            paragraph = true;
        }
        out += Line(line) + "\n";
    }
    // Text that ends inside a kept block has no later line to close it, and filling would stay off
    // for the rest of the page.
    if (kept) out += ".fi\n";
    return out;
}

std::string RoffOption(const std::string& name, const std::string& alias, const std::string& value,
                       const std::string& help) {
    // .TP takes the next line as its tag, so name, alias and value must share one line: "--port",
    // "-p", "N" give "\fB\-\-port\fR, \fB\-p\fR \fIN\fR".
    std::string out = ".TP\n\\fB" + EscapeChars(name) + "\\fR";
    if (!alias.empty()) out += ", \\fB" + EscapeChars(alias) + "\\fR";
    if (!value.empty()) out += " \\fI" + EscapeChars(value) + "\\fR";
    out += "\n";
    std::string joined;
    std::istringstream in(help);
    for (std::string line; std::getline(in, line);) joined += (joined.empty() ? "" : " ") + line;
    return out + Line(joined) + "\n";
}

}  // namespace docgen
