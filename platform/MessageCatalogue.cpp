/*
 * Looks up English texts through gettext's process-wide current domain, so a lookup made before
 * UseMessageCatalogue does not search its catalogue. Format runs after the lookup, because the
 * catalogue is keyed by the unfilled pattern.
 */
#include "platform/MessageCatalogue.h"

#include <libintl.h>

#include <cstdlib>

#include "platform/ProgramDirectory.h"

namespace platform {

std::string LocaleDirectory() {
    const char* variable = std::getenv("RQ270_LOCALEDIR");
    // A variable set to an empty string counts as unset.
    if (variable != nullptr && *variable != '\0') return variable;
    return ProgramDirectory() + RQ_LOCALEDIR_FROM_PROGRAM_DIR;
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
