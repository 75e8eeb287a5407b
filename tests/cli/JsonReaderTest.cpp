// The JSON reader of rq270ctl's own records: what JsonWriter writes comes back as it was, any
// valid JSON is read, and damaged text (a record cut short, stray bytes, nesting without end)
// is refused with a reason instead of read wrongly.
#include <gtest/gtest.h>

#include <string>

#include "service/Json.h"
#include "service/JsonReader.h"

namespace {

using ctl::JsonValue;

TEST(JsonReader, WhatTheWriterWritesComesBack) {
    ctl::JsonWriter w;
    w.BeginObject()
        .String("text", "ain.2.unit \"V,mA\" \\ \n\t\x01 žluťoučký")
        .Int("pid", -1234)
        .Bool("yes", true)
        .Key("none")
        .Null()
        .Double("x", 0.25)
        .Key("items")
        .BeginArray()
        .BeginObject()
        .String("key", "dout")
        .EndObject()
        .Int(7)
        .EndArray()
        .EndObject();
    JsonValue v;
    std::string error;
    ASSERT_TRUE(ctl::ParseJson(w.Text(), v, error)) << error << ": " << w.Text();
    ASSERT_EQ(v.Type, JsonValue::ObjectValue);
    EXPECT_EQ(v.StringAt("text"), "ain.2.unit \"V,mA\" \\ \n\t\x01 žluťoučký");
    EXPECT_EQ(v.Find("pid")->Number, -1234);
    EXPECT_TRUE(v.Find("yes")->Boolean);
    EXPECT_EQ(v.Find("none")->Type, JsonValue::NullValue);
    EXPECT_EQ(v.Find("x")->Number, 0.25);
    const JsonValue* items = v.Find("items");
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->Items.size(), 2u);
    EXPECT_EQ(items->Items[0].StringAt("key"), "dout");
    EXPECT_EQ(items->Items[1].Number, 7);
    EXPECT_EQ(v.Find("missing"), nullptr);
    EXPECT_EQ(v.StringAt("pid"), "") << "not a string";
}

TEST(JsonReader, EscapesAndNumbersAsTheStandardHasThem) {
    const struct {
        const char* text;
        const char* string;  // the value when a string
        double number;
    } cases[] = {
        {R"("\u00e9\u20ac\ud83d\ude00\/\b\f\r")", "é€😀/\b\f\r", 0},
        {R"("")", "", 0},
        {"  -0.5e+2 ", nullptr, -50},
        {"0", nullptr, 0},
        {"1E3", nullptr, 1000},
    };
    for (const auto& c : cases) {
        JsonValue v;
        std::string error;
        ASSERT_TRUE(ctl::ParseJson(c.text, v, error)) << c.text << ": " << error;
        if (c.string != nullptr) {
            EXPECT_EQ(v.Type, JsonValue::StringValue) << c.text;
            EXPECT_EQ(v.Text, c.string) << c.text;
        } else {
            EXPECT_EQ(v.Type, JsonValue::NumberValue) << c.text;
            EXPECT_EQ(v.Number, c.number) << c.text;
        }
    }
}

TEST(JsonReader, DamagedTextIsRefusedWithAReason) {
    const std::string record =
        R"({"time": "2027-01-02T09:19:34.514+01:00", "items": [{"key": "a"}]})";
    // Every cut of a record is refused: the torn last line of a log.
    for (std::size_t size = 0; size < record.size(); ++size) {
        JsonValue v;
        std::string error;
        EXPECT_FALSE(ctl::ParseJson(record.substr(0, size), v, error)) << size;
        EXPECT_EQ(error.rfind("at byte ", 0), 0u) << error;
    }
    for (const char* text : {"{} {}", "{\"a\" 1}", "{\"a\": 1,}", "[1 2]", "[1,]", "{a: 1}", "'x'",
                             "\"\\x\"", "\"\\ud83d\"", "\"\\udc00\"", "\"\\u12g4\"", "01", "1.",
                             "-", "1e", "tru", "nul", "\"a\tb\"", "{\"a\": }"}) {
        JsonValue v;
        std::string error;
        EXPECT_FALSE(ctl::ParseJson(text, v, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    // Nesting without end is refused, not followed down the stack.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    JsonValue v;
    std::string error;
    EXPECT_FALSE(ctl::ParseJson(deep, v, error));
    EXPECT_NE(error.find("nested too deep"), std::string::npos) << error;
    const std::string fine = std::string(60, '[') + std::string(60, ']');
    EXPECT_TRUE(ctl::ParseJson(fine, v, error)) << error;
}

}  // namespace
