#include "platform/MessageCatalogue.h"

#include <libintl.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/ProgramDirectory.h"
#include "platform/SettingsLocation.h"

namespace platform {

namespace {

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string LocaleDirectory() {
    const char* variable = std::getenv("RQ270_LOCALEDIR");
    if (variable != nullptr && *variable != '\0') return variable;
    const std::string program = ProgramDirectory();
    // A program of the build (build/bin, no install marker beside it) takes the catalogues
    // the build compiled into build/locale.
    const std::string built = program + "../locale";
    if (!IsFile(program + kInstalledMarkerName) && IsFolder(built)) return built;
    return program + RQ_LOCALEDIR_FROM_PROGRAM_DIR;
}

void UseMessageCatalogue(const char* domain) {
    // The temporary path may end here, since bindtextdomain keeps its own copy.
    bindtextdomain(domain, LocaleDirectory().c_str());
    bind_textdomain_codeset(domain, "UTF-8");
    textdomain(domain);
}

// gettext("") is the catalogue's header, never a translation.
const char* Tr(const char* english) {
    return *english == '\0' ? english : gettext(english);
}

std::string Tr(const std::string& english) {
    return Tr(english.c_str());
}

const char* TrN(const char* singular, const char* plural, unsigned long count) {
    return ngettext(singular, plural, count);
}

std::string Format(const std::string& pattern, std::initializer_list<std::string> values) {
    std::string text;
    auto value = values.begin();
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        // Once the values run out, "%s" is copied as it stands: "%s: %s" with only "a" gives "a:
        // %s". Surplus values are dropped, and a "%s" inside a value is not expanded.
        if (pattern.compare(at, 2, "%s") == 0 && value != values.end()) {
            text += *value++;
            ++at;
        } else {
            text += pattern[at];
        }
    }
    return text;
}

}  // namespace platform
