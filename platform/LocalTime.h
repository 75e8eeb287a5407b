#pragma once
// A moment as readings and backups are stamped with it: local time to the millisecond with
// the zone, "2027-01-02T09:19:34.514+01:00".
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

std::string IsoTimeText(std::chrono::system_clock::time_point moment);
inline std::string IsoTimeNow() {
    return IsoTimeText(std::chrono::system_clock::now());
}
// The same to the second, as people read it on paper: "2027-01-02 09:19:34".
std::string ReadableTimeNow();

// A moment written in ISO 8601 as IsoTimeText writes it, or shorter: a date "2027-01-02",
// then optionally a time ("T09:19" or " 09:19", with seconds and a fraction of them) and the
// zone ("Z", "+01:00" or "+0100"); without a zone it is local time. Into milliseconds since
// 1970-01-01 UTC; false for any other text or a date that does not exist.
bool ParseIsoTime(std::string_view text, int64_t& millisSinceEpoch);

}  // namespace platform
