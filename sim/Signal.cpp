/*
 * Computes moving inputs from elapsed time instead of stepping a running state: PhysicalInputs
 * keeps each signal with the clock reading at which it was set, and a read passes the difference
 * to SignalValue or DigitalPattern. Two reads at the same time therefore agree, noise included,
 * and how often an input is read has no influence. The parsers turn text into signals and write
 * their result only on success. The arithmetic divides by the period, which ParseSignalPeriod
 * keeps above 0 for text input.
 */
#include "sim/Signal.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

#include "sim/TextNumbers.h"

namespace sim {

namespace {

constexpr double kPi = 3.14159265358979323846;

const std::map<std::string, SignalShape> kShapeNames = {
    {"sine", SignalShape::Sine}, {"ramp", SignalShape::Ramp}, {"noise", SignalShape::Noise}};

// Whole periods gone by, kept within what a double counts exactly.
double Steps(double seconds, double period) {
    // 7.5 s with a period of 2 s gives 3 steps. A negative, infinite or NaN quotient counts as
    // step 0, so the callers' conversions to integers stay defined.
    const double steps = std::floor(seconds / period);
    return std::isfinite(steps) && steps > 0 ? std::fmod(steps, 9007199254740992.0) : 0.0;
}

// An even spread over [0, 1) from a step number (splitmix64).
double Scatter(uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    x ^= x >> 31;
    // The top 53 bits are as many as a double holds exactly; divided by 2^53, even the largest
    // stays below 1.
    return static_cast<double>(x >> 11) / 9007199254740992.0;
}

std::vector<std::string> Fields(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    // Empty pieces are kept: "sine::5" gives three fields, the middle one empty, and text without
    // a colon gives itself as the only field.
    for (size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1)
        fields.push_back(text.substr(start, colon - start));
    fields.push_back(text.substr(start));
    return fields;
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    // A locale with a decimal comma would print one; the parser wants a point.
    for (char* c = text; *c != '\0'; ++c)
        if (*c == ',') *c = '.';
    return text;
}

double SteadySeconds() {
    // The starting point of this clock is arbitrary, so only the difference of two readings means
    // anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

AnalogSignal ConstantSignal(double value) {
    AnalogSignal signal;
    signal.Offset = value;
    return signal;
}

double SignalValue(const AnalogSignal& s, double seconds, uint64_t seed) {
    // 25 s with a period of 20 s gives 0.25: there the sine is at its top, Offset + Amplitude, and
    // the ramp at Offset - Amplitude / 2.
    const double phase = std::fmod(seconds, s.Period) / s.Period;  // 0 to 1
    switch (s.Shape) {
        case SignalShape::Constant:
            break;
        case SignalShape::Sine:
            return s.Offset + s.Amplitude * std::sin(2 * kPi * phase);
        case SignalShape::Ramp:
            return s.Offset - s.Amplitude + 2 * s.Amplitude * phase;
        case SignalShape::Noise: {
            const auto step = static_cast<uint64_t>(Steps(seconds, s.Period));
            // Step and seed alone decide the value, so it holds for a whole period. The
            // multiplication spreads small seeds over 64 bits, so that inputs 1 and 2 do not draw
            // on neighbouring step numbers.
            const double spread = Scatter(step ^ (seed * 0xD1B54A32D192ED03ULL));
            // Stretches [0, 1) to [-1, 1): a spread of 0.75 with amplitude 5 and offset 0 gives
            // 2.5.
            return s.Offset + s.Amplitude * (2 * spread - 1);
        }
    }
    return s.Offset;
}

bool ParseSignalPeriod(const std::string& text, double& period) {
    double value = 0;
    if (!ParseDecimal(text, value) || !std::isfinite(value) || value <= 0) return false;
    period = value;
    return true;
}

bool ParseAnalogSignal(const std::string& text, AnalogSignal& signal) {
    const std::vector<std::string> fields = Fields(text);
    AnalogSignal parsed;
    if (fields.size() == 1) {
        if (!ParseDecimal(fields[0], parsed.Offset)) return false;
        signal = parsed;
        return true;
    }
    const auto shape = kShapeNames.find(fields[0]);
    // Amplitude and period are required, and a missing offset stays 0. "5:1:2" fails here, as its
    // first field names no shape.
    if (shape == kShapeNames.end() || fields.size() < 3 || fields.size() > 4) return false;
    parsed.Shape = shape->second;
    if (!ParseDecimal(fields[1], parsed.Amplitude) || !std::isfinite(parsed.Amplitude) ||
        !ParseSignalPeriod(fields[2], parsed.Period) ||
        (fields.size() == 4 &&
         (!ParseDecimal(fields[3], parsed.Offset) || !std::isfinite(parsed.Offset)))) {
        return false;
    }
    signal = parsed;
    return true;
}

std::string AnalogSignalText(const AnalogSignal& s) {
    for (const auto& [name, shape] : kShapeNames) {
        // Constant has no entry in the map, so it passes through the loop and is written as its
        // bare offset, the form the parser reads as a constant.
        if (shape == s.Shape)
            return name + ":" + Number(s.Amplitude) + ":" + Number(s.Period) + ":" +
                   Number(s.Offset);
    }
    return Number(s.Offset);
}

uint32_t DigitalPattern(DigitalMotion motion, double period, double seconds) {
    switch (motion) {
        case DigitalMotion::None:
            break;
        case DigitalMotion::Walk:
            // Wrapped at 32 to keep the shift count within 0 to 31: step 33 sets bit 1 again.
            return 1u << static_cast<unsigned>(std::fmod(Steps(seconds, period), 32.0));
        case DigitalMotion::Count:
            // Wrapped before the cast, so the value fits 32 bits and the count returns to 0 after
            // 2^32 steps.
            return static_cast<uint32_t>(std::fmod(Steps(seconds, period), 4294967296.0));
    }
    return 0;
}

bool ParseDigitalMotion(const std::string& text, DigitalMotion& motion) {
    if (text == "walk") {
        motion = DigitalMotion::Walk;
    } else if (text == "count") {
        motion = DigitalMotion::Count;
    } else {
        return false;
    }
    return true;
}

PhysicalInputs::PhysicalInputs(int analogInputs)
    : clock_(SteadySeconds), analog_(static_cast<size_t>(analogInputs)) {}

void PhysicalInputs::SetAnalog(int input, const AnalogSignal& signal) {
    if (input < 0 || static_cast<size_t>(input) >= analog_.size()) return;
    // The start time is taken anew on each call, so setting an identical signal again restarts its
    // wave.
    analog_[static_cast<size_t>(input)] = {signal, clock_()};
}

double PhysicalInputs::Analog(int input) const {
    if (input < 0 || static_cast<size_t>(input) >= analog_.size()) return 0.0;
    const Moving& a = analog_[static_cast<size_t>(input)];
    if (a.Signal.Shape == SignalShape::Constant) return a.Signal.Offset;
    return SignalValue(a.Signal, clock_() - a.Start, static_cast<uint64_t>(input));
}

AnalogSignal PhysicalInputs::AnalogSignalOf(int input) const {
    if (input < 0 || static_cast<size_t>(input) >= analog_.size()) return {};
    return analog_[static_cast<size_t>(input)].Signal;
}

void PhysicalInputs::SetDigitalMotion(DigitalMotion motion, double period) {
    motion_ = motion;
    motionPeriod_ = period;
    motionStart_ = clock_();
}

uint32_t PhysicalInputs::Digital() const {
    if (motion_ == DigitalMotion::None) return digitalWord_;
    // With the word 0x03 and the walk standing on DIN0, the inputs read 0x02.
    return digitalWord_ ^ DigitalPattern(motion_, motionPeriod_, clock_() - motionStart_);
}

}  // namespace sim
