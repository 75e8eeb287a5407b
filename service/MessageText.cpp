#include "service/MessageText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace ctl {

namespace {

// The length of the valid UTF-8 sequence of a printable character at `text[at]`; 0 when
// the bytes there are not one.
std::size_t PrintableCharAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead >= 0x20 && lead < 0x7F) return 1;
    std::size_t length = 0;
    uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3Fu);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF) return 0;  // overlong or beyond Unicode
    if (code >= 0xD800 && code <= 0xDFFF) return 0;         // a surrogate
    if (code < 0xA0) return 0;                              // the C1 controls
    return length;
}

// The number of typing slips between two words: a letter left out, added, changed, or two
// neighbours swapped.
std::size_t Distance(const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t changed = a[i - 1] != b[j - 1] ? 1 : 0;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + changed});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::string Excerpt(std::string_view text, std::size_t max) {
    std::string out;
    std::size_t shown = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (shown >= max) return out + "...";
        const std::size_t length = PrintableCharAt(text, at);
        if (length > 0) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[at]));
            out += escaped;
            ++at;
        }
        ++shown;
    }
    return out;
}

std::string Printable(std::string_view text) {
    return Excerpt(text, std::string_view::npos);
}

std::string PrintableLines(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = 0; at <= text.size(); ++at) {
        if (at < text.size() && text[at] != '\n' && text[at] != '\r') continue;
        out += Printable(text.substr(start, at - start));
        if (at == text.size()) break;
        out += '\n';
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
        start = at + 1;
    }
    return out;
}

std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates) {
    constexpr std::size_t kMaxSlips = 2;
    const std::string* nearest = nullptr;
    std::size_t best = kMaxSlips + 1;
    for (const std::string& candidate : candidates) {
        const std::size_t d = Distance(word, candidate);
        // A short word two slips away from a short candidate is as like any other.
        if (d < best && d * 2 < std::max(word.size(), candidate.size())) {
            best = d;
            nearest = &candidate;
        }
    }
    // A word cut short ("--modbus" for "--modbus-tcp") is further off than two slips but
    // means the one candidate it begins.
    constexpr std::size_t kShortestStart = 3;
    if (nearest == nullptr && word.size() >= kShortestStart) {
        for (const std::string& candidate : candidates) {
            if (candidate.size() <= word.size() || candidate.compare(0, word.size(), word) != 0)
                continue;
            if (nearest != nullptr) return std::string();  // it begins several: none is meant
            nearest = &candidate;
        }
    }
    return nearest == nullptr ? std::string() : Format(Tr(", did you mean \"%s\"?"), {*nearest});
}

std::size_t Utf8Width(std::string_view text) {
    std::size_t width = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;  // not a continuation byte
    return width;
}

}  // namespace ctl
