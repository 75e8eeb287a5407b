/*
 * Judges samples against analog bands and digital watches, and turns bounds, watches and alarms
 * into text. AlarmJudge keeps a zone for each analog input and the last digital word read, and
 * Judge raises an event only on a change against them, so samples must come in time order. Reset
 * forgets both, while SetLimits forgets only the zones whose limits changed. The text functions
 * hold no state; WatchesText and ParseWatches mirror each other through one letter table.
 */
#include "studio/TrendLimits.h"

#include <charconv>

#include "platform/LocalTime.h"
#include "studio/TrendMarkers.h"

namespace studio {

namespace {

// Indexed by the DinWatch value in both directions, so reordering the letters or the enumerators
// changes what saved texts mean.
const char kWatchLetters[] = {'-', 'r', 'f', 'a'};

const char* CauseText(AlarmCause cause) {
    switch (cause) {
        case AlarmCause::BelowLow:
            return "lower";
        case AlarmCause::AboveHigh:
            return "upper";
        case AlarmCause::Rise:
            return "rise";
        case AlarmCause::Fall:
            return "fall";
    }
    return "";
}

std::string FixedText(double value, int decimals) {
    // to_chars writes a point in any locale, which keeps a decimal comma out of the CSV, and adds
    // no ending zero, so the length comes from `end`.
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed,
                                   std::max(0, decimals));
    return std::string(text, end.ptr);
}

}  // namespace

bool TrendLimits::WatchesDin() const {
    for (const DinWatch watch : Din)
        if (watch != DinWatch::None) return true;
    return false;
}

std::string BoundText(double bound) {
    char text[64];
    // Without a precision to_chars gives the shortest text that reads back as the same double: 0.1
    // stays "0.1".
    const auto end = std::to_chars(text, text + sizeof text, bound);
    return std::string(text, end.ptr);
}

std::string AlarmFileLine(const AlarmEvent& event) {
    std::string line = platform::IsoTimeText(event.Moment);
    line += event.Digital ? ",DIN" : ",AIN";
    line += std::to_string(event.Input) + ",";
    if (event.Digital) {
        line += event.Value != 0 ? "1" : "0";
        // Unit and bound stay empty for a digital input, so both kinds have six columns: time,
        // input, value, unit, cause, bound.
        line += ",,";
        line += CauseText(event.Cause);
        line += ",";
        return line;
    }
    line += FixedText(event.Value, event.Decimals) + "," + event.Unit + "," +
            CauseText(event.Cause) + "," + BoundText(event.Bound);
    return line;
}

std::string WatchesText(const std::array<DinWatch, kTrendLanes>& watches) {
    std::string text;
    for (const DinWatch watch : watches) text += kWatchLetters[static_cast<int>(watch)];
    return text;
}

bool ParseWatches(const std::string& text, std::array<DinWatch, kTrendLanes>& watches) {
    if (text.size() != kTrendLanes) return false;
    // Read into a copy first, so a bad letter in any lane leaves the caller's watches untouched.
    std::array<DinWatch, kTrendLanes> read{};
    for (int lane = 0; lane < kTrendLanes; ++lane) {
        int kind = 0;
        while (kind < 4 && kWatchLetters[kind] != text[static_cast<std::size_t>(lane)]) ++kind;
        if (kind == 4) return false;
        read[lane] = static_cast<DinWatch>(kind);
    }
    watches = read;
    return true;
}

void AlarmJudge::SetLimits(const TrendLimits& limits) {
    // An input with new limits is judged afresh, so a value still outside raises an alarm again;
    // the others keep their zone and do not repeat theirs.
    for (int input = 0; input < kTrendInputs; ++input)
        if (!(limits.Ain[input] == limits_.Ain[input])) zones_[input] = Zone::Unknown;
    limits_ = limits;
}

void AlarmJudge::Reset() {
    zones_.fill(Zone::Unknown);
    haveWord_ = false;
    word_ = 0;
}

unsigned AlarmJudge::Outside() const {
    unsigned outside = 0;
    for (int input = 0; input < kTrendInputs; ++input)
        if (zones_[input] == Zone::Below || zones_[input] == Zone::Above) outside |= 1u << input;
    return outside;
}

std::vector<AlarmEvent> AlarmJudge::Judge(const Sample& sample,
                                          std::chrono::system_clock::time_point moment) {
    std::vector<AlarmEvent> events;
    for (int input = 0; input < kTrendInputs; ++input) {
        const AinLimits& limits = limits_.Ain[input];
        const double value = ModuleValue(sample.Ain[input], sample.Decimals[input]);
        // A value equal to a limit is inside. With a high limit of 10, the values 9, 11, 12, 9, 11
        // raise alarms at the two 11s only.
        Zone zone = Zone::Inside;
        if (limits.Low && value < *limits.Low) zone = Zone::Below;
        if (limits.High && value > *limits.High) zone = Zone::Above;
        const Zone before = zones_[input];
        // Stored before the skip below, so a return inside is remembered and the next crossing
        // raises an alarm again.
        zones_[input] = zone;
        if (zone == Zone::Inside || zone == before) continue;
        AlarmEvent event;
        event.Moment = moment;
        event.Time = sample.Time;
        event.Input = input;
        event.Value = value;
        event.Decimals = sample.Decimals[input];
        event.Cause = zone == Zone::Below ? AlarmCause::BelowLow : AlarmCause::AboveHigh;
        event.Bound = zone == Zone::Below ? *limits.Low : *limits.High;
        event.Unit = units_[input];
        events.push_back(event);
    }
    // `word_` is left alone here, so the next word read is compared with the last one really read.
    if (!sample.DinRead) return events;
    // The first word read is where the watch starts: a change needs a word before it.
    const uint32_t changed = haveWord_ ? (sample.Din ^ word_) : 0;
    for (int lane = 0; lane < kTrendLanes; ++lane) {
        const DinWatch watch = limits_.Din[lane];
        // From 0101 to 0110 the changed bits are 0011: lane 0 fell and lane 1 rose. The next test
        // then drops changes in the direction not watched.
        if (watch == DinWatch::None || ((changed >> lane) & 1) == 0) continue;
        const bool now = ((sample.Din >> lane) & 1) != 0;
        if ((watch == DinWatch::Rise && !now) || (watch == DinWatch::Fall && now)) continue;
        AlarmEvent event;
        event.Moment = moment;
        event.Time = sample.Time;
        event.Digital = true;
        event.Input = lane;
        event.Value = now ? 1 : 0;
        event.Cause = now ? AlarmCause::Rise : AlarmCause::Fall;
        events.push_back(event);
    }
    haveWord_ = true;
    // Kept whether or not a lane is watched, so a watch set later starts from the current word.
    word_ = sample.Din;
    return events;
}

}  // namespace studio
