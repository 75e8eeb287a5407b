#pragma once
// The little JSON that rq270ctl writes: quoted strings and numbers.
#include <string>
#include <string_view>

namespace ctl {

// `text` as a JSON string, quotes included.
std::string JsonString(std::string_view text);
// A number text as JSON: itself when it is one, otherwise null ("NAN", "INF").
std::string JsonNumber(const std::string& text);

}  // namespace ctl
