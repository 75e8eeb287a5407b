// The table of the libraries' result codes and their texts.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "drivers/ResultCodes.h"
#include "platform/Cp1250.h"

using namespace drivers;

namespace {

const uint32_t kCodes[] = {
    rcOk,
    rcTimeout,
    rcCrcError,
    rcForeignAddress,
    rcRefused,
    rcMalformedReply,
    rcInvalidHandle,
    rcInvalidArgument,
    rcTooManyLinks,
    rcNotAvailable,
    rcPortMissing,
    rcPortPermission,
    rcPortBusy,
    rcPortOpenFailed,
    rcPortSetupFailed,
    rcUnsupportedSpeed,
    rcDeviceNotConfigured,
    rcIoError,
    rcPortMapBadLine,
    rcPortMapUnreadable,
    rcInvalidIpAddress,
    rcInvalidUdpPort,
    rcSocketError,
    rcNetworkError,
};
const std::string kUnknown = "neznámý chybový kód";

}  // namespace

TEST(ResultCodes, EveryCodeHasATextOfItsOwnInTheWindows1250Repertoire) {
    std::set<std::string> seen;
    for (uint32_t code : kCodes) {
        const std::string text = ResultText(code);
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_NE(kUnknown, text) << code;
        EXPECT_TRUE(seen.insert(text).second) << "text of " << code << " used twice: " << text;
        // The libraries hand the texts out as Windows-1250 bytes.
        const std::string bytes = platform::Utf8ToCp1250(text);
        EXPECT_EQ(std::string::npos, bytes.find('?')) << text;
        EXPECT_EQ(text, platform::Cp1250ToUtf8(bytes));
    }
}

TEST(ResultCodes, KnownTextsSayWhatHappened) {
    EXPECT_STREQ("bez chyby", ResultText(rcOk));
    EXPECT_NE(std::string::npos, std::string(ResultText(rcPortPermission)).find("dialout"));
    EXPECT_NE(std::string::npos, std::string(ResultText(rcCrcError)).find("CRC"));
    EXPECT_NE(std::string::npos, std::string(ResultText(rcDeviceNotConfigured)).find("ports.map"));
}

TEST(ResultCodes, CodesWithoutATextGetTheUnknownText) {
    for (uint32_t code : {9u, 11u, 19u, 34u, 99u, 100u, 255u, 256u, 0xFFFFFFFFu}) {
        EXPECT_EQ(kUnknown, ResultText(code)) << code;
    }
}

TEST(ResultCodes, ADetailTakesThePlaceOfItsCodesTextUntilCleared) {
    ClearResultDetail();
    EXPECT_EQ(CurrentResultText(rcPortMissing), ResultText(rcPortMissing));
    SetResultDetail(rcPortMissing, "port nebyl nalezen (zařízení /dev/ttyUSB7 neexistuje)");
    EXPECT_EQ(CurrentResultText(rcPortMissing),
              "port nebyl nalezen (zařízení /dev/ttyUSB7 neexistuje)");
    EXPECT_EQ(CurrentResultText(rcPortBusy), ResultText(rcPortBusy));  // other codes keep theirs
    SetResultDetail(rcPortBusy, "port /dev/ttyS1 používá jiný program");
    EXPECT_EQ(CurrentResultText(rcPortMissing), ResultText(rcPortMissing));  // one detail only
    ClearResultDetail();
    EXPECT_EQ(CurrentResultText(rcPortBusy), ResultText(rcPortBusy));
}
