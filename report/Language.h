#pragma once
// The language of a report: Czech, the program's own, unless English is asked for or the
// user's locale is English. Its texts come from rq270ctl's catalogue (Tr), so choosing the
// language points the catalogue at it for the rest of the process.
#include <string>

namespace report {

enum class Language { Czech, English };

// English when the messages' locale (LC_MESSAGES after setlocale) is an English one.
Language LanguageOfLocale();
// "cs" or "en" (--lang); false for anything else.
bool ParseLanguage(const std::string& text, Language& language);
// Makes Tr answer in `language`. False with the reason when the Czech texts cannot be had
// (no Czech locale or catalogue on the machine).
bool UseLanguage(Language language, std::string& error);

// "cs" or "en", for the HTML's lang attribute.
const char* LanguageCode(Language language);
// A comma in Czech, a point in English.
char DecimalSeparator(Language language);

}  // namespace report
