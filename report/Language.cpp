#include "report/Language.h"

#include <libintl.h>
#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "report/ReportText.h"

namespace report {

Language LanguageOfLocale() {
    const char* messages = std::setlocale(LC_MESSAGES, nullptr);
    // A locale asked for but not installed leaves "C"; the name asked for still says the
    // user's language.
    if (messages == nullptr || std::strcmp(messages, "C") == 0 ||
        std::strcmp(messages, "POSIX") == 0) {
        messages = nullptr;
        for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(variable);
            if (value != nullptr && *value != '\0') {
                messages = value;
                break;
            }
        }
    }
    return messages != nullptr && std::strncmp(messages, "en", 2) == 0 ? Language::English
                                                                       : Language::Czech;
}

bool ParseLanguage(const std::string& text, Language& language) {
    if (text == "cs") {
        language = Language::Czech;
    } else if (text == "en") {
        language = Language::English;
    } else {
        return false;
    }
    return true;
}

namespace {
// gettext keeps the translations it has found; naming the same domain again is its way of
// being told that LANGUAGE changed, so that none of them outlives the switch.
void ForgetFoundTranslations() {
    textdomain(textdomain(nullptr));
}
}  // namespace

bool UseLanguage(Language language, std::string& error) {
    // An English report leaves the program's messages in the language they are in.
    if (language == Language::English) return true;
    // LANGUAGE wins over the locale in gettext, but only where the locale is not "C".
    setenv("LANGUAGE", "cs", 1);
    if (std::setlocale(LC_MESSAGES, "cs_CZ.UTF-8") == nullptr)
        std::setlocale(LC_MESSAGES, "C.UTF-8");
    ForgetFoundTranslations();
    return HasTexts(language, error);
}

const char* LanguageCode(Language language) {
    return language == Language::Czech ? "cs" : "en";
}

char DecimalSeparator(Language language) {
    return language == Language::Czech ? ',' : '.';
}

}  // namespace report
