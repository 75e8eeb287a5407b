#pragma once
// Reading back the JSON that rq270ctl wrote itself: the records of its log of writes, one
// object a line. Any JSON text is read (RFC 8259), within a depth that no record of ours
// comes near, so a damaged line is refused with a reason and never harms the reader.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ctl {

struct JsonValue {
    enum Kind { NullValue, BoolValue, NumberValue, StringValue, ArrayValue, ObjectValue };
    Kind Type = NullValue;
    bool Boolean = false;
    double Number = 0;
    std::string Text;                                        // a string's, UTF-8
    std::vector<JsonValue> Items;                            // an array's
    std::vector<std::pair<std::string, JsonValue>> Members;  // an object's, in their order

    // The member `key` of an object (the first of that name); null when there is none.
    const JsonValue* Find(std::string_view key) const;
    // The text of member `key` when it is a string; empty otherwise.
    std::string StringAt(std::string_view key) const;
};

// The value `text` holds, with nothing but blanks around it; false with the reason in
// `error` ("at byte 17: a string without its end").
bool ParseJson(std::string_view text, JsonValue& value, std::string& error);

}  // namespace ctl
