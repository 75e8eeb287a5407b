#pragma once
// The trend's limits and watches: for each analog input a lower and an upper limit (either
// may be absent; a value on a limit is inside), for each digital input the change watched
// (none, 0→1, 1→0 or either), and the judge that raises an alarm when a sample's value leaves
// its band (from inside, or at the first sample that is judged) or a watched bit changes.
// A value that stays outside raises no second alarm until it has come back; one that jumps
// from above the band to below it raises one for the other limit. Standard C++ only.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "studio/SampleStore.h"

namespace studio {

enum class DinWatch : uint8_t { None, Rise, Fall, Any };

struct AinLimits {
    std::optional<double> Low;
    std::optional<double> High;
    bool Any() const { return Low.has_value() || High.has_value(); }
    bool operator==(const AinLimits& other) const { return Low == other.Low && High == other.High; }
};

struct TrendLimits {
    std::array<AinLimits, kTrendInputs> Ain{};
    std::array<DinWatch, kTrendLanes> Din{};
    // Whether any digital input is watched: the digital word must then be read.
    bool WatchesDin() const;
    bool operator==(const TrendLimits& other) const { return Ain == other.Ain && Din == other.Din; }
};

// What raised an alarm.
enum class AlarmCause : uint8_t { BelowLow, AboveHigh, Rise, Fall };

struct AlarmEvent {
    std::chrono::system_clock::time_point Moment;  // the reading's
    double Time = 0;                               // seconds of the trend
    bool Digital = false;
    int Input = 0;     // AINn or DINn
    double Value = 0;  // the value as the module gave it; a bit: 0 or 1
    int Decimals = 0;
    AlarmCause Cause = AlarmCause::AboveHigh;
    double Bound = 0;  // the limit crossed (analog only)
    std::string Unit;  // the input's unit (analog only)
};

// The line of an alarm in the files, without its line end and never translated:
// "2027-01-03T15:12:27.125+01:00,AIN2,12.600,mA,upper,12" or
// "2027-01-03T15:12:27.125+01:00,DIN5,1,,rise,".
std::string AlarmFileLine(const AlarmEvent& event);
// A limit in a file: the shortest text that reads back as the same number, with a point.
std::string BoundText(double bound);
// The digital watch as the settings keep it: 32 characters, '-' none, 'r' 0→1, 'f' 1→0,
// 'a' either; and back (false for any other text).
std::string WatchesText(const std::array<DinWatch, kTrendLanes>& watches);
bool ParseWatches(const std::string& text, std::array<DinWatch, kTrendLanes>& watches);

class AlarmJudge {
  public:
    // New limits: the inputs whose limits changed are judged afresh from the next sample on
    // (one outside its new band raises an alarm); the others keep their state.
    void SetLimits(const TrendLimits& limits);
    const TrendLimits& Limits() const { return limits_; }
    void SetUnits(const std::array<std::string, kTrendInputs>& units) { units_ = units; }
    // The alarms `sample` raises, analog inputs first, in the order of the inputs.
    std::vector<AlarmEvent> Judge(const Sample& sample,
                                  std::chrono::system_clock::time_point moment);
    // The analog inputs whose last judged value lies outside their band (bit n: AINn).
    unsigned Outside() const;
    // Forgets what was judged (a new trend): the next sample is judged as the first.
    void Reset();

  private:
    enum class Zone : uint8_t { Unknown, Inside, Below, Above };
    TrendLimits limits_;
    std::array<std::string, kTrendInputs> units_{};
    std::array<Zone, kTrendInputs> zones_{};
    bool haveWord_ = false;
    uint32_t word_ = 0;
};

}  // namespace studio
