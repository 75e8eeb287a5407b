/*
 * Finds the device file behind an interface kind and number. The map file is located through an
 * environment variable or beside the library, parsed into entries plus a list of bad lines, and
 * consulted by ResolvePort, which falls back to default devices. Errors are kept in the PortMap
 * while loading and come out through Problem, so a caller has to ask that before trusting Find.
 * Result details are set here for the error text.
 */
#include "drivers/PortMap.h"

#include <dlfcn.h>

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "drivers/ResultCodes.h"
#include "platform/RegularFile.h"

namespace drivers {
namespace {

std::string Trim(const std::string& text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Digits only, within 32 bits.
bool ParseNumber(const std::string& text, int base, uint32_t& value) {
    // Ten characters are enough for 4294967295; longer text is refused even if it only has leading
    // zeros.
    if (text.empty() || text.size() > 10) return false;
    uint64_t result = 0;
    for (char c : text) {
        const int digit = std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : (std::isxdigit(static_cast<unsigned char>(c))
                                     ? std::toupper(static_cast<unsigned char>(c)) - 'A' + 10
                                     : 99);
        // Letters count from 10 and other characters as 99, so this one test refuses both "A" in
        // base 10 and "G" in base 16.
        if (digit >= base) return false;
        // The result was within 32 bits before this step, so the 64-bit product cannot overflow.
        // "3F8" in base 16 runs 3, 63, 1016.
        result = result * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (result > 0xFFFFFFFFu) return false;
    }
    value = static_cast<uint32_t>(result);
    return true;
}

// Expects a trimmed key in upper case. PCI and USB have no number and are stored under 0, which
// Find relies on.
bool ParseKey(const std::string& key, PortKind& kind, uint32_t& number) {
    number = 0;
    if (key == "PCI") {
        kind = PortKind::Pci;
        return true;
    }
    if (key == "USB") {
        kind = PortKind::Usb;
        return true;
    }
    if (key.compare(0, 3, "COM") == 0) {
        kind = PortKind::Com;
        // COM ports count from 1, so "COM0" is a bad key; so is "COM 3", because a blank is no
        // digit.
        return ParseNumber(key.substr(3), 10, number) && number != 0;
    }
    // The blank is required: "ISA 0X300" and "ISA 300" both give 0x300, "ISA300" is refused.
    if (key.compare(0, 3, "ISA") == 0 && key.size() > 3 &&
        std::isspace(static_cast<unsigned char>(key[3]))) {
        kind = PortKind::Isa;
        std::string address = Trim(key.substr(3));
        if (address.compare(0, 2, "0X") == 0) address.erase(0, 2);
        return ParseNumber(address, 16, number);
    }
    return false;
}

// Where a comment starts: a '#' at the start of the line or after a blank.
size_t CommentStart(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i) {
        // A '#' inside a word belongs to the device name, so "/dev/port#1" is kept whole.
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return i;
    }
    return std::string::npos;
}

// A control character other than a tab, or a carriage return that is not the line's end
// (a file written on Windows). A NUL would cut a device's name short where it is opened.
bool HasControlCharacter(const std::string& line) {
    const size_t end = !line.empty() && line.back() == '\r' ? line.size() - 1 : line.size();
    for (size_t i = 0; i < end; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
    }
    return false;
}

// Any function of this file will do: dladdr names the object that holds it.
void Anchor() {}

}  // namespace

// Bad lines are noted by number and parsing goes on. Blank and comment lines are counted too, so
// the numbers match what an editor shows.
PortMap PortMap::Parse(const std::string& text) {
    PortMap map;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        // Tested on the raw line, before the comment is cut, so a control character inside a
        // comment also makes the line bad. A final carriage return passes and is removed by Trim.
        if (HasControlCharacter(line)) {
            map.badLines_.push_back(lineNumber);
            continue;
        }
        line = Trim(line.substr(0, CommentStart(line)));
        if (line.empty()) continue;
        const size_t equals = line.find('=');
        PortKind kind = PortKind::Com;
        uint32_t number = 0;
        if (equals == std::string::npos ||
            !ParseKey(Upper(Trim(line.substr(0, equals))), kind, number)) {
            map.badLines_.push_back(lineNumber);
            continue;
        }
        // Only the first '=' separates, so a device name may contain more of them.
        const std::string device = Trim(line.substr(equals + 1));
        if (device.empty()) {
            map.badLines_.push_back(lineNumber);
            continue;
        }
        // A key given twice keeps the later device.
        map.entries_[{kind, number}] = device;
    }
    return map;
}

PortMap PortMap::Load(const std::string& path, bool named) {
    std::string text;
    std::string error;
    PortMap map;
    switch (platform::ReadRegularFile(path, text, error)) {
        case platform::FileRead::Read:
            map = Parse(text);
            break;
        case platform::FileRead::Missing:
            // Only the map beside the libraries is optional: a file the user named and
            // mistyped would otherwise send every interface to its default device.
            if (named) map.loadError_ = "soubor neexistuje";
            break;
        case platform::FileRead::Refused:
        case platform::FileRead::Failed:
            map.loadError_ = error;
            break;
    }
    // Set last, because the assignment from Parse replaces the whole object, path included.
    map.path_ = path;
    return map;
}

// One bad line is enough to make the whole map unusable, also for ports whose own lines are good.
// An unreadable file is reported before bad lines, and of these only the first is named.
Result PortMap::Problem(std::string& text) const {
    const std::string file = path_.empty() ? std::string(kPortMapFileName) : path_;
    if (!loadError_.empty()) {
        text = "mapa portů " + file + ": " + loadError_;
        return Result::PortMapUnreadable;
    }
    if (!badLines_.empty()) {
        // The number first: the library's text array is short and a long path is cut.
        text = "chybný řádek " + std::to_string(badLines_.front()) + " v mapě portů " + file;
        return Result::PortMapBadLine;
    }
    return Result::Ok;
}

std::string PortMap::Find(PortKind kind, uint32_t number) const {
    if (kind == PortKind::Pci || kind == PortKind::Usb) number = 0;
    const auto entry = entries_.find({kind, number});
    // Empty means "not in the map"; Parse stores no empty device, so the two cannot be confused.
    return entry == entries_.end() ? std::string() : entry->second;
}

PortMapLocation LocatePortMap() {
    const char* variable = std::getenv(kPortMapVariable);
    // A variable set to nothing counts as not set. The true marks a file named by the user, which
    // Load then requires to exist.
    if (variable != nullptr && variable[0] != '\0') return {variable, true};
    Dl_info info{};
    std::string directory;
    if (dladdr(reinterpret_cast<void*>(&Anchor), &info) != 0 && info.dli_fname != nullptr) {
        directory = info.dli_fname;
        const size_t slash = directory.rfind('/');
        // The slash is kept for joining: "/opt/lib/a.so" gives "/opt/lib/". Without a slash the
        // directory is empty and the map is looked for in the current directory.
        directory = slash == std::string::npos ? std::string() : directory.substr(0, slash + 1);
    }
    return {directory + kPortMapFileName, false};
}

std::string PortMapPath() {
    return LocatePortMap().path;
}

PortMap LoadPortMap() {
    const PortMapLocation location = LocatePortMap();
    return PortMap::Load(location.path, location.named);
}

Result ResolvePort(const PortMap& map, PortKind kind, uint32_t number, std::string& device) {
    // Drops the detail of an earlier call, so it cannot be attached to this call's result.
    ClearResultDetail();
    // Checked before the default below, where number - 1 would wrap for 0.
    if (kind == PortKind::Com && number == 0) return Result::InvalidArgument;
    std::string problem;
    const Result usable = map.Problem(problem);
    if (usable != Result::Ok) {
        SetResultDetail(usable, problem);
        return usable;
    }
    // An entry in the map wins over the default device.
    device = map.Find(kind, number);
    if (!device.empty()) return Result::Ok;
    switch (kind) {
        case PortKind::Com:
            // COM ports start at 1 and ttyS devices at 0, so COM1 is /dev/ttyS0.
            device = "/dev/ttyS" + std::to_string(number - 1);
            return Result::Ok;
        case PortKind::Usb:
            device = "/dev/ttyUSB0";
            return Result::Ok;
        // These have no default device; without a map entry the result is DeviceNotConfigured and
        // device is left empty.
        case PortKind::Isa:
        case PortKind::Pci:
            break;
    }
    return Result::DeviceNotConfigured;
}

// Adds the device name to the text of the open errors below and returns the code unchanged, so it
// can be wrapped around the call that opens the port. Other codes get no detail.
Result NoteDeviceResult(Result code, const std::string& device) {
    switch (code) {
        case Result::PortMissing:
            SetResultDetail(code, "port nebyl nalezen (zařízení " + device + " neexistuje)");
            break;
        case Result::PortPermission:
            SetResultDetail(code, "k portu " + device +
                                      " nemáte přístup (uživatel musí patřit do skupiny dialout)");
            break;
        case Result::PortBusy:
            SetResultDetail(code, "port " + device + " používá jiný program");
            break;
        case Result::PortOpenFailed:
            SetResultDetail(code, "port " + device + " nelze otevřít");
            break;
        default:
            break;
    }
    return code;
}

}  // namespace drivers
