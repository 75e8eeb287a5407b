// The gateway's state file of output words: what it writes reads back the same, blanks of a
// name and an unknown word included, and a file it did not write whole is refused with the
// line at fault rather than half taken.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "gateway/OutputState.h"
#include "tests/support/TempDir.h"

namespace {

using ctl::KeptOutputs;
using ctl::OutputStates;

// The same three entries go through text, through a file and through CRLF text, each time into the
// same map `read`. From the second pass on it already holds addresses 7, 8 and 255, and these must
// not count as addresses that come twice.
TEST(OutputState, WhatIsSavedReadsBack) {
    // The entries sit at the edges: blanks at either end of a value, empty values, the highest
    // address accepted, and a word of all ones, which must stay distinct from no word at all.
    const OutputStates states = {
        {7, KeptOutputs{"RQ-1417 127.0.0.1:5000, address 7", "RQ-270  ", "1.03", 0x00000D00}},
        {8, KeptOutputs{"RQ-1417 127.0.0.1:5000, address 8", "PUMP 3 ", " 2.1", std::nullopt}},
        {255, KeptOutputs{"COM1, address 255", "", "", 0xFFFFFFFF}},
    };
    const std::string text = ctl::OutputStateText(states);
    // The name is written in quotes so that its trailing blanks survive, and the word is padded to
    // eight hex digits.
    EXPECT_NE(text.find("[address 7]\ntarget = RQ-1417 127.0.0.1:5000, address 7\n"
                        "name = \"RQ-270  \"\nversion = \"1.03\"\ndout = 0x00000D00\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("dout = unknown\n"), std::string::npos) << text;
    OutputStates read;
    std::string error;
    ASSERT_TRUE(ctl::ParseOutputState(text, read, error)) << error;
    // With equal sizes, finding every saved address below also proves that no extra entry was
    // read.
    ASSERT_EQ(read.size(), states.size());
    for (const auto& [address, kept] : states) {
        SCOPED_TRACE(address);
        const KeptOutputs& back = read.at(address);
        EXPECT_EQ(back.Target, kept.Target);
        EXPECT_EQ(back.Name, kept.Name);
        EXPECT_EQ(back.Version, kept.Version);
        EXPECT_EQ(back.Dout, kept.Dout);
    }

    // Through the file, and with the line endings of another system.
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string path = dir.File("serve.state");
    ASSERT_TRUE(ctl::SaveOutputState(path, states, error)) << error;
    EXPECT_EQ(dir.Read("serve.state"), text);
    ASSERT_EQ(ctl::ReadOutputState(path, read, error), ctl::StateRead::Read) << error;
    EXPECT_EQ(read.at(7).Dout, 0x00000D00u);
    std::string crlf;
    for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ASSERT_TRUE(ctl::ParseOutputState(crlf, read, error)) << error;
    // The carriage return follows the closing quote, so dropping it must not take the blank inside
    // the quotes.
    EXPECT_EQ(read.at(8).Name, "PUMP 3 ");
}

TEST(OutputState, AFileNotWrittenWholeIsRefusedWithItsLine) {
    const std::string head = "# kept\n[address 7]\ntarget = COM1, address 7\n";
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"KeyMissing", head + "name = \"RQ-270  \"\nversion = \"1.03\"\n",
         "line 2: the entry of address 7 lacks dout"},
        {"KeyMissingBeforeTheNext", head + "name = \"a\"\nversion = \"b\"\n[address 8]\n",
         "line 2: the entry of address 7 lacks dout"},
        {"KeyTwice", head + "target = COM2, address 7\n", "line 4: the key target is not expected"},
        {"UnknownKey", head + "colour = red\n", "line 4: the key colour is not expected"},
        {"KeyBeforeASection", "dout = 0x1\n", "line 1: the key dout is not expected"},
        {"NotASection", "[module 7]\n", "line 1: not the section of a bus address"},
        {"AddressTooHigh", "[address 256]\n", "line 1: not the section of a bus address"},
        {"AddressTwice", head + "name = \"a\"\nversion = \"b\"\ndout = 0x1\n[address 7]\n",
         "line 7: the address comes twice"},
        {"NoWord", head + "name = \"a\"\nversion = \"b\"\ndout = 0x1FFFFFFFF\n",
         "line 6: dout is neither a 32-bit word nor unknown"},
        {"CutOffLine", head + "name = \"a\"\nversion = \"b\"\ndout", "line 6: not understood"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputStates states;
        std::string error;
        EXPECT_FALSE(ctl::ParseOutputState(c.text, states, error));
        // rfind from position 0 matches only at the start, so a message may continue after the
        // expected words.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        // AddressTwice holds a complete entry before its fault, and even that one must not be
        // handed over.
        EXPECT_TRUE(states.empty());
    }
    // Nothing at all is a file without entries.
    OutputStates states;
    std::string error;
    EXPECT_TRUE(ctl::ParseOutputState("# no module yet\n", states, error)) << error;
    EXPECT_TRUE(states.empty());
}

TEST(OutputState, AFileThatCannotBeReadIsUnusableAndAMissingOneIsSaid) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    OutputStates states;
    std::string error;
    EXPECT_EQ(ctl::ReadOutputState(dir.File("none.state"), states, error), ctl::StateRead::Missing);
    // A folder cannot be read as a file even by root, whom permission bits would not stop.
    ASSERT_EQ(::mkdir(dir.File("folder.state").c_str(), 0700), 0);
    EXPECT_EQ(ctl::ReadOutputState(dir.File("folder.state"), states, error),
              ctl::StateRead::Unusable);
    EXPECT_EQ(error, dir.File("folder.state") + " is a folder, not a file");
    dir.Write("bad.state", "[address 7]\nfoo\n");
    EXPECT_EQ(ctl::ReadOutputState(dir.File("bad.state"), states, error), ctl::StateRead::Unusable);
    EXPECT_EQ(error, dir.File("bad.state") + ": line 2: not understood");
}

}  // namespace
