/*
 * Builds JSON text in text_ piece by piece and places the commas itself. Values and keys pass
 * through BeforeValue, which decides on the separator from two pieces of state: filled_, with one
 * flag per open bracket telling whether it has an item yet, and afterKey_, set between a key and
 * its value. The caller pairs each Begin with its End and writes a key before each value in an
 * object. The forms that take a name do both steps in one call.
 */
#include "service/Json.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <locale>
#include <sstream>

namespace ctl {

namespace {

bool IsNumberText(const std::string& text) {
    // FormatFixed writes digits, a sign, '.', and an exponent; anything else is not a number.
    if (text.empty()) return false;
    for (const char c : text) {
        // The cast is needed because isdigit is undefined for a negative char. "1.5e-3" passes,
        // while "nan" and "inf" fail at their first letter.
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-' && c != '+' && c != '.' &&
            c != 'E' && c != 'e')
            return false;
    }
    return true;
}

// A stream that writes a point as the decimal separator whatever the user's locale.
std::ostringstream ClassicStream() {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    return out;
}

// `text` as a JSON string, quotes included.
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

}  // namespace

// Traced for {"a": 1, "b": 2}: key "a" finds the flag false, writes no comma and sets it; the
// value 1 only clears afterKey_; key "b" finds the flag true and writes ", " first.
void JsonWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!filled_.empty()) {
        if (filled_.back()) text_ += ", ";
        filled_.back() = true;
    }
}

void JsonWriter::Begin(char bracket) {
    // Comes before the push, so that the new bracket counts as an item of the one around it and
    // then starts empty itself.
    BeforeValue();
    text_ += bracket;
    filled_.push_back(false);
}

void JsonWriter::End(char bracket) {
    if (!filled_.empty()) filled_.pop_back();
    text_ += bracket;
}

JsonWriter& JsonWriter::BeginObject() {
    Begin('{');
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    End('}');
    return *this;
}

JsonWriter& JsonWriter::BeginArray() {
    Begin('[');
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    End(']');
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
    BeforeValue();
    text_ += JsonString(name);
    text_ += ": ";
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
    BeforeValue();
    text_ += JsonString(text);
    return *this;
}

JsonWriter& JsonWriter::Int(int64_t value) {
    BeforeValue();
    text_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    BeforeValue();
    text_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null() {
    BeforeValue();
    text_ += "null";
    return *this;
}

JsonWriter& JsonWriter::Double(double value, int significant) {
    // JSON has no NaN or infinity. This returns before BeforeValue because Null calls it itself;
    // calling it twice would add a stray comma.
    if (!std::isfinite(value)) return Null();
    std::ostringstream out = ClassicStream();
    // Without std::fixed the precision counts significant digits: 1234.5 with 3 gives 1.23e+03,
    // still a JSON number.
    out << std::setprecision(significant) << value;
    BeforeValue();
    text_ += out.str();
    return *this;
}

JsonWriter& JsonWriter::Fixed(double value, int decimals) {
    if (!std::isfinite(value)) return Null();
    std::ostringstream out = ClassicStream();
    out << std::fixed << std::setprecision(decimals) << value;
    BeforeValue();
    text_ += out.str();
    return *this;
}

JsonWriter& JsonWriter::NumberText(const std::string& text) {
    if (!IsNumberText(text)) return Null();
    BeforeValue();
    text_ += text;
    return *this;
}

// The text goes in as it stands, without escaping, so it must be one complete JSON value.
JsonWriter& JsonWriter::Written(std::string_view json) {
    BeforeValue();
    text_ += json;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view name, std::string_view text) {
    return Key(name).String(text);
}

JsonWriter& JsonWriter::Int(std::string_view name, int64_t value) {
    return Key(name).Int(value);
}

JsonWriter& JsonWriter::Bool(std::string_view name, bool value) {
    return Key(name).Bool(value);
}

JsonWriter& JsonWriter::Double(std::string_view name, double value, int significant) {
    // The key is written first, so a value that is not finite still gives a member, with null.
    return Key(name).Double(value, significant);
}

JsonWriter& JsonWriter::Fixed(std::string_view name, double value, int decimals) {
    return Key(name).Fixed(value, decimals);
}

JsonWriter& JsonWriter::NumberText(std::string_view name, const std::string& text) {
    return Key(name).NumberText(text);
}

}  // namespace ctl
