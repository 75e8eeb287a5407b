/*
 * Writes a module's configuration as editable text and reads such text back into an image. Both
 * directions go through the same table of settings, so the keys BackupText writes are the ones
 * ParseBackup requires. The parser handles one line at a time, stops at the first fault, and looks
 * for missing settings only once the text has ended.
 */
#include "service/BackupFile.h"

#include <set>
#include <sstream>

#include "service/MessageText.h"

namespace ctl {

namespace {

std::string Trim(const std::string& text) {
    // The carriage return counts as blank because getline splits at the line feed only, so a file
    // with Windows line ends reads the same.
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A line of the file as an error shows it: escaped, and cut short (a binary file is one long
// line).
constexpr std::size_t kShownLine = 60;

// An editor may start a UTF-8 file with a byte order mark; it is no part of the first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::string BackupText(const BackupHeader& header, const rqlink::ConfigImage& image) {
    std::ostringstream out;
    out << "# RQ-270 configuration, saved by " << header.SavedBy << "\n"
        << "# module:  " << header.Identity << "\n"
        << "# read:    " << header.Date << " from address " << static_cast<int>(header.Address);
    if (header.BaudRate != 0) out << " at " << header.BaudRate << " Bd";
    out << "\n"
        << "#\n"
        << "# One setting a line, \"key = value\"; '#' starts a comment. Edit the values if you\n"
        << "# like; rq270ctl config restore FILE checks every value before it writes any, then\n"
        << "# writes and verifies each byte (--keep-address leaves the module's address alone).\n";
    for (const rqlink::ConfigSetting& setting : rqlink::ConfigSettings()) {
        out << "\n# " << setting.Meaning << "\n"
            << setting.Key << " = " << rqlink::SettingText(setting, image) << "\n";
    }
    return out.str();
}

bool ParseBackup(const std::string& text, rqlink::ConfigImage& image, std::string& error) {
    // A text shorter than the mark, even an empty one, simply compares unequal.
    const bool marked = text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0;
    std::istringstream in(marked ? text.substr(kByteOrderMark.size()) : text);
    std::string raw;
    std::set<std::string> seen;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        // Without a '#', find gives npos and substr keeps the whole line. A '#' cuts the line
        // wherever it stands, so a value cannot contain one.
        const std::string line = Trim(raw.substr(0, raw.find('#')));
        if (line.empty()) continue;
        const std::string where = Format(Tr("line %s: "), {std::to_string(number)});
        // Split at the first '=': "a = b = c" gives the key "a" and the value "b = c".
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            error =
                where + Format(Tr("\"%s\" is not \"key = value\""), {Excerpt(line, kShownLine)});
            return false;
        }
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        const rqlink::ConfigSetting* setting = rqlink::FindSetting(key);
        if (setting == nullptr) {
            error = where + Format(Tr("unknown setting \"%s\""), {Excerpt(key, kShownLine)});
            return false;
        }
        // insert reports false in second when the key was there already. Unknown keys have been
        // turned away above, so the set holds known ones only.
        if (!seen.insert(key).second) {
            error = where + Format(Tr("%s is given twice"), {key});
            return false;
        }
        std::string why;
        // The value goes into the caller's image at once. After a false return the image may hold
        // the values of earlier lines, so use it only after true.
        if (!rqlink::SetSettingText(*setting, value, image, why)) {
            error = where + key + " = " + Excerpt(value, kShownLine) + ": " + Tr(why);
            return false;
        }
    }
    for (const rqlink::ConfigSetting& setting : rqlink::ConfigSettings()) {
        if (seen.count(setting.Key) == 0) {
            error = Format(Tr("the setting %s is missing"), {setting.Key});
            return false;
        }
    }
    return true;
}

}  // namespace ctl
