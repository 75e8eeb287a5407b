/*
 * Keeps, for each role that may write, a 32-bit mask with bit n standing for coil n, and answers
 * write requests from it. Load reads a file and passes its text to Parse, which replaces the whole
 * table at once or leaves it as it was. A role missing from the table has the mask 0, so reading
 * needs no entry; MayWrite builds on that through WritableCoils.
 */
#include "gateway/ClientRoles.h"

#include <sstream>

#include "platform/NumberConversion.h"
#include "service/Errors.h"
#include "service/InputFile.h"
#include "service/MessageText.h"

namespace ctl {

namespace {

constexpr uint32_t kAllCoils = 0xFFFFFFFFu;
constexpr unsigned kCoils = 32;

// A coil's number, 0-31.
bool ParseCoil(const std::string& text, unsigned& coil) {
    uint64_t value = 0;
    if (!platform::ParseDigits(text, 10, kCoils - 1, value)) return false;
    coil = static_cast<unsigned>(value);
    return true;
}

// "0-7,12" into a mask; false when a part is no coil or a range runs backwards.
bool ParseCoils(const std::string& text, uint32_t& mask) {
    mask = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // At the last part comma is npos and the count is huge; substr cuts it to the end of the
        // text.
        const std::string part = text.substr(start, comma - start);
        const std::size_t dash = part.find('-');
        unsigned first = 0;
        unsigned last = 0;
        if (dash == std::string::npos) {
            if (!ParseCoil(part, first)) return false;
            last = first;
        } else if (!ParseCoil(part.substr(0, dash), first) ||
                   !ParseCoil(part.substr(dash + 1), last) || last < first) {
            return false;
        }
        // Overlapping parts simply merge. "0-7,12" gives 0xFF and then 0x1000, together 0x10FF.
        // Since last is at most 31, the shift stays within the 32 bits.
        for (unsigned n = first; n <= last; ++n) mask |= 1u << n;
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

}  // namespace

ClientRoles::ClientRoles() : writers_{{"Operator", kAllCoils}} {}

bool ClientRoles::Parse(const std::string& text, std::string& error) {
    // Filled apart from writers_, so that an error on a later line leaves the rights in force
    // untouched.
    std::map<std::string, uint32_t> writers;
    std::map<std::string, bool> named;
    std::istringstream lines(text);
    std::string line;
    for (unsigned number = 1; std::getline(lines, line); ++number) {
        if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string role;
        std::string right;
        std::string coils;
        std::string more;
        if (!(words >> role)) continue;
        const std::string where = Format(Tr("line %s"), {std::to_string(number)});
        if (!(words >> right) || (right != "read" && right != "write")) {
            error = Format(Tr("%s: \"%s\" needs \"read\" or \"write\" after it"), {where, role});
            return false;
        }
        // A missing third word leaves coils empty, which for "write" means all 32 coils.
        words >> coils;
        if (words >> more || (right == "read" && !coils.empty())) {
            error = Format(Tr("%s: more than a role and its rights"), {where});
            return false;
        }
        // Checked against named and not writers, because a "read" role never enters writers and
        // its second line would go unnoticed.
        if (named.count(role) != 0) {
            error = Format(Tr("%s: the role \"%s\" is named twice"), {where, role});
            return false;
        }
        named[role] = true;
        if (right == "read") continue;
        uint32_t mask = kAllCoils;
        if (!coils.empty() && !ParseCoils(coils, mask)) {
            error = Format(Tr("%s: \"%s\" is not a list of coils 0-31 (such as 0-7,12)"),
                           {where, coils});
            return false;
        }
        writers[role] = mask;
    }
    // The built-in entry goes too: a file that does not name "Operator" leaves that role reading
    // only.
    writers_ = std::move(writers);
    return true;
}

void ClientRoles::Load(const std::string& path) {
    std::string problem;
    if (!Parse(ReadInputFile("serve --roles", path), problem))
        throw UsageError("serve --roles: " + path + ": " + problem);
}

uint32_t ClientRoles::WritableCoils(const std::optional<std::string>& role) const {
    if (!role) return 0;
    const auto found = writers_.find(*role);
    return found == writers_.end() ? 0 : found->second;
}

bool ClientRoles::MayWrite(const std::optional<std::string>& role, uint32_t mask) const {
    const uint32_t allowed = WritableCoils(role);
    // Every requested coil must be allowed, or the whole write is refused: with 0x0F allowed, a
    // mask of 0x11 leaves 0x10 over. An empty mask is refused for every role.
    return mask != 0 && (mask & ~allowed) == 0;
}

std::string CoilList(uint32_t mask) {
    std::string list;
    for (unsigned n = 0; n < kCoils;) {
        if (((mask >> n) & 1) == 0) {
            ++n;
            continue;
        }
        // Stretches a run of set bits as far as it goes: 0x8F has bits 0 to 3 and bit 7, giving
        // "0-3,7". The bound is tested before the shift, so bit 31 ends a run without a shift by
        // 32.
        unsigned last = n;
        while (last + 1 < kCoils && ((mask >> (last + 1)) & 1)) ++last;
        list += (list.empty() ? "" : ",") + std::to_string(n);
        if (last > n) list += "-" + std::to_string(last);
        n = last + 1;
    }
    return list.empty() ? "none" : list;
}

}  // namespace ctl
