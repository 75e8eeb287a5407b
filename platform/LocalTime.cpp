#include "platform/LocalTime.h"

#include <cctype>
#include <ctime>
#include <iomanip>
#include <sstream>

namespace platform {

std::string IsoTimeText(std::chrono::system_clock::time_point moment) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char date[32];
    char zone[8];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    std::strftime(zone, sizeof zone, "%z", &local);  // +0100
    std::ostringstream text;
    text << date << "." << std::setw(3) << std::setfill('0') << millis << std::string(zone, 3)
         << ":" << std::string(zone + 3);
    return text.str();
}

std::string ReadableTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

namespace {

// `count` digits at `at`, moved past them.
bool Digits(std::string_view text, std::size_t& at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + (c - '0');
    }
    at += count;
    return true;
}

bool Take(std::string_view text, std::size_t& at, char c) {
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
}

// Days from 1970-01-01 to the date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

bool ParseIsoTime(std::string_view text, int64_t& millisSinceEpoch) {
    std::size_t at = 0;
    int year = 0;
    int month = 0;
    int day = 0;
    if (!Digits(text, at, 4, year) || !Take(text, at, '-') || !Digits(text, at, 2, month) ||
        !Take(text, at, '-') || !Digits(text, at, 2, day))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millis = 0;
    if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
        ++at;
        if (!Digits(text, at, 2, hour) || !Take(text, at, ':') || !Digits(text, at, 2, minute))
            return false;
        if (Take(text, at, ':')) {
            if (!Digits(text, at, 2, second)) return false;
            if (Take(text, at, '.') || Take(text, at, ',')) {
                // Milliseconds from the first three digits of the fraction.
                int scale = 100;
                std::size_t digits = 0;
                while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
                    millis += (text[at] - '0') * scale;
                    scale /= 10;
                    ++at;
                    ++digits;
                }
                if (digits == 0) return false;
            }
        }
        if (hour > 23 || minute > 59 || second > 60) return false;
    }
    const int64_t local =
        ((DaysFromCivil(year, month, day) * 24 + hour) * 60 + minute) * 60 + second;
    if (at == text.size()) {
        // No zone: the local time, as the user reads the clock.
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_sec = second;
        tm.tm_isdst = -1;
        const std::time_t seconds = std::mktime(&tm);
        if (seconds == static_cast<std::time_t>(-1)) return false;
        millisSinceEpoch = static_cast<int64_t>(seconds) * 1000 + millis;
        return true;
    }
    int64_t offset = 0;
    if (Take(text, at, 'Z')) {
        offset = 0;
    } else {
        const char sign = text[at];
        if (sign != '+' && sign != '-') return false;
        ++at;
        int hours = 0;
        int minutes = 0;
        if (!Digits(text, at, 2, hours)) return false;
        Take(text, at, ':');
        if (!Digits(text, at, 2, minutes) || hours > 23 || minutes > 59) return false;
        offset = (hours * 60 + minutes) * 60 * (sign == '-' ? -1 : 1);
    }
    if (at != text.size()) return false;
    millisSinceEpoch = (local - offset) * 1000 + millis;
    return true;
}

}  // namespace platform
