#pragma once
// The little JSON that rq270ctl writes. JsonWriter keeps the separators and the escaping in
// one place; its spacing (`{"a": 1, "b": [1, 2]}`) is the one scripts have read all along.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ctl {

class JsonWriter {
  public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // The name of the next member of the open object.
    JsonWriter& Key(std::string_view name);

    JsonWriter& String(std::string_view text);
    JsonWriter& Int(int64_t value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();
    // `value` with `significant` digits, as a stream writes it by default; a point whatever the
    // locale, and null for NaN or infinity.
    JsonWriter& Double(double value, int significant = 6);
    // `value` with `decimals` digits after the point.
    JsonWriter& Fixed(double value, int decimals);
    // A number already written as text: itself when it is one, otherwise null ("NAN", "INF").
    JsonWriter& NumberText(const std::string& text);

    // A whole value that another JsonWriter wrote (a worker's reading, sent as its Text());
    // it is not checked, so it must come from a JsonWriter.
    JsonWriter& Written(std::string_view json);

    // A member of the open object: Key(name) and the value.
    JsonWriter& String(std::string_view name, std::string_view text);
    JsonWriter& Int(std::string_view name, int64_t value);
    JsonWriter& Bool(std::string_view name, bool value);
    JsonWriter& Double(std::string_view name, double value, int significant = 6);
    JsonWriter& Fixed(std::string_view name, double value, int decimals);
    JsonWriter& NumberText(std::string_view name, const std::string& text);

    // The text written so far; whole once every object and array is closed.
    const std::string& Text() const { return text_; }

  private:
    // Writes the separator a value needs where it stands.
    void BeforeValue();
    void Begin(char bracket);
    void End(char bracket);

    std::string text_;
    // One level per open object or array: whether it holds anything yet.
    std::vector<bool> filled_;
    bool afterKey_ = false;
};

}  // namespace ctl
