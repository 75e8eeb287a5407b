#pragma once
// How far a write of configuration bytes got, said in the user's language: the one phrasing
// of rqlink::WriteAccount's facts for rq270ctl, the fleet and the studio.
#include <cstdint>
#include <string>

#include "link/WriteAccount.h"

namespace ctl {

// "ain.0.range/ain.0.unit (configuration address 0)": what lives at a configuration address.
std::string ItemName(uint8_t address);

// What a write that did not end as Done left behind, in clauses joined by "; ": where it
// stopped and why (`resultText` is the library's text of a failed request), how many bytes
// are written and verified, the byte whose fate is unknown, each setting now half written
// with what the module holds, and what the final read found otherwise.
std::string WriteStory(const rqlink::WriteAccount& account, const std::string& resultText);

}  // namespace ctl
