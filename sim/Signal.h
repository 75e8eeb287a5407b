#pragma once
// Inputs that move on their own: an analog input following a sine, a ramp or noise, and
// digital inputs with a walking bit or a counter over their fixed word. Time is measured
// from the moment a signal is set, so a new sine starts at its offset and a new walk at DIN0.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sim {

enum class SignalShape { Constant, Sine, Ramp, Noise };

// Sine, ramp and noise swing between Offset - Amplitude and Offset + Amplitude: the sine
// once a Period, the ramp climbing from the bottom to the top over a Period and dropping
// back, the noise taking a new random value every Period. A constant is just Offset.
struct AnalogSignal {
    SignalShape Shape = SignalShape::Constant;
    double Amplitude = 0;
    double Period = 1;  // seconds, above 0
    double Offset = 0;
    bool operator==(const AnalogSignal& o) const {
        return Shape == o.Shape && Amplitude == o.Amplitude && Period == o.Period &&
               Offset == o.Offset;
    }
};

AnalogSignal ConstantSignal(double value);

// The value `seconds` after the signal was set. `seed` tells apart the noise of inputs
// that share the same signal.
double SignalValue(const AnalogSignal& signal, double seconds, uint64_t seed = 0);

// "9.4" (a constant) or "SHAPE:AMPLITUDE:PERIOD[:OFFSET]" with SHAPE sine, ramp or noise;
// numbers with a decimal point whatever the locale. False when the text is none of these
// or the period is not above 0.
bool ParseAnalogSignal(const std::string& text, AnalogSignal& signal);

// The text ParseAnalogSignal reads back into the same signal.
std::string AnalogSignalText(const AnalogSignal& signal);

// What the digital inputs do over their fixed word: nothing, a single bit walking from DIN0
// up to DIN31 and round again, or a binary counter; one step every Period seconds. The
// pattern is XORed onto the fixed word.
enum class DigitalMotion { None, Walk, Count };

uint32_t DigitalPattern(DigitalMotion motion, double period, double seconds);

// "walk" and "count" (case as written); false for anything else.
bool ParseDigitalMotion(const std::string& text, DigitalMotion& motion);

// A step period in seconds: a decimal number above 0.
bool ParseSignalPeriod(const std::string& text, double& period);

// The physical values at the module's terminals, each following its signal.
class PhysicalInputs {
  public:
    // Seconds on a clock that never goes back.
    using Clock = std::function<double()>;

    // `analogInputs` inputs at 0 V, digital inputs clear and still; the steady clock.
    explicit PhysicalInputs(int analogInputs);

    // Tests set their own clock before they set signals.
    void SetClock(Clock clock) { clock_ = std::move(clock); }

    // Out-of-range inputs are ignored (set) or read 0 (get).
    void SetAnalog(int input, const AnalogSignal& signal);
    double Analog(int input) const;
    AnalogSignal AnalogSignalOf(int input) const;

    // The fixed word keeps a running walk or count going; a new motion starts at its
    // first step.
    void SetDigitalWord(uint32_t word) { digitalWord_ = word; }
    uint32_t DigitalWord() const { return digitalWord_; }
    void SetDigitalMotion(DigitalMotion motion, double period);
    DigitalMotion Motion() const { return motion_; }
    double MotionPeriod() const { return motionPeriod_; }
    uint32_t Digital() const;  // bit n = DIN n at the terminal, now

  private:
    struct Moving {
        AnalogSignal Signal;
        double Start = 0;
    };
    Clock clock_;
    std::vector<Moving> analog_;
    uint32_t digitalWord_ = 0;
    DigitalMotion motion_ = DigitalMotion::None;
    double motionPeriod_ = 1;
    double motionStart_ = 0;
};

}  // namespace sim
