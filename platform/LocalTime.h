#pragma once
// A moment as readings and backups are stamped with it: local time to the millisecond with
// the zone, "2027-01-02T09:19:34.514+01:00".
#include <chrono>
#include <string>

namespace platform {

std::string IsoTimeText(std::chrono::system_clock::time_point moment);
inline std::string IsoTimeNow() {
    return IsoTimeText(std::chrono::system_clock::now());
}
// The same to the second, as people read it on paper: "2027-01-02 09:19:34".
std::string ReadableTimeNow();

}  // namespace platform
