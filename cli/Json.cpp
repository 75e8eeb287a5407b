/*
 * Turns a text or a number's text into a piece of JSON, building the result in one pass and
 * keeping no state between calls.
 */
#include "cli/Json.h"

#include <cctype>
#include <cstdio>

namespace ctl {

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string JsonNumber(const std::string& text) {
    // FormatFixed writes digits, a sign, '.', and an exponent; anything else is not a number.
    if (text.empty()) return "null";
    for (const char c : text) {
        // Checks the characters and not their order, which is left to FormatFixed; "NAN" becomes
        // null at its first letter.
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-' && c != '+' && c != '.' &&
            c != 'E' && c != 'e')
            return "null";
    }
    return text;
}

}  // namespace ctl
