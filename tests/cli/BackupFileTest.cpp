// The backup file: what a backup writes reads back as the same settings, and a hand-edited
// file with a fault is refused with its line and key.
#include <gtest/gtest.h>

#include <string>

#include "service/BackupFile.h"

namespace {

// The first test looks for these values in the written header lines; change both together.
ctl::BackupHeader Header() {
    ctl::BackupHeader header;
    header.Identity = "RQ-270   v.1.03";
    header.Date = "2026-12-16T05:40:00.000+01:00";
    header.Address = 7;
    header.BaudRate = 19200;
    return header;
}

// The index is the setting's address; bytes not set here are zero.
rqlink::ConfigImage Sample() {
    rqlink::ConfigImage image{};
    image[63] = 7;
    image[62] = 5;
    image[0] = 0x16;  // 4-20mA, %
    image[3] = 0x04;  // 0.5V
    image[16] = 4;
    // 0xF5 is 245, and 245 - 256 = -11 as a signed byte, the value the text must show.
    image[20] = 0xF5;  // -11
    image[31] = 123;
    // Runs from 160 to 215, so each product fits a byte, and since they all differ, two swapped
    // addresses would be noticed.
    for (uint8_t a = 32; a <= 43; ++a) image[a] = static_cast<uint8_t>(a * 5);
    return image;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    // Only the first match is replaced. A missing one is reported and the text returned unchanged,
    // as replace at npos would throw.
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::string Repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

TEST(BackupFile, ReadsBackWhatItWrote) {
    const std::string text = ctl::BackupText(Header(), Sample());
    // rfind from position 0 matches only at the very start, so this asks whether the text begins
    // so.
    EXPECT_EQ(text.rfind("# RQ-270 configuration", 0), 0u);
    EXPECT_NE(text.find("# module:  RQ-270   v.1.03\n"), std::string::npos);
    EXPECT_NE(text.find("# read:    2026-12-16T05:40:00.000+01:00 from address 7 at 19200 Bd\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nain.0.range = 4-20mA\n"), std::string::npos);
    EXPECT_NE(text.find("\nain.0.unit = %\n"), std::string::npos);
    EXPECT_NE(text.find("\ncal.0.voltage = -11\n"), std::string::npos);
    rqlink::ConfigImage image{};
    std::string error;
    ASSERT_TRUE(ctl::ParseBackup(text, image, error)) << error;
    const rqlink::ConfigImage sample = Sample();
    // Only the addresses of settings are compared; the rest of the image is no part of this check.
    for (const uint8_t a : rqlink::AllSettingAddresses()) EXPECT_EQ(image[a], sample[a]) << int(a);
}

TEST(BackupFile, TakesHandEditsWithBlanksAndComments) {
    std::string text = ctl::BackupText(Header(), Sample());
    // One edit tries an indent, an equals sign without blanks and a trailing comment; the next
    // gives a single line a carriage return before its line feed.
    text = Replaced(text, "\nain.count = 4\n", "\n  ain.count=5   # was 4\n");
    text = Replaced(text, "\ndout.initial = ", "\r\ndout.initial = ");
    rqlink::ConfigImage image{};
    std::string error;
    ASSERT_TRUE(ctl::ParseBackup(text, image, error)) << error;
    EXPECT_EQ(image[16], 5);
    // An editor's byte order mark before the first line.
    rqlink::ConfigImage marked{};
    ASSERT_TRUE(ctl::ParseBackup("\xEF\xBB\xBF" + text, marked, error)) << error;
    EXPECT_EQ(marked, image);
}

// Bytes that are not printable are escaped, and a long line is cut short.
TEST(BackupFile, RefusesAFaultNamingItsLineAndKey) {
    const std::string text = ctl::BackupText(Header(), Sample());
    const struct {
        std::string from, to, named;
    } cases[] = {
        {"\nain.count = 4\n", "\nain.count = 9\n", "ain.count = 9: must be a number 1-6"},
        {"\nbaud = 19200\n", "\nbaud = 19000\n", "baud = 19000: must be one of"},
        {"\ncal.0.voltage = -11\n", "\ncal.0.voltage = -129\n", "cal.0.voltage = -129"},
        {"\nain.3.range = 0.5V\n", "\nain.3.rnage = 0.5V\n", "unknown setting \"ain.3.rnage\""},
        {"\nain.3.range = 0.5V\n", "\nain.3.range 0.5V\n", "is not \"key = value\""},
        {"\nain.3.range = 0.5V\n", "\nain.3.range = 0.5V\nain.3.range = 1V\n", "given twice"},
        {"\nain.3.range = 0.5V\n", "\n", "the setting ain.3.range is missing"},
        {"\nain.3.range = 0.5V\n",
         "\nain.3.range = \x01\x9B"
         "0.5V\xFF\n",
         "ain.3.range = \\x01\\x9B0.5V\\xFF: must be one of"},
        {"\nain.3.range = 0.5V\n", "\n" + std::string(500, '\x01') + "\n",
         "line 34: \"" + Repeated("\\x01", 60) + "...\" is not"},
    };
    for (const auto& c : cases) {
        rqlink::ConfigImage image{};
        std::string error;
        EXPECT_FALSE(ctl::ParseBackup(Replaced(text, c.from, c.to), image, error)) << c.to;
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
        // A missing setting has no line to point to, so only the other faults must begin with one.
        if (c.named.find("missing") == std::string::npos) {
            EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
        }
    }
}

}  // namespace
