/*
 * Turns the text of an inventory file into modules and back, selects modules by name or tag, and
 * makes up names for modules found on a link. Reading takes two passes: the first collects each
 * section's values along with the line of each key, the second judges the section as a whole,
 * because kind may stand after the keys that depend on it. The key table, the code that applies a
 * value and the code that writes it have to agree, so a new key concerns all three.
 */
#include "fleet/InventoryFile.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "platform/IniFile.h"
#include "service/Errors.h"
#include "service/LinkValues.h"
#include "service/MessageText.h"

namespace ctl {

namespace {

constexpr std::size_t kShownText = 60;
constexpr std::size_t kMaxNameLength = 64;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The position is the InterfaceKind value: ApplyKey casts a position to the kind, and the writer
// and the messages index with the kind. The assertion below checks the number of words only, so
// their order must be kept in step with the enumeration.
const char* const kKinds[] = {"com", "isa", "pci", "usb", "lan"};
static_assert(sizeof kKinds / sizeof kKinds[0] == kInterfaceKindCount,
              "a kind word for every interface kind");

// The keys of a module and the kinds they belong to (empty: every kind).
struct InventoryKey {
    const char* Name;
    std::vector<InterfaceKind> Kinds;
};

// Built once, at the first call. A key listed here also needs a branch in ApplyKey, which does
// nothing with a key it has no branch for.
const std::vector<InventoryKey>& Keys() {
    static const std::vector<InventoryKey> keys = {
        {"kind", {}},
        {"port", {ikStandardCom}},
        {"base", {ikIsaCard}},
        {"ip", {ikLanConverter}},
        {"udp-port", {ikLanConverter}},
        {"udp-timeout", {ikLanConverter}},
        {"address", {}},
        {"baud", {}},
        {"timeout", {}},
        {"tags", {}},
        {"unit", {}},
        {"ain.0.tag", {}},
        {"ain.0.loop", {}},
        {"ain.0.description", {}},
        {"ain.1.tag", {}},
        {"ain.1.loop", {}},
        {"ain.1.description", {}},
        {"ain.2.tag", {}},
        {"ain.2.loop", {}},
        {"ain.2.description", {}},
        {"ain.3.tag", {}},
        {"ain.3.loop", {}},
        {"ain.3.description", {}},
        {"ain.4.tag", {}},
        {"ain.4.loop", {}},
        {"ain.4.description", {}},
        {"ain.5.tag", {}},
        {"ain.5.loop", {}},
        {"ain.5.description", {}},
    };
    return keys;
}

// The keys each kind cannot go without.
std::vector<std::string> RequiredKeys(InterfaceKind kind) {
    // pci and usb need no more than these two. kind is not listed because ParseInventory checks it
    // first, and udp-timeout is not because it may be left out.
    std::vector<std::string> required = {"address", "baud"};
    if (kind == ikStandardCom) required.push_back("port");
    if (kind == ikIsaCard) required.push_back("base");
    if (kind == ikLanConverter) required.insert(required.end(), {"ip", "udp-port"});
    return required;
}

// A module's name is also a file name: letters, digits, '.', '_' and '-', not starting
// with '.', so that it never names a folder or a hidden file.
bool ValidName(const std::string& name) {
    // The test for an empty name comes first, so name[0] is there to look at. "boiler-1" passes;
    // ".." and ".old" do not.
    if (name.empty() || name.size() > kMaxNameLength || name[0] == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-';
    });
}

// Changes ASCII letters only; other bytes stay as they are, whatever the locale.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    // find's npos is cut to the text's size, which makes the rest of the text the last item.
    // "line1, cabinet-A" has 16 characters: the first pass takes 0-4 and sets start to 6, the
    // second takes the rest and sets start to 17, which ends the loop.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        std::string item = text.substr(start, comma - start);
        // For an item of blanks only, this erases everything; the next line then gets npos + 1,
        // which is 0, and erases from the start of an empty string. Such items are dropped, so "a,
        // ,b" gives two.
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (!item.empty()) items.push_back(item);
        start = comma + 1;
    }
    return items;
}

// The LAN converter's library takes a literal IPv4 address and nothing else (no host name,
// nothing after the address); a text it would refuse is refused before any module is asked.
void CheckIpAddress(const std::string& value) {
    in_addr v4{};
    const bool whole = value.find('\0') == std::string::npos;  // the library reads up to a NUL
    if (whole && inet_pton(AF_INET, value.c_str(), &v4) == 1) return;
    // The value is refused either way; this second attempt only picks the message that fits an
    // IPv6 address.
    in6_addr v6{};
    if (inet_pton(AF_INET6, value.c_str(), &v6) == 1)
        throw UsageError(Tr("an IPv6 address; the LAN converter is reached at an IPv4 address"));
    throw UsageError(
        Tr("not an IPv4 address (four numbers 0-255 with dots, e.g. 192.168.0.99; no host name)"));
}

// A key's value, checked by the rule its command-line option follows (service/LinkValues),
// named by that option.
void ApplyKey(const std::string& key, const std::string& value, InventoryModule& module,
              LinkParts& options) {
    // `key` is expected in lower case and from the table of Keys(). Values that describe the link
    // collect in `options` until the whole section is known, the others go straight into `module`.
    // A bad value throws UsageError, to which ParseInventory adds the file, line and section.
    if (key == "kind") {
        const auto* found = std::find(std::begin(kKinds), std::end(kKinds), Lower(value));
        if (found == std::end(kKinds))
            throw UsageError(
                Format(Tr("the kind must be com, isa, pci, usb or lan%s"),
                       {DidYouMean(Lower(value), {std::begin(kKinds), std::end(kKinds)})}));
        options.Kind = static_cast<InterfaceKind>(found - std::begin(kKinds));
    } else if (key == "port") {
        // The bounds handed to ParseNumber fit a uint8_t, which the cast relies on; the same goes
        // for address and unit below.
        options.ComPort = static_cast<uint8_t>(ParseNumber(value, 1, 255, "--com"));
    } else if (key == "base") {
        options.IsaBase = ParseIsaBase(value);
    } else if (key == "ip") {
        if (value.empty()) throw UsageError(Tr("the IP address is empty"));
        CheckIpAddress(value);
        options.IpAddress = value;
    } else if (key == "udp-port") {
        options.UdpPort = ParseNumber(value, 1, 65535, Tr("the UDP port"));
    } else if (key == "udp-timeout") {
        options.UdpTimeout = ParseNumber(value, 1, kMaxUdpTimeoutMs, "--udp-timeout");
    } else if (key == "address") {
        options.Address = static_cast<uint8_t>(ParseNumber(value, 0, 255, "--address"));
    } else if (key == "baud") {
        options.Baud = ParseRate(value, "--baud");
    } else if (key == "timeout") {
        module.TimeoutMs = ParseNumber(value, 1, kMaxTimeoutMs, "--timeout");
    } else if (key == "tags") {
        module.Tags = SplitList(value);
    } else if (key == "unit") {
        module.Unit = static_cast<uint8_t>(ParseNumber(value, 1, 247, Tr("the Modbus unit")));
    } else if (key.rfind("ain.", 0) == 0) {
        // The prefix is enough here, since Keys() decides which of these exist: "ain.6.tag" is
        // refused as unknown before it gets this far. The full key is kept with its text.
        module.InputTexts.emplace_back(key, value);
    }
}

// One section while it is being read. Seen serves twice: to refuse a repeated key, and to give the
// line of a key that turns out not to belong to the kind.
struct Pending {
    InventoryModule Module;
    LinkParts Options;
    std::map<std::string, std::size_t> Seen;  // key, its line
};

}  // namespace

bool ParseInventory(const std::string& path, const std::string& text,
                    std::vector<InventoryModule>& modules, std::string& error) {
    platform::IniFile file(std::string{});
    // An editor may start a UTF-8 file with a byte order mark; it is no part of the first line.
    const bool marked = text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0;
    file.SetContent(marked ? text.substr(kByteOrderMark.size()) : text);
    std::vector<Pending> pending;
    std::set<std::string> names;  // lower case: two files that differ in case only may clash
    const auto at = [&](std::size_t line) { return path + ":" + std::to_string(line) + ": "; };
    for (const platform::IniLine& line : file.Lines()) {
        if (line.LineKind == platform::IniLine::Unreadable) {
            error = at(line.Number) + Format(Tr("\"%s\" is neither [NAME] nor key = value"),
                                             {Excerpt(line.Value, kShownText)});
            return false;
        }
        if (line.LineKind == platform::IniLine::Section) {
            if (!ValidName(line.Name)) {
                error = at(line.Number) +
                        Format(Tr("[%s]: a module's name is 1-64 letters, digits, '.', '_' or "
                                  "'-', not starting with '.'"),
                               {Excerpt(line.Name, kShownText)});
                return false;
            }
            // "[Boiler-1]" after "[boiler-1]" is refused here; the module itself keeps the
            // spelling of the file.
            if (!names.insert(Lower(line.Name)).second) {
                error = at(line.Number) + Format(Tr("[%s] is named twice"), {line.Name});
                return false;
            }
            pending.push_back(Pending{});
            pending.back().Module.Name = line.Name;
            pending.back().Module.Line = line.Number;
            continue;
        }
        const std::string key = Lower(line.Name);
        const std::string entry = key + " = " + Excerpt(line.Value, kShownText);
        if (pending.empty()) {
            error = at(line.Number) + Format(Tr("%s: a key before the first [NAME]"), {entry});
            return false;
        }
        // Fetched anew for each line, because push_back for a new section may move the elements
        // and leave an older reference dangling.
        Pending& current = pending.back();
        const std::string where = at(line.Number) + "[" + current.Module.Name + "] ";
        const auto row = std::find_if(Keys().begin(), Keys().end(),
                                      [&](const InventoryKey& k) { return key == k.Name; });
        // An unknown key fails the whole file instead of being skipped, so a misspelt optional key
        // such as "tmeout" cannot go unnoticed.
        if (row == Keys().end()) {
            std::vector<std::string> known;
            for (const InventoryKey& k : Keys()) known.push_back(k.Name);
            error = where + Format(Tr("%s: unknown key%s"), {entry, DidYouMean(key, known)});
            return false;
        }
        // A repeated key is refused even when both values are equal. The keys were lowered above,
        // so "Baud" and "baud" count as one.
        if (!current.Seen.emplace(key, line.Number).second) {
            error = where + Format(Tr("%s: %s is given twice"), {entry, key});
            return false;
        }
        try {
            ApplyKey(key, line.Value, current.Module, current.Options);
        } catch (const UsageError& e) {
            error = where + entry + ": " + e.what();
            return false;
        }
    }
    // Filled apart from `modules`, which is assigned only after the last check; on failure the
    // caller's list is as it was.
    std::vector<InventoryModule> read;
    for (Pending& p : pending) {
        const std::string where = at(p.Module.Line) + "[" + p.Module.Name + "]: ";
        // Has to come before the steps below, which all dereference Kind.
        if (!p.Options.Kind) {
            error = where + Tr("kind is missing (com, isa, pci, usb or lan)");
            return false;
        }
        // A missing key has no line of its own, so the message points at the section's.
        for (const std::string& key : RequiredKeys(*p.Options.Kind)) {
            if (p.Seen.count(key) == 0) {
                error = where +
                        Format(Tr("%s is missing for kind = %s"), {key, kKinds[*p.Options.Kind]});
                return false;
            }
        }
        // Goes through the keys in alphabetical order, not the file's: with both ip and base under
        // kind = usb, base is reported, wherever it stands. The message gives that key's own line.
        for (const auto& seen : p.Seen) {
            const std::string& key = seen.first;
            const auto& line = seen.second;
            const auto row = std::find_if(Keys().begin(), Keys().end(),
                                          [&](const InventoryKey& k) { return key == k.Name; });
            // `row` is never the end here, since the first pass puts a key into Seen only after
            // finding it in the same table.
            const auto& kinds = row->Kinds;
            if (!kinds.empty() &&
                std::find(kinds.begin(), kinds.end(), *p.Options.Kind) == kinds.end()) {
                error = at(line) + "[" + p.Module.Name + "] " +
                        Format(Tr("%s: not a key of kind = %s"), {key, kKinds[*p.Options.Kind]});
                return false;
            }
        }
        ApplyLinkParts(p.Options, p.Module.Link);
        read.push_back(std::move(p.Module));
    }
    // Needs the complete list: two sections that are each valid may still give the same address on
    // the same link.
    if (!NoModuleTwice(path, read, LinkKey, error)) return false;
    modules = std::move(read);
    return true;
}

// Writes only the keys that belong to a module's kind, because ParseInventory refuses the others,
// and optional keys only when they are set.
std::string InventoryText(const std::vector<InventoryModule>& modules, const std::string& heading) {
    platform::IniFile file(std::string{});
    for (const InventoryModule& m : modules) {
        const TData& d = m.Link;
        const std::string& s = m.Name;
        // A kind beyond the table is written as the first word, which keeps the index inside the
        // array.
        file.WriteString(s, "kind", kKinds[d.Kind < kInterfaceKindCount ? d.Kind : 0]);
        if (d.Kind == ikStandardCom) file.WriteInteger(s, "port", d.ComPortNumber);
        if (d.Kind == ikIsaCard) {
            static const char digits[] = "0123456789ABCDEF";
            std::string base;
            // Takes four bits at a time from the top, always four digits: 0x300 gives 0, 3, 0, 0
            // and so "0300".
            for (int shift = 12; shift >= 0; shift -= 4)
                base += digits[d.IsaBaseAddress >> shift & 15];
            file.WriteString(s, "base", base);
        }
        if (d.Kind == ikLanConverter) {
            file.WriteString(s, "ip", d.IpAddress);
            file.WriteInteger(s, "udp-port", d.UdpPort);
            // 0 means that no timeout was set; ParseInventory accepts the key from 1 up, so a
            // written 0 could not be read back.
            if (d.UdpTimeout != 0) file.WriteInteger(s, "udp-timeout", d.UdpTimeout);
        }
        file.WriteInteger(s, "address", d.ModuleAddress);
        file.WriteInteger(s, "baud", d.BaudRate);
        if (m.TimeoutMs) file.WriteInteger(s, "timeout", *m.TimeoutMs);
        if (!m.Tags.empty()) {
            std::string tags;
            // The separator goes before every tag but the first, as in "line1, cabinet-A";
            // SplitList strips the blank again on reading.
            for (const std::string& t : m.Tags) tags += (tags.empty() ? "" : ", ") + t;
            file.WriteString(s, "tags", tags);
        }
        if (m.Unit) file.WriteInteger(s, "unit", *m.Unit);
        for (const auto& text : m.InputTexts) file.WriteString(s, text.first, text.second);
    }
    std::string text;
    std::size_t start = 0;
    // Each line of the heading becomes a comment line. The last one needs no newline, and a
    // newline at the very end adds no empty comment, since start then equals the size.
    while (start < heading.size()) {
        const std::size_t end = std::min(heading.find('\n', start), heading.size());
        text += "# " + heading.substr(start, end - start) + "\n";
        start = end + 1;
    }
    text += file.Content();
    if (!text.empty() && text.back() != '\n') text += '\n';  // a file ends with its last line
    return text;
}

// A module must pass both filters, and an empty filter lets every module pass. The result holds
// copies in the order of the inventory, not that of `only`. Names and tags are compared with
// regard to letter case.
std::vector<InventoryModule> SelectModules(const std::vector<InventoryModule>& modules,
                                           const std::string& only, const std::string& tag) {
    const std::vector<std::string> names = SplitList(only);
    std::vector<std::string> known;
    for (const InventoryModule& m : modules) known.push_back(m.Name);
    // All names are checked before anything is selected, so one misspelt name throws instead of
    // quietly shortening the selection. A tag that no module carries is no error; it gives an
    // empty list.
    for (const std::string& name : names) {
        if (std::find(known.begin(), known.end(), name) == known.end())
            throw UsageError(Format(Tr("--only: the inventory holds no module \"%s\"%s"),
                                    {name, DidYouMean(name, known)}));
    }
    std::vector<InventoryModule> selected;
    for (const InventoryModule& m : modules) {
        if (!names.empty() && std::find(names.begin(), names.end(), m.Name) == names.end())
            continue;
        if (!tag.empty() && std::find(m.Tags.begin(), m.Tags.end(), tag) == m.Tags.end()) continue;
        selected.push_back(m);
    }
    return selected;
}

std::string FoundName(const TData& link, uint8_t address) {
    std::string name;
    switch (link.Kind) {
        case ikStandardCom:
            name = "com" + std::to_string(link.ComPortNumber);
            break;
        case ikIsaCard: {
            char base[8];
            // Without leading zeros, unlike the base in InventoryText: 0x300 gives "isa-300".
            std::snprintf(base, sizeof base, "%X", link.IsaBaseAddress);
            name = std::string("isa-") + base;
            break;
        }
        case ikPciCard:
            name = "pci";
            break;
        case ikUsbConverter:
            name = "usb";
            break;
        default:
            name = "lan-" + link.IpAddress + "-" + std::to_string(link.UdpPort);
    }
    name += "-a" + std::to_string(address);
    // What a module's name may not hold (an IPv6 address's colons) becomes '-'.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_') c = '-';
    return name;
}

// Compares without regard to letter case, as ParseInventory does when it refuses a name given
// twice. The number is always put after `base`, starting at 2: with "com3-a7" and "COM3-A7-2" in
// the list, "com3-a7" becomes "com3-a7-3". The name is not reserved, so a caller must add its
// module to the list before asking for the next name.
std::string FreeName(const std::vector<InventoryModule>& modules, const std::string& base) {
    std::string name = base;
    for (int n = 2;
         std::any_of(modules.begin(), modules.end(),
                     [&](const InventoryModule& m) { return Lower(m.Name) == Lower(name); });
         ++n)
        name = base + "-" + std::to_string(n);
    return name;
}

}  // namespace ctl
