// Arbitrary lines as the log of writes may hold them (cut short by a writer that died, edited
// by hand): the JSON reader and the time reader never crash, a refusal always has a reason,
// and every string read comes back the same through the writer and the reader again.
#include <cstdint>
#include <string>

#include "platform/LocalTime.h"
#include "service/Json.h"
#include "service/JsonReader.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

void Strings(const ctl::JsonValue& value) {
    if (value.Type == ctl::JsonValue::StringValue) {
        ctl::JsonWriter writer;
        writer.String(value.Text);
        ctl::JsonValue again;
        std::string error;
        Check(ctl::ParseJson(writer.Text(), again, error));
        Check(again.Type == ctl::JsonValue::StringValue && again.Text == value.Text);
        int64_t millis = 0;
        platform::ParseIsoTime(value.Text, millis);
    }
    for (const ctl::JsonValue& item : value.Items) Strings(item);
    for (const auto& member : value.Members) Strings(member.second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ctl::JsonValue value;
    std::string error;
    if (!ctl::ParseJson(text, value, error)) {
        Check(!error.empty());
        return 0;
    }
    Strings(value);
    return 0;
}
