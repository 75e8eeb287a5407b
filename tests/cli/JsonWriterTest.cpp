// rq270ctl's JSON writer: the separators and the escaping, in the spacing scripts read.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <string>

#include "service/Json.h"

namespace {

using ctl::JsonWriter;

TEST(JsonWriter, EscapesWhatAStringCannotHoldAndKeepsTheRest) {
    const struct {
        // Held as std::string because the case with a zero byte gives its length, 7. A plain char
        // pointer would end at that byte and lose "end".
        std::string in, out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"", "\"\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\rq270\\x", "\"C:\\\\rq270\\\\x\""},
        {"line\nnext\ttab", "\"line\\nnext\\ttab\""},
        {std::string("\x01\x1f\r\b", 4), "\"\\u0001\\u001f\\u000d\\u0008\""},
        {std::string("nul\0end", 7), "\"nul\\u0000end\""},
        {"P\xC5\x99ipojen\xC3\xAD \xE2\x82\xAC", "\"P\xC5\x99ipojen\xC3\xAD \xE2\x82\xAC\""},
        {"/ and \x7F", "\"/ and \x7F\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonWriter().String(c.in).Text(), c.out) << c.in;
        // A key is a string too.
        EXPECT_EQ(JsonWriter().BeginObject().Key(c.in).Int(1).EndObject().Text(),
                  "{" + c.out + ": 1}");
    }
}

// A separator depends on what already stands at the same depth. The -2 is followed by an empty
// object and an empty array, and each still gets its comma, so closing a container has to bring
// back the state of the one around it.
TEST(JsonWriter, SeparatesMembersAndElementsAtEveryDepth) {
    JsonWriter json;
    json.BeginObject()
        .Key("a")
        .Int(1)
        .Key("b")
        .BeginArray()
        .Int(-2)
        .BeginObject()
        .EndObject()
        .BeginArray()
        .EndArray()
        .String("x")
        .BeginArray()
        .Bool(true)
        .Null()
        .EndArray()
        .EndArray()
        .Key("c")
        .BeginObject()
        .Key("d")
        .BeginObject()
        .Key("e")
        .Bool(false)
        .EndObject()
        .Key("f")
        .Null()
        .EndObject()
        .Key("g")
        .Int(std::numeric_limits<int64_t>::min())
        .EndObject();
    // The lowest int64_t has no positive counterpart in its type, so a writer that negated it
    // before printing the digits would overflow.
    EXPECT_EQ(json.Text(),
              "{\"a\": 1, \"b\": [-2, {}, [], \"x\", [true, null]], "
              "\"c\": {\"d\": {\"e\": false}, \"f\": null}, \"g\": -9223372036854775808}");
}

TEST(JsonWriter, AMemberIsItsKeyAndItsValue) {
    JsonWriter json;
    json.BeginObject()
        .String("s", "a\"b")
        .Int("i", -7)
        .Bool("b", true)
        .Double("d", 0.5)
        .Fixed("f", 2.0, 2)
        .NumberText("n", "NAN")
        .Key("o")
        .BeginObject()
        .Int("x", 1)
        .EndObject()
        .EndObject();
    // The two-argument calls write the key and then the value. Fixed keeps its trailing zeros, so
    // 2.0 with 2 places is 2.00, and the text NAN becomes null because JSON has no such number.
    EXPECT_EQ(json.Text(),
              "{\"s\": \"a\\\"b\", \"i\": -7, \"b\": true, \"d\": 0.5, \"f\": 2.00, "
              "\"n\": null, \"o\": {\"x\": 1}}");
}

// A value one writer wrote whole (a worker's reading) stands where a value goes in another,
// with the separators of its place.
TEST(JsonWriter, AWrittenValueTakesItsPlaceWithItsSeparators) {
    JsonWriter reading;
    reading.BeginObject().Int("din", 5).Key("bits").BeginArray().Int(1).Int(0).EndArray();
    // The object is closed before Text() is taken below, since Written puts the text in as it
    // stands and an open brace would spoil the outer document.
    reading.EndObject();
    JsonWriter json;
    // The same text goes in twice to show both places: the first element has no comma before it,
    // the second has one.
    json.BeginArray().Written(reading.Text()).Written(reading.Text()).EndArray();
    EXPECT_EQ(json.Text(), "[{\"din\": 5, \"bits\": [1, 0]}, {\"din\": 5, \"bits\": [1, 0]}]");
    JsonWriter member;
    // After a key the written value follows the colon, with no comma of its own.
    member.BeginObject().String("name", "oven").Key("reading").Written(reading.Text()).EndObject();
    EXPECT_EQ(member.Text(), "{\"name\": \"oven\", \"reading\": {\"din\": 5, \"bits\": [1, 0]}}");
}

TEST(JsonWriter, EmptyContainersAndLoneValues) {
    EXPECT_EQ(JsonWriter().BeginObject().EndObject().Text(), "{}");
    EXPECT_EQ(JsonWriter().BeginArray().EndArray().Text(), "[]");
    EXPECT_EQ(JsonWriter().BeginObject().Key("a").BeginArray().EndArray().EndObject().Text(),
              "{\"a\": []}");
    // A value needs no container around it; on a fresh writer it is the whole text.
    EXPECT_EQ(JsonWriter().Int(0).Text(), "0");
    EXPECT_EQ(JsonWriter().Null().Text(), "null");
}

// A locale whose decimal separator is a comma, as the user's may be.
struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The grouping is a byte of value 3, not the digit '3': groups of three digits, so a stream
    // under this locale would print 12345 as 12.345.
    std::string do_grouping() const override { return "\3"; }
};

TEST(JsonWriter, NumbersAreWrittenWithAPointWhateverTheLocale) {
    // The new locale owns the facet and deletes it, so there is no delete here. The writer is
    // built after the switch because a stream takes the global locale at the time it is made.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    JsonWriter json;
    json.BeginArray()
        .Fixed(1.5, 3)
        .Fixed(12345.6789, 3)
        .Fixed(-0.0004, 3)
        .Double(1.0 / 3)
        .Double(2.5)
        .Double(1234567.0)
        .Double(1e-7)
        .Double(-18.25, 6)
        .Fixed(nan, 3)
        .Double(inf)
        .NumberText("12.5")
        .NumberText("-0.250")
        .NumberText("1E-05")
        .NumberText("NAN")
        .NumberText("INF")
        .NumberText("")
        .NumberText("1,5")
        .EndArray();
    // Restored before the check, so that neither a failure message nor a later test in this
    // process runs under the comma locale.
    std::locale::global(previous);
    // Double gives six significant digits, so 1234567.0 becomes 1.23457e+06, while Fixed counts
    // places after the point and keeps the sign of -0.0004 as -0.000. NumberText passes a valid
    // number on as spelled, 1E-05 included, and turns the rest, such as "1,5" or an empty text,
    // into null.
    EXPECT_EQ(json.Text(),
              "[1.500, 12345.679, -0.000, 0.333333, 2.5, 1.23457e+06, 1e-07, -18.25, null, null, "
              "12.5, -0.250, 1E-05, null, null, null, null]");
}

}  // namespace
