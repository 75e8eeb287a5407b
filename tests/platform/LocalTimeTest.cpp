// Moments in ISO 8601: what the programs write is read back to the millisecond, shorter forms
// as people type them, and anything else refused.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <string>

#include "platform/LocalTime.h"

namespace {

// Milliseconds of a UTC date and time.
int64_t Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
            int millis = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<int64_t>(timegm(&tm)) * 1000 + millis;
}

class IsoTime : public testing::Test {
  protected:
    // Local time is Prague's, an hour or two east of UTC.
    void SetUp() override {
        const char* zone = getenv("TZ");
        if (zone != nullptr) saved_ = zone;
        hadZone_ = zone != nullptr;
        setenv("TZ", "Europe/Prague", 1);
        tzset();
    }
    void TearDown() override {
        if (hadZone_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::string saved_;
    bool hadZone_ = false;
};

TEST_F(IsoTime, WrittenAndTypedFormsAreRead) {
    const struct {
        const char* text;
        int64_t millis;
    } cases[] = {
        {"2027-01-02T09:19:34.514+01:00", Utc(2027, 1, 2, 8, 19, 34, 514)},
        {"2027-01-02T09:19:34.514-05:30", Utc(2027, 1, 2, 14, 49, 34, 514)},
        {"2027-01-02T09:19:34Z", Utc(2027, 1, 2, 9, 19, 34)},
        {"2027-01-02T09:19:34+0100", Utc(2027, 1, 2, 8, 19, 34)},
        {"2027-01-02T09:19+01:00", Utc(2027, 1, 2, 8, 19)},
        {"2028-02-29T00:00:00.5Z", Utc(2028, 2, 29, 0, 0, 0, 500)},
        // Without a zone: local time (winter +01:00, summer +02:00).
        {"2027-01-02", Utc(2027, 1, 1, 23)},
        {"2027-01-02T09:30", Utc(2027, 1, 2, 8, 30)},
        {"2027-07-02 09:30:15", Utc(2027, 7, 2, 7, 30, 15)},
    };
    for (const auto& c : cases) {
        int64_t millis = 0;
        ASSERT_TRUE(platform::ParseIsoTime(c.text, millis)) << c.text;
        EXPECT_EQ(millis, c.millis) << c.text;
    }
    // What IsoTimeText writes is read back to its millisecond.
    const auto now = std::chrono::system_clock::now();
    int64_t millis = 0;
    ASSERT_TRUE(platform::ParseIsoTime(platform::IsoTimeText(now), millis));
    EXPECT_EQ(
        millis,
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
}

TEST_F(IsoTime, AnythingElseIsRefused) {
    for (const char* text : {"", "2027", "2027-1-2", "2027-13-01", "2027-02-29", "2027-04-31",
                             "2027-01-02T", "2027-01-02T9:30", "2027-01-02T24:00",
                             "2027-01-02T09:60", "2027-01-02T09:30:", "2027-01-02T09:30:15.",
                             "2027-01-02T09:30+1", "2027-01-02T09:30+01:60", "2027-01-02T09:30Zx",
                             "2027-01-02 junk", "yesterday", "02.01.2027"}) {
        int64_t millis = 0;
        EXPECT_FALSE(platform::ParseIsoTime(text, millis)) << text;
    }
}

}  // namespace
