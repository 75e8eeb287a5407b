#include "report/ReportText.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/MessageCatalogue.h"
#include "platform/TranslationFile.h"

namespace report {

namespace {

// A text of the report that the Czech catalogue must translate: the check that it is there.
const char* const kProbe = platform::Marked("RQ-270 commissioning report");

thread_local Language current = Language::English;

// The Czech catalogue of the folder the catalogues lie in now, read once per folder (a test
// points the folder elsewhere between reports).
const platform::TranslationFile& CzechTexts() {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<platform::TranslationFile>> read;
    const std::string path = platform::LocaleDirectory() + "/cs/LC_MESSAGES/rq270ctl.mo";
    std::lock_guard<std::mutex> lock(mutex);
    auto& file = read[path];
    if (!file) {
        file = std::make_unique<platform::TranslationFile>();
        file->Read(path);
    }
    return *file;
}

}  // namespace

TextLanguage::TextLanguage(Language language) : previous_(current) {
    current = language;
}

TextLanguage::~TextLanguage() {
    current = previous_;
}

const char* Tr(const char* english) {
    if (current == Language::English || *english == '\0') return english;
    const char* czech = CzechTexts().Find(english);
    return czech != nullptr && *czech != '\0' ? czech : english;
}

std::string Tr(const std::string& english) {
    return Tr(english.c_str());
}

bool HasTexts(Language language, std::string& error) {
    if (language == Language::English || CzechTexts().Find(kProbe) != nullptr) return true;
    error = platform::Tr(
        "the Czech texts of the report are not installed (rq270ctl's Czech "
        "catalogue)");
    return false;
}

}  // namespace report
