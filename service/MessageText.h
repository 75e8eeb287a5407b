#pragma once
// Pieces of rq270ctl's messages: text from outside (a file's line, an argument) shown so that
// no byte can garble the terminal, and the nearest known word for one mistyped.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MessageCatalogue.h"

namespace ctl {

// Messages are English in the source and come out in the user's language (gettext).
using platform::Format;
using platform::Marked;
using platform::Tr;
using platform::TrN;

// `text` with every byte that is not printable written as \xNN: control characters, DEL and
// bytes that are not valid UTF-8. Printable UTF-8 (Czech letters) is kept; so is a backslash,
// so that the result is unchanged by a second pass.
std::string Printable(std::string_view text);
// The same for a text of several lines (a note typed into a report): its line breaks ("\n",
// "\r\n" or "\r") are kept as "\n", every other control character is written as \xNN.
std::string PrintableLines(std::string_view text);
// The same, cut after about `max` characters with "..." added when it was longer.
std::string Excerpt(std::string_view text, std::size_t max);
// The columns `text` takes on a terminal: its UTF-8 characters (every Czech letter is one).
std::size_t Utf8Width(std::string_view text);

// `, did you mean "CANDIDATE"?` for the candidate within two typing slips of `word` (the
// nearest, the first of equals), else for the one candidate that `word` begins; empty when
// none is that near.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace ctl
