// The named settings of the configuration memory: where they live, how they read and how a
// typed value goes in; the items of the three dialogs.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "link/ConfigMemory.h"
#include "link/Dekl.h"

namespace {

// Checks how named settings map to the bytes of a configuration image and how typed text changes
// them. FindSetting gives the setting for a key, SetSettingText parses a value and stores it in
// the image, and SettingText turns the stored bytes back into the shown form. A setting can own
// one byte, four separate bytes or a few bits of a byte it shares, so the tests look at raw bytes
// as well as texts. The dialog lists pair a configuration address with a place in TModuleConfig,
// and their order counts.
TEST(ConfigMemory, DialogItemsInTransferOrder) {
    const std::vector<rqlink::ConfigItem> address = {{63, TModuleConfig::AddressByte},
                                                     {62, TModuleConfig::BaudCodeByte}};
    EXPECT_EQ(rqlink::AddressDialogItems(), address);
    const std::vector<rqlink::ConfigItem> ain = {{0, 2}, {1, 3}, {2, 4}, {3, 5},
                                                 {4, 6}, {5, 7}, {16, 8}};
    EXPECT_EQ(rqlink::AinDialogItems(), ain);
    // Three 32-bit settings are interleaved, so each takes every third address: dout.initial 32,
    // 35, 38, 41, din.negation 33, 36, 39, 42 and dout.negation 34, 37, 40, 43.
    const std::vector<rqlink::ConfigItem> dio = {{32, 17}, {35, 18}, {38, 19}, {41, 20},
                                                 {33, 9},  {36, 10}, {39, 11}, {42, 12},
                                                 {34, 13}, {37, 14}, {40, 15}, {43, 16}};
    EXPECT_EQ(rqlink::DioDialogItems(), dio);
}

TEST(ConfigMemory, EverySettingHasItsAddressesAndEachAddressIsWrittenOnce) {
    // The 30 are address, baud, ain.count, a range and a unit for each of six inputs, three 32-bit
    // settings and twelve calibration values.
    EXPECT_EQ(rqlink::ConfigSettings().size(), 30u);
    const std::vector<uint8_t> all = rqlink::AllSettingAddresses();
    const std::set<uint8_t> unique(all.begin(), all.end());
    EXPECT_EQ(all.size(), unique.size());
    // The set comes to 33 addresses. A range and a unit share one byte, which must be listed once,
    // or a full transfer would write it twice.
    std::set<uint8_t> expected = {16, 62, 63};
    for (uint8_t a = 0; a <= 5; ++a) expected.insert(a);
    for (uint8_t a = 20; a <= 43; ++a) expected.insert(a);
    EXPECT_EQ(unique, expected);
    ASSERT_NE(rqlink::FindSetting("din.negation"), nullptr);
    EXPECT_EQ(rqlink::SettingAddresses(*rqlink::FindSetting("din.negation")),
              (std::vector<uint8_t>{33, 36, 39, 42}));
    // The voltage values start at 20 and the current values at 26, one byte for each input, so
    // cal.5.current is at 26 + 5 = 31.
    EXPECT_EQ(rqlink::FindSetting("cal.5.current")->Address, 31);
    EXPECT_EQ(rqlink::FindSetting("cal.0.voltage")->Address, 20);
    EXPECT_EQ(rqlink::FindSetting("ain.6.range"), nullptr);
}

// Shown is the normalised form and may differ from Typed: " $FF" reads back as "255" and "0.5v" as
// "0.5V".
struct SetCase {
    std::string Key;
    std::string Typed;
    std::string Shown;                               // empty: refused
    std::vector<std::pair<uint8_t, uint8_t>> Bytes;  // address, byte after it went in
};

TEST(ConfigMemory, TypedValuesGoInAndReadBackAsShown) {
    // The 32-bit values are stored low byte first: 0x0000FF01 puts 0x01 at 33 and 0xFF at 36.
    // Calibration values are signed bytes, so -11 is stored as 256 - 11 = 0xF5 and 128 no longer
    // fits.
    const SetCase cases[] = {
        {"address", "7", "7", {{63, 7}}},
        {"address", " $FF", "255", {{63, 255}}},
        {"address", "256", "", {}},
        {"address", "-1", "", {}},
        {"baud", "19200", "19200", {{62, 5}}},
        {"baud", "115200", "115200", {{62, 8}}},
        {"baud", "19201", "", {}},
        {"ain.2.range", "4-20mA", "4-20mA", {{2, 6}}},
        {"ain.2.range", "0.5v", "0.5V", {{2, 4}}},
        {"ain.2.range", "12V", "", {}},
        {"ain.2.unit", "%", "%", {{2, 16}}},
        {"ain.2.unit", "V, mA", "V,mA", {{2, 0}}},
        {"ain.2.unit", "A", "", {}},
        {"ain.count", "1", "1", {{16, 1}}},
        {"ain.count", "6", "6", {{16, 6}}},
        {"ain.count", "0", "", {}},
        {"ain.count", "7", "", {}},
        {"din.negation", "0x0000FF01", "0x0000FF01", {{33, 0x01}, {36, 0xFF}, {39, 0}, {42, 0}}},
        {"dout.initial",
         "4294967295",
         "0xFFFFFFFF",
         {{32, 0xFF}, {35, 0xFF}, {38, 0xFF}, {41, 0xFF}}},
        {"dout.negation", "0x100000000", "", {}},
        {"dout.negation", "12a", "", {}},
        {"cal.3.voltage", "-11", "-11", {{23, 0xF5}}},
        {"cal.3.current", "127", "127", {{29, 127}}},
        {"cal.3.current", "-128", "-128", {{29, 0x80}}},
        {"cal.3.current", "128", "", {}},
        {"cal.3.current", "1.5", "", {}},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.Key + "=" + c.Typed);
        const rqlink::ConfigSetting* setting = rqlink::FindSetting(c.Key);
        ASSERT_NE(setting, nullptr);
        rqlink::ConfigImage image{};
        // The fill differs from the bytes expected below, so a byte that was not written is
        // noticed.
        image.fill(0xAA);
        // Setting a unit keeps the range bits in the same byte and the other way round. Bits left
        // from 0xAA would mix into the result, and "%" would not give the plain 16.
        if (setting->Kind == rqlink::SettingKind::AinRange ||
            setting->Kind == rqlink::SettingKind::AinUnit)
            image[setting->Address] = 0;
        const rqlink::ConfigImage before = image;
        std::string error;
        const bool accepted = rqlink::SetSettingText(*setting, c.Typed, image, error);
        EXPECT_EQ(accepted, !c.Shown.empty());
        if (!accepted) {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(image, before) << "a refused value changes nothing";
            continue;
        }
        EXPECT_EQ(rqlink::SettingText(*setting, image), c.Shown);
        for (const auto& [address, byte] : c.Bytes) EXPECT_EQ(image[address], byte) << int(address);
    }
}

TEST(ConfigMemory, RangeAndUnitShareTheInputsByteAndClearItsUnusedBits) {
    rqlink::ConfigImage image{};
    // The range code 5 is in the low bits and the unit in bit 4. Choosing "%" gives 16 + 5 = 21,
    // then "1V", code 3, gives 16 + 3 = 19 with the unit kept.
    image[3] = 0xE5;  // bits 5-7 set, "0-20mA", "V, mA"
    std::string error;
    ASSERT_TRUE(rqlink::SetSettingText(*rqlink::FindSetting("ain.3.unit"), "%", image, error));
    EXPECT_EQ(image[3], 21);
    ASSERT_TRUE(rqlink::SetSettingText(*rqlink::FindSetting("ain.3.range"), "1V", image, error));
    EXPECT_EQ(image[3], 19);
    EXPECT_EQ(rqlink::SettingText(*rqlink::FindSetting("ain.3.range"), image), "1V");
    EXPECT_EQ(rqlink::SettingText(*rqlink::FindSetting("ain.3.unit"), image), "%");
}

TEST(ConfigMemory, BytesWithoutANameShowTheirCode) {
    rqlink::ConfigImage image{};
    // The named codes end at 8 for baud and at 6 for a range. SettingText still shows an unnamed
    // code, after a question mark, while SettingNumber reports failure.
    image[62] = 9;
    image[1] = 7;
    EXPECT_EQ(rqlink::SettingText(*rqlink::FindSetting("baud"), image), "?9");
    EXPECT_EQ(rqlink::SettingText(*rqlink::FindSetting("ain.1.range"), image), "?7");
    int64_t number = 0;
    EXPECT_FALSE(rqlink::SettingNumber(*rqlink::FindSetting("baud"), image, number));
}

TEST(ConfigMemory, SettingsCompareByTheirOwnBitsOnly) {
    rqlink::ConfigImage a{};
    rqlink::ConfigImage b{};
    a[4] = 0x06;  // "4-20mA", "V, mA"
    b[4] = 0x16;  // "4-20mA", "%"
    EXPECT_TRUE(rqlink::SettingEqual(*rqlink::FindSetting("ain.4.range"), a, b));
    EXPECT_FALSE(rqlink::SettingEqual(*rqlink::FindSetting("ain.4.unit"), a, b));
    // Address 42 holds the top byte of din.negation, so a comparison that stopped at the first
    // byte would miss this change. Its neighbour 43 belongs to dout.negation, which must stay
    // equal.
    b[42] = 1;
    EXPECT_FALSE(rqlink::SettingEqual(*rqlink::FindSetting("din.negation"), a, b));
    EXPECT_TRUE(rqlink::SettingEqual(*rqlink::FindSetting("dout.negation"), a, b));
}

}  // namespace
