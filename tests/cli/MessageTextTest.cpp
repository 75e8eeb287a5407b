// The pieces of rq270ctl's messages: outside text made printable, and the nearest word for a
// mistyped one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/MessageText.h"

namespace {

TEST(MessageText, EscapesEveryByteThatIsNotPrintable) {
    const struct {
        // Some literals below are split in two because a hex escape takes every hex digit after
        // it: \x01 followed directly by b would be read as one escape.
        std::string in, out;
    } cases[] = {
        {"key = value", "key = value"},
        {"a\x01"
         "b\x7F",
         "a\\x01b\\x7F"},
        {"tab\there\r\n", "tab\\x09here\\x0D\\x0A"},
        {"P\xC5\x99ipojen\xC3\xAD", "P\xC5\x99ipojen\xC3\xAD"},  // Czech letters stay
        {"\xFF\xFE", "\\xFF\\xFE"},                              // never UTF-8
        {"end\xC5", "end\\xC5"},                                 // a sequence cut short
        {"\xC0\xAF", "\\xC0\\xAF"},                              // an overlong '/'
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                     // a surrogate
        {"\xC2\x9B"
         "2J",
         "\\xC2\\x9B2J"},  // a C1 control (CSI)
        {"\x1B[2J", "\\x1B[2J"},
        {"a\\x01", "a\\x01"},  // already escaped: unchanged
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ctl::Printable(c.in), c.out) << c.out;
        // This holds because a backslash is itself left alone. The price is that a raw byte 0x01
        // and the four characters \x01 look the same in the output.
        EXPECT_EQ(ctl::Printable(ctl::Printable(c.in)), c.out) << "a second pass changes nothing";
    }
    // The limit applies to the text before escaping: three control bytes cut at 2 give eight
    // characters and the dots. A text of exactly the limit gets no dots.
    EXPECT_EQ(ctl::Excerpt("abcdef", 3), "abc...");
    EXPECT_EQ(ctl::Excerpt("abc", 3), "abc");
    EXPECT_EQ(ctl::Excerpt("\x01\x02\x03", 2), "\\x01\\x02...");
    EXPECT_EQ(ctl::Excerpt("\xC5\x99\xC5\x99", 1), "\xC5\x99...") << "whole characters";
}

TEST(MessageText, SuggestsTheNearestWordWithinTwoSlips) {
    const std::vector<std::string> options = {"--address", "--baud",  "--com",
                                              "--json",    "--count", "--csv"};
    const std::vector<std::string> commands = {"calibrate", "config set", "config show",
                                               "info",      "read",       "scan"};
    const std::vector<std::string> serve = {"--modbus-tcp", "--module", "--idle-timeout", "--state",
                                            "--stale"};
    const struct {
        std::string word;
        // Only a reference, so the lists have to be declared before the table and outlive it.
        const std::vector<std::string>& candidates;
        std::string suggested;  // empty: none
    } cases[] = {
        {"--adress", options, "--address"},
        {"-address", options, "--address"},
        {"--jsno", options, "--json"},
        {"--cvs", options, "--csv"},
        {"--rate", options, ""},
        {"calibrat", commands, "calibrate"},
        {"config shwo", commands, "config show"},
        {"raed", commands, "read"},
        {"x", commands, ""},
        {"bogus", commands, ""},
        {"", commands, ""},
        // A word cut short means the one candidate it begins; several, none.
        {"--modbus", serve, "--modbus-tcp"},
        {"--idle", serve, "--idle-timeout"},
        {"--s", serve, ""},
        {"--st", serve, ""},
        {"--stat", serve, "--state"},
    };
    // For "--cvs" the expected word is --csv, although --com is also just two replaced letters
    // away. "--stat" is one letter short of --state and two slips from --stale, so the nearer one
    // wins, while "--st" begins both and gets no suggestion.
    for (const auto& c : cases) {
        // The result is a whole clause with its leading comma, or an empty string, so it can be
        // appended to a message without a test.
        EXPECT_EQ(ctl::DidYouMean(c.word, c.candidates),
                  c.suggested.empty() ? "" : ", did you mean \"" + c.suggested + "\"?")
            << c.word;
    }
}

// Unlike Printable, line feeds survive here. A carriage return with its line feed counts as one
// line end, so "one\r\ntwo\r\n" has two and not four, and a lone carriage return becomes a line
// feed. Empty lines are kept, and a tab is still escaped.
TEST(MessageText, ANoteKeepsItsLinesAndNothingElseThatIsNotPrintable) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"one\ntwo", "one\ntwo"},
        {"one\r\ntwo\r\n", "one\ntwo\n"},
        {"one\rtwo", "one\ntwo"},
        {"\n\n", "\n\n"},
        {"tab\there\x1B[2J\n\xFF", "tab\\x09here\\x1B[2J\n\\xFF"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ctl::PrintableLines(c.in), c.out) << c.out;
}

}  // namespace
