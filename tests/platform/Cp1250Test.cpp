/*
 * Checks the conversion between UTF-8 and Windows-1250 in both directions, and the lower-casing of
 * a single byte. The tests that go through all 256 byte values take their expectations from iconv
 * and towlower_l, so a slip in the converter's table cannot hide behind the same slip in the test;
 * they skip where the converter or the locale is not available. The other tests use fixed texts
 * and bytes: Czech letters, ASCII, bytes without a character and broken UTF-8. No test depends on
 * another.
 */
#include <gtest/gtest.h>
#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Cp1250.h"

using platform::Cp1250ToUtf8;
using platform::Utf8ToCp1250;

namespace {

// The C library's own converter, as an independent reference for the table.
std::optional<std::string> Iconv(const char* from, const char* to, const std::string& in) {
    // iconv_open takes the target encoding first, the reverse of this helper's order.
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string input = in;
    // Callers pass a single character, which needs at most four bytes in the encodings used here.
    // Longer output than the buffer holds would make iconv fail and look like a character without
    // a mapping.
    char buffer[16];
    char* inPtr = input.data();
    std::size_t inLeft = input.size();
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t result = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    ::iconv_close(cd);
    if (result == static_cast<std::size_t>(-1)) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(outPtr - buffer));
}

}  // namespace

TEST(Cp1250, EveryByteMatchesTheCLibrarysTable) {
    // Without this probe a missing converter would give nullopt for each byte, and the loop would
    // then expect even "A" to become a two-byte control code.
    if (!Iconv("CP1250", "UTF-8", "A")) GTEST_SKIP() << "iconv has no CP1250";
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE("byte " + std::to_string(b));
        const std::string byte(1, static_cast<char>(b));
        const std::optional<std::string> reference = Iconv("CP1250", "UTF-8", byte);
        const std::string text = Cp1250ToUtf8(byte);
        if (reference) {
            EXPECT_EQ(text, *reference);
            EXPECT_EQ(Utf8ToCp1250(text), byte);
        } else {
            // A byte without a character: the control code of its own value, as Windows
            // converts it, so that it comes back unchanged.
            EXPECT_EQ(text, "\xC2" + byte);
            EXPECT_EQ(Utf8ToCp1250(text), byte);
        }
    }
}

TEST(Cp1250, TheFiveBytesWithoutACharacterRoundTrip) {
    const std::string bytes = "\x81\x83\x88\x90\x98";
    EXPECT_EQ(Cp1250ToUtf8(bytes), "\xC2\x81\xC2\x83\xC2\x88\xC2\x90\xC2\x98");
    EXPECT_EQ(Utf8ToCp1250(Cp1250ToUtf8(bytes)), bytes);
}

// Lower case of each letter, checked against the C library's Unicode case mapping.
TEST(Cp1250, LowerCaseOfEveryByteMatchesUnicode) {
    if (!Iconv("CP1250", "UTF-32LE", "A")) GTEST_SKIP() << "iconv has no CP1250";
    const locale_t utf8 = ::newlocale(LC_ALL_MASK, "C.UTF-8", nullptr);
    if (utf8 == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE("byte " + std::to_string(b));
        const std::string byte(1, static_cast<char>(b));
        const std::optional<std::string> wide = Iconv("CP1250", "UTF-32LE", byte);
        if (!wide) continue;  // the five bytes without a character are no letters
        ASSERT_EQ(wide->size(), 4u);
        uint32_t c = 0;
        // The bytes are little-endian, so the loop starts at the highest: 0x8A (Š) arrives as 60
        // 01 00 00 and gives 0x160. The cast keeps a negative char from filling the upper bits.
        for (int i = 3; i >= 0; --i) c = c << 8 | static_cast<uint8_t>((*wide)[i]);
        const auto lowerChar = static_cast<uint32_t>(::towlower_l(static_cast<wint_t>(c), utf8));
        std::string lowerWide;
        for (int i = 0; i < 4; ++i) lowerWide += static_cast<char>(lowerChar >> (8 * i) & 0xFF);
        // A lower-case letter outside the repertoire leaves the byte as it is.
        const std::optional<std::string> lower = Iconv("UTF-32LE", "CP1250", lowerWide);
        EXPECT_EQ(std::string(1, platform::Cp1250Lower(byte[0])), lower ? *lower : byte);
    }
    ::freelocale(utf8);
    EXPECT_EQ(platform::Cp1250Lower(Utf8ToCp1250("Ř")[0]), Utf8ToCp1250("ř")[0]);
}

TEST(Cp1250, CzechTextsRoundTrip) {
    struct Case {
        const char* text;
        const char* bytes;
    };
    // Some literals are split because a hex escape takes in all hex digits that follow: "\xF8"
    // directly before "e" would be read as one longer escape.
    const Case cases[] = {
        {"Připojení", "P\xF8ipojen\xED"},
        {"Rozhraní", "Rozhran\xED"},
        {"Bázová adresa", "B\xE1zov\xE1 adresa"},
        {"Číslo portu", "\xC8\xEDslo portu"},
        {" Konfigurace přečtena.",
         " Konfigurace p\xF8"
         "e\xE8tena."},
        {"áčďéěíňóřšťúůýž", "\xE1\xE8\xEF\xE9\xEC\xED\xF2\xF3\xF8\x9A\x9D\xFA\xF9\xFD\x9E"},
        {"ÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ", "\xC1\xC8\xCF\xC9\xCC\xCD\xD2\xD3\xD8\x8A\x8D\xDA\xD9\xDD\x8E"},
        {"€ „±°“", "\x80 \x84\xB1\xB0\x93"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Utf8ToCp1250(c.text), c.bytes);
        EXPECT_EQ(Cp1250ToUtf8(c.bytes), c.text);
    }
}

TEST(Cp1250, AsciiAndZeroBytesPassUnchanged) {
    // The length is given because the text holds a zero byte, where a plain C string would end.
    const std::string ascii("a\0b=[X]\x7F", 8);
    EXPECT_EQ(Utf8ToCp1250(ascii), ascii);
    EXPECT_EQ(Cp1250ToUtf8(ascii), ascii);
    EXPECT_EQ(Utf8ToCp1250(""), "");
    EXPECT_EQ(Cp1250ToUtf8(""), "");
}

TEST(Cp1250, UnmappableAndMalformedInputBecomesQuestionMarks) {
    struct Case {
        const char* description;
        std::string text;
        const char* bytes;
    };
    // A valid start that is cut short costs one mark, so E2 82 before x gives "?x". A sequence
    // already wrong by its second byte costs one mark per byte, so E0 80 80 gives three. U+0085
    // has no byte here, because 0x85 stands for another character.
    const Case cases[] = {
        {"characters outside the repertoire", "日本 ø", "?? ?"},
        {"four-byte character",
         "a\xF0\x9F\x98\x80"
         "b",
         "a?b"},
        {"replacement character", "\xEF\xBF\xBD", "?"},
        {"C1 control", "\xC2\x85", "?"},
        {"lone continuation byte", "\x80", "?"},
        {"invalid byte",
         "\xFF"
         "x",
         "?x"},
        {"truncated at the end", "\xC3", "?"},
        {"truncated before ASCII",
         "a\xC3"
         "b",
         "a?b"},
        {"truncated three-byte sequence",
         "\xE2\x82"
         "x",
         "?x"},
        {"overlong encoding", "\xC0\x80", "??"},
        {"overlong three-byte encoding", "\xE0\x80\x80", "???"},
        {"surrogate", "\xED\xA0\x80", "???"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(Utf8ToCp1250(c.text), c.bytes);
    }
}
