// Texts carried one Windows-1250 character per 32-bit word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/Dekl.h"

namespace {

// Checks both conversions between UTF-8 text and an array that holds one Windows-1250 character in
// each word. The layout is uneven: TextToCharArray puts 0 in word 0 and the text from word 1 on,
// while CharArrayToText also takes a character found in word 0. A text therefore survives the
// round trip up to 99 characters. ArrayOf builds the inputs and expected arrays from their leading
// words; it does not check the length, so a list must fit the array.
CharArray ArrayOf(const std::vector<uint32_t>& words) {
    CharArray array{};
    for (std::size_t i = 0; i < words.size(); ++i) array[i] = words[i];
    return array;
}

struct ToTextCase {
    const char* Name;
    std::vector<uint32_t> Words;  // from word 0; the rest are 0
    std::string Expected;
};

TEST(CharArrayToText, StopsAtTheFirstZeroWordAfterWordZero) {
    // Only the low byte of a word is the character: 0x1F8 gives 0xF8, which is ř, and 0xFF61 gives
    // 'a'.
    const std::vector<ToTextCase> cases = {
        {"empty", {}, ""},
        {"word 0 empty", {0, 'a', 'b', 'c'}, "abc"},
        {"word 0 only", {'x', 0, 'y'}, "x"},
        {"word 0 and on", {'a', 'b', 'c'}, "abc"},
        {"zero word 1 ends even with later words", {0, 0, 'a', 'b'}, ""},
        {"ends at the first zero", {0, 'a', 'b', 0, 'c'}, "ab"},
        {"high bits ignored", {0, 0x1F8, 0xFF00 | 'a'}, "řa"},
        {"Windows-1250 letters", {0, 'P', 0xF8, 'i', 'p', 'o', 'j', 'e', 'n', 0xED}, "Připojení"},
        // A word whose low byte is 0 is not a zero word: it adds a NUL and the text goes on.
        {"low byte zero", {0, 'a', 0x100, 'b'}, std::string("a\0b", 3)},
    };
    for (const ToTextCase& c : cases) {
        EXPECT_EQ(CharArrayToText(ArrayOf(c.Words)), c.Expected) << c.Name;
    }
}

TEST(CharArrayToText, ReadsAtMostTheHundredWords) {
    CharArray array;
    // With no zero word, only the end of the array can stop the reading.
    array.fill('a');
    EXPECT_EQ(CharArrayToText(array), std::string(100, 'a'));
    array[0] = 0;
    EXPECT_EQ(CharArrayToText(array), std::string(99, 'a'));
}

TEST(TextToCharArray, EmptyTextClearsEveryWord) {
    CharArray array;
    array.fill(0x41);
    EXPECT_EQ(TextToCharArray("", array), 0u);
    EXPECT_EQ(array, CharArray{});
}

TEST(TextToCharArray, CharactersGoIntoWordsOneOnward) {
    CharArray array;
    array.fill(0x41);
    EXPECT_EQ(TextToCharArray("neznámý kód", array), 0u);
    // In Windows-1250 á is 0xE1, ý is 0xFD and ó is 0xF3. ArrayOf zeroes the words after these
    // twelve, so the comparison also shows that no old 0x41 is left.
    const std::vector<uint32_t> expected = {0,   'n',  'e', 'z', 'n',  0xE1,
                                            'm', 0xFD, ' ', 'k', 0xF3, 'd'};
    EXPECT_EQ(array, ArrayOf(expected));
}

TEST(TextToCharArray, KeepsTheFirstNinetyNineCharacters) {
    std::string text;
    for (int i = 0; i < 120; ++i) text += static_cast<char>('a' + i % 26);
    CharArray array;
    TextToCharArray(text, array);
    EXPECT_EQ(array[0], 0u);
    for (int i = 1; i < kCharArrayWords; ++i) {
        EXPECT_EQ(array[i], static_cast<uint32_t>(text[i - 1])) << i;
    }
    EXPECT_EQ(CharArrayToText(array), text.substr(0, 99));
}

TEST(TextToCharArray, CountsCharactersNotUtf8Bytes) {
    // 99 two-byte letters fill the array exactly; one more is cut off.
    std::string text;
    // In UTF-8 ř takes two bytes, so a cut after 99 bytes would split the fiftieth letter.
    for (int i = 0; i < 100; ++i) text += "ř";
    CharArray array;
    TextToCharArray(text, array);
    for (int i = 1; i < kCharArrayWords; ++i) EXPECT_EQ(array[i], 0xF8u) << i;
    std::string expected;
    for (int i = 0; i < 99; ++i) expected += "ř";
    EXPECT_EQ(CharArrayToText(array), expected);
}

TEST(CharArray, RoundTripOfCzechTexts) {
    for (const char* text : {"neznámý chybový kód", "chybná knihovna TRQ1417.DLL",
                             "Připojení k modulu není inicializováno.", "ŽÁČĚŠŘŤĎŇÚŮÝÍÉÓ"}) {
        CharArray array;
        TextToCharArray(text, array);
        EXPECT_EQ(CharArrayToText(array), text);
    }
}

}  // namespace
