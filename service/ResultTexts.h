#pragma once
// The texts of the link's result codes in the session's language. The libraries and the
// adapter give their texts in Czech; a Czech session shows them as they are (with the detail
// a library may add, such as the device tried), any other session the English text of the
// code from rq270ctl's catalogue, whose Czech translations are the libraries' own texts.
#include <cstdint>
#include <string>

#include "link/Dekl.h"

namespace ctl {

// The text of `code` as `link` gives it, in the session's language; empty when the link
// gives none (no library bound).
std::string SessionResultText(const TData& link, uint32_t code);
// The English text of a library's own code (0-99) as the catalogue holds it; null for a code
// the libraries give no text of their own.
const char* EnglishResultText(uint32_t code);

}  // namespace ctl
