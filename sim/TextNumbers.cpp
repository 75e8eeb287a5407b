#include "sim/TextNumbers.h"

#include <cctype>

#include "platform/NumberConversion.h"

namespace sim {

bool ParseUnsigned(const std::string& text, uint32_t max, uint32_t& value) {
    size_t pos = 0;
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        pos = 2;
        base = 16;
    } else if (text.size() > 1 && text[0] == '$') {
        pos = 1;
        base = 16;
    }
    if (pos >= text.size()) return false;
    uint64_t result = 0;
    for (; pos < text.size(); ++pos) {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        unsigned digit = 0;
        if (std::isdigit(c)) {
            digit = c - '0';
        } else if (base == 16 && std::isxdigit(c)) {
            digit = static_cast<unsigned>(std::tolower(c) - 'a' + 10);
        } else {
            return false;
        }
        result = result * base + digit;
        if (result > max) return false;
    }
    value = static_cast<uint32_t>(result);
    return true;
}

bool ParseDecimal(const std::string& text, double& value) {
    return platform::TryStrToFloat(text, value, '.');
}

}  // namespace sim
