#pragma once
// LC_NUMERIC switched for the life of an object, and the previous one put back afterwards.
#include <clocale>
#include <string>

// A locale whose decimal separator is a comma (scripts/setup generates it).
constexpr const char* kCommaLocale = "cs_CZ.UTF-8";

class NumericLocale {
  public:
    explicit NumericLocale(const char* name) {
        const char* current = std::setlocale(LC_NUMERIC, nullptr);
        previous_ = current != nullptr ? current : "C";
        ok_ = std::setlocale(LC_NUMERIC, name) != nullptr;
    }
    ~NumericLocale() { std::setlocale(LC_NUMERIC, previous_.c_str()); }
    NumericLocale(const NumericLocale&) = delete;
    NumericLocale& operator=(const NumericLocale&) = delete;

    // False when the locale is not installed; LC_NUMERIC is then unchanged.
    bool Ok() const { return ok_; }

  private:
    std::string previous_;
    bool ok_ = false;
};
