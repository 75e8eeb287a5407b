#pragma once
// Readable names for parameterised tests whose case is a typed text: gtest knows a test by a
// name of letters, digits and '_' (made unique by the case's number), CTest by that name and
// the printed case, so the case type also needs a PrintTo.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

// "1__FF" for the case number 1 with the text "$FF": other signs and blanks become '_', and
// an empty text is "empty".
inline std::string TextCaseName(std::size_t index, const std::string& text) {
    std::string name = std::to_string(index) + "_";
    for (char c : text) name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    return text.empty() ? name + "empty" : name;
}

// The name generator for a case with a `Text` member.
struct ByText {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return TextCaseName(info.index, info.param.Text);
    }
};
