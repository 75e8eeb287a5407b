#pragma once
// The report's texts in the report's own language, whatever language the program's other
// messages are in: a report asked for in Czech from an English session (or the other way
// round) changes the report only. The Czech texts are rq270ctl's Czech catalogue, read apart
// from the process's own.
#include <string>

#include "report/Language.h"

namespace report {

// While one lives, Tr on this thread answers in `language` (MakeDocument holds one).
class TextLanguage {
  public:
    explicit TextLanguage(Language language);
    ~TextLanguage();
    TextLanguage(const TextLanguage&) = delete;
    TextLanguage& operator=(const TextLanguage&) = delete;

  private:
    Language previous_;
};

// An English text of the report in the language of the TextLanguage that lives (English when
// none does); a text the catalogue lacks stays English.
const char* Tr(const char* english);
std::string Tr(const std::string& english);

// Whether the texts of `language` can be had; false with the reason when the Czech catalogue
// is missing or lacks the report's texts.
bool HasTexts(Language language, std::string& error);

}  // namespace report
