#pragma once
// The language of a report: Czech, the program's own, unless English is asked for or the
// user's locale is English. Its texts come from rq270ctl's catalogue, read for the report
// alone (ReportText.h): the report's language is not the session's.
#include <string>

namespace report {

enum class Language { Czech, English };

// English when the messages' locale (LC_MESSAGES after setlocale) is an English one.
Language LanguageOfLocale();
// "cs" or "en" (--lang); false for anything else.
bool ParseLanguage(const std::string& text, Language& language);
// For a program of one language (the workbench, Czech): Czech also makes the process's own
// messages (ctl::Tr) answer in Czech; English leaves them as they are. False with the reason
// when the report's Czech texts cannot be had (HasTexts). A command that speaks the session's
// language uses HasTexts alone.
bool UseLanguage(Language language, std::string& error);

// "cs" or "en", for the HTML's lang attribute.
const char* LanguageCode(Language language);
// A comma in Czech, a point in English.
char DecimalSeparator(Language language);

}  // namespace report
