#pragma once
// Help texts as roff for the manual pages.
#include <string>

namespace docgen {

// `text` as roff text: backslashes and hyphens escaped, a line never taken for a request.
std::string RoffEscape(const std::string& text);
// A help text as roff: a "Usage:" line and the lines indented under it become a synopsis
// kept as it is, other indented lines a block kept as it is, the rest filled paragraphs.
std::string RoffBlock(const std::string& text);
// One option as a tagged paragraph: the synopsis in bold with its value in italics, then its
// text (whose line breaks are the help's, not the page's).
std::string RoffOption(const std::string& name, const std::string& alias, const std::string& value,
                       const std::string& help);

}  // namespace docgen
