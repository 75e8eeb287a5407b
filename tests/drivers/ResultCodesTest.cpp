// The table of the libraries' result codes and their texts.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "drivers/ResultCodes.h"
#include "platform/Cp1250.h"
#include "tests/drivers/ResultPrinting.h"

using namespace drivers;

namespace {

// Kept by hand: the loop below checks just the codes listed here, so a new Result goes unchecked
// until it is added.
const Result kCodes[] = {
    Result::Ok,
    Result::Timeout,
    Result::CrcError,
    Result::ForeignAddress,
    Result::Refused,
    Result::MalformedReply,
    Result::InvalidHandle,
    Result::InvalidArgument,
    Result::TooManyLinks,
    Result::NotAvailable,
    Result::PortMissing,
    Result::PortPermission,
    Result::PortBusy,
    Result::PortOpenFailed,
    Result::PortSetupFailed,
    Result::UnsupportedSpeed,
    Result::DeviceNotConfigured,
    Result::IoError,
    Result::PortMapBadLine,
    Result::PortMapUnreadable,
    Result::InvalidIpAddress,
    Result::InvalidUdpPort,
    Result::SocketError,
    Result::NetworkError,
    Result::Unreachable,
};
// Must match the fallback of ResultText byte for byte, since it is compared both as the text a
// listed code may not have and as the one an unlisted number must get.
const std::string kUnknown = "neznámý chybový kód";

}  // namespace

TEST(ResultCodes, EveryCodeHasATextOfItsOwnInTheWindows1250Repertoire) {
    std::set<std::string> seen;
    for (Result code : kCodes) {
        const std::string text = ResultText(code);
        EXPECT_FALSE(text.empty()) << Word(code);
        EXPECT_NE(kUnknown, text) << Word(code);
        // insert gives false in second when the set already holds the text, so two codes sharing
        // one wording fail at the later of them.
        EXPECT_TRUE(seen.insert(text).second)
            << "text of " << Word(code) << " used twice: " << text;
        // The libraries hand the texts out as Windows-1250 bytes.
        const std::string bytes = platform::Utf8ToCp1250(text);
        // A '?' counts as the mark of a character that did not convert, so no text may contain a
        // question mark of its own.
        EXPECT_EQ(std::string::npos, bytes.find('?')) << text;
        // The way back catches a character replaced by something other than '?'.
        EXPECT_EQ(text, platform::Cp1250ToUtf8(bytes));
    }
}

TEST(ResultCodes, KnownTextsSayWhatHappened) {
    EXPECT_STREQ("bez chyby", ResultText(Result::Ok));
    // Just a key word is looked for, so the rest of the wording can change freely.
    EXPECT_NE(std::string::npos, std::string(ResultText(Result::PortPermission)).find("dialout"));
    EXPECT_NE(std::string::npos, std::string(ResultText(Result::CrcError)).find("CRC"));
    EXPECT_NE(std::string::npos,
              std::string(ResultText(Result::DeviceNotConfigured)).find("ports.map"));
}

TEST(ResultCodes, CodesWithoutATextGetTheUnknownText) {
    // The last two exceed a byte: cut to 8 bits, 256 would turn into 0 and 0xFFFFFFFF into 255.
    for (uint32_t code : {9u, 11u, 19u, 35u, 99u, 100u, 255u, 256u, 0xFFFFFFFFu}) {
        EXPECT_EQ(kUnknown, ResultText(static_cast<Result>(code))) << code;
        EXPECT_EQ(kUnknown, ResultText(code)) << code;  // as a word from a caller
    }
}

TEST(ResultCodes, ADetailTakesThePlaceOfItsCodesTextUntilCleared) {
    // The detail outlives the call that sets it, so the test starts by dropping one left from
    // earlier.
    ClearResultDetail();
    EXPECT_EQ(CurrentResultText(Result::PortMissing), ResultText(Result::PortMissing));
    SetResultDetail(Result::PortMissing, "port nebyl nalezen (zařízení /dev/ttyUSB7 neexistuje)");
    EXPECT_EQ(CurrentResultText(Result::PortMissing),
              "port nebyl nalezen (zařízení /dev/ttyUSB7 neexistuje)");
    EXPECT_EQ(CurrentResultText(Result::PortBusy),
              ResultText(Result::PortBusy));  // other codes keep theirs
    SetResultDetail(Result::PortBusy, "port /dev/ttyS1 používá jiný program");
    EXPECT_EQ(CurrentResultText(Result::PortMissing),
              ResultText(Result::PortMissing));  // one detail only
    // Takes no code: whichever detail is held goes, and none is left for later tests.
    ClearResultDetail();
    EXPECT_EQ(CurrentResultText(Result::PortBusy), ResultText(Result::PortBusy));
}
