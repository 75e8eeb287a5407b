#pragma once
// The translations of one compiled message catalogue (a .mo file) read as a whole, apart from
// the process's own catalogue: for texts that must come out in a language other than the
// session's, such as a report asked for in Czech from an English session.
#include <string>
#include <unordered_map>

namespace platform {

class TranslationFile {
  public:
    // Reads the catalogue at `path`; false when it cannot be read or is no catalogue.
    bool Read(const std::string& path);
    // The translation of `english` (the first form of a text with plural forms); null when
    // the catalogue has none.
    const char* Find(const std::string& english) const;
    bool Empty() const { return texts_.empty(); }
    // Every English text with its translation.
    const std::unordered_map<std::string, std::string>& Texts() const { return texts_; }

  private:
    std::unordered_map<std::string, std::string> texts_;
};

}  // namespace platform
