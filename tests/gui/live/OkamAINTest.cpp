// The live analog inputs: units, the measuring pass, formatting, failures and the timer.
#include <QApplication>
#include <QEvent>
#include <chrono>
#include <functional>

#include "drivers/ResultCodes.h"
#include "live/OkamAIN.h"
#include "tests/gui/live/LiveFixture.h"

namespace live_test {
namespace {

constexpr int kFirstValueLabel = 18;

// One input: its configuration byte, the physical value at its terminals and how the window
// shows it under a comma and a point locale.
struct InputCase {
    uint8_t config;
    double physical;
    const char* comma;
    const char* point;
};
using InputTable = std::array<InputCase, TForm3::kInputs>;

// Bytes 5, 6 and 7 (low three bits 5 or more) are current inputs, 8 (bit 3 only) and 0 are
// voltage inputs, bit 4 (21 = 0x15) asks for percent. Range codes 7 and 8 measure nothing,
// so the module reports 0 with no decimals.
const InputTable kUnits = {{
    {5, 0.0125, "12,500 mA", "12.500 mA"},
    {6, 0.004, "4,000 mA", "4.000 mA"},
    {7, 0.010, "0,000 mA", "0.000 mA"},
    {8, 1.0, "0 V", "0 V"},
    {21, 0.005, "25,0 %", "25.0 %"},
    {0, -2.5, "-2,50 V", "-2.50 V"},
}};
const InputTable kRanges = {{
    {0x16, 0.0, "-25,0 %", "-25.0 %"},  // 4-20mA in percent, broken loop
    {3, 0.1234, "0,123 V", "0.123 V"},
    {4, -0.5, "-0,500 V", "-0.500 V"},
    {1, 4.999, "5,00 V", "5.00 V"},
    {0x15, 0.020, "100,0 %", "100.0 %"},
    {5, 0.019999, "20,000 mA", "20.000 mA"},
}};

class OkamAINTest : public LinkedModuleTest {
  protected:
    void SetUp() override {
        LinkedModuleTest::SetUp();
        Configure(kUnits);
        form = ShowOn<TForm3>(&data);
        module.ClearLog();
    }

    void Configure(const InputTable& table) {
        for (int i = 0; i < TForm3::kInputs; ++i) {
            module.Model().SetConfigByte(static_cast<uint8_t>(i), table[i].config);
            module.Model().SetAnalogInput(i, table[i].physical);
        }
    }
    std::vector<std::string> Values() const {
        std::vector<std::string> values;
        for (int i = 0; i < TForm3::kInputs; ++i) {
            values.push_back(LabelText(form.get(), kFirstValueLabel + i));
        }
        return values;
    }
    static std::vector<std::string> Expected(const InputTable& table, bool comma) {
        std::vector<std::string> values;
        for (const InputCase& c : table) values.push_back(comma ? c.comma : c.point);
        return values;
    }
    // Runs `probe` each time the pass lets window messages run.
    void ProbeEachMessageRun(std::function<void()> probe) {
        probe_ = std::move(probe);
        ArmProbe();
    }

    std::unique_ptr<TForm3> form;
    const std::vector<std::string> kEmpty = std::vector<std::string>(TForm3::kInputs);

  private:
    void ArmProbe() {
        QTimer::singleShot(0, form.get(), [this] {
            probe_();
            ArmProbe();
        });
    }
    std::function<void()> probe_;
};

std::vector<sim::Request> UnitPass() {
    std::vector<sim::Request> records;
    for (uint8_t i = 0; i < TForm3::kInputs; ++i) {
        records.push_back(Record(ReadConfig, 0, {0, i, i, 0, 0}));
    }
    return records;
}
template <typename... T>
std::vector<sim::Request> Joined(std::vector<sim::Request> first, const T&... rest) {
    (first.insert(first.end(), rest.begin(), rest.end()), ...);
    return first;
}

TEST_F(OkamAINTest, FirstTickLearnsUnitsThenCarriesTheFiveBytesFromRequestToRequest) {
    form->Timer1Timer();
    // Each request gets again what the previous one of the tick returned: B0 is the module's
    // reply counter, B1-B4 the reply (address, address, byte, 0 for a configuration byte;
    // the measured value for an input).
    const std::vector<sim::Request> measuring = {
        Record(ReadChannel, 0, {6, 5, 5, 0, 0}),  Record(ReadChannel, 1, {7, 125, 0, 0, 4}),
        Record(ReadChannel, 2, {8, 40, 0, 0, 4}), Record(ReadChannel, 3, {9, 0, 0, 0, 0}),
        Record(ReadChannel, 4, {10, 0, 0, 0, 0}), Record(ReadChannel, 5, {11, 250, 0, 0, 1}),
    };
    EXPECT_EQ(module.Requests(), Joined(UnitPass(), measuring));
    EXPECT_TRUE(form->UnitsKnown);
    EXPECT_EQ(Status(form.get()), ResultStatus(drivers::rcOk));

    // Later ticks start from zero bytes and read no units.
    module.ClearLog();
    form->Timer1Timer();
    const std::vector<sim::Request> next = {
        Record(ReadChannel, 0, {0, 0, 0, 0, 0}),   Record(ReadChannel, 1, {13, 125, 0, 0, 4}),
        Record(ReadChannel, 2, {14, 40, 0, 0, 4}), Record(ReadChannel, 3, {15, 0, 0, 0, 0}),
        Record(ReadChannel, 4, {16, 0, 0, 0, 0}),  Record(ReadChannel, 5, {17, 250, 0, 0, 1}),
    };
    EXPECT_EQ(module.Requests(), next);
}

TEST_F(OkamAINTest, RequestsGoToTheAddressCopiedWhenShown) {
    data.ModuleAddress = 9;  // changed after the window was shown
    form->Timer1Timer();
    ASSERT_FALSE(module.Requests().empty());
    for (const sim::Request& r : module.Requests()) EXPECT_EQ(r.Address, kModuleAddress);
    EXPECT_EQ(form->ModuleAddressCopy, kModuleAddress);
}

// Units, scaling, decimals and sign under a comma and a point locale.
class OkamAINFormatTest : public OkamAINTest,
                          public ::testing::WithParamInterface<std::tuple<const char*, int>> {};

TEST_P(OkamAINFormatTest, ShowsEachValueWithItsUnitAndTheLocalesSeparator) {
    const auto [locale, tableIndex] = GetParam();
    NumericLocale numeric(locale);
    if (!numeric.Ok()) GTEST_SKIP() << "locale " << locale << " is not installed";
    const bool comma = std::string(locale) != "C";
    ASSERT_EQ(std::localeconv()->decimal_point[0], comma ? ',' : '.');
    const InputTable& table = tableIndex == 0 ? kUnits : kRanges;
    Configure(table);

    form->Timer1Timer();
    EXPECT_EQ(Values(), Expected(table, comma));
    EXPECT_EQ(Status(form.get()), ResultStatus(drivers::rcOk));
}

INSTANTIATE_TEST_SUITE_P(Locales, OkamAINFormatTest,
                         ::testing::Combine(::testing::Values(kCommaLocale, "C"),
                                            ::testing::Values(0, 1)));

TEST_F(OkamAINTest, UnitsAreLearntOncePerOpeningEvenAfterAFailedPass) {
    form->Timer1Timer();
    ASSERT_EQ(Values(), Expected(kUnits, false));
    // The module's configuration changes, a measuring pass fails: the units stay.
    module.Model().SetConfigByte(0, 0);
    module.Model().SetConfigByte(5, 5);
    module.ClearLog();
    module.FailRequestAt(1, drivers::rcTimeout);
    form->Timer1Timer();
    ASSERT_EQ(Status(form.get()), ResultStatus(drivers::rcTimeout));
    form->Timer1Timer();

    ASSERT_EQ(module.Requests().size(), 7u);
    for (const sim::Request& r : module.Requests()) EXPECT_EQ(r.Command, ReadChannel);
    // Input 0 now measures 0.01 V, input 5 now 0 A with four decimals.
    EXPECT_EQ(LabelText(form.get(), 18), "10.000 mA");
    EXPECT_EQ(LabelText(form.get(), 23), "0.0000 V");
}

TEST_F(OkamAINTest, AFailedInputDropsTheWholePass) {
    form->Timer1Timer();
    const std::vector<std::string> before = Values();
    ASSERT_EQ(before, Expected(kUnits, false));

    Configure(kRanges);
    module.ClearLog();
    module.FailRequestAt(4, drivers::rcCrcError);  // input 3
    form->Timer1Timer();
    EXPECT_EQ(module.Requests().size(), 4u);
    EXPECT_EQ(module.Requests().back().Command, ReadChannel);
    EXPECT_EQ(module.Requests().back().Channel, 3);
    EXPECT_EQ(Values(), before);
    EXPECT_EQ(Status(form.get()), ResultStatus(drivers::rcCrcError));
    EXPECT_TRUE(Timer1(form.get())->isActive());

    // The next tick is the retry; it replaces values and text.
    form->Timer1Timer();
    EXPECT_NE(Values(), before);
    EXPECT_EQ(Status(form.get()), ResultStatus(drivers::rcOk));
}

TEST_F(OkamAINTest, AFailedUnitPassStartsAgainFromInputZero) {
    module.FailRequestAt(3, drivers::rcTimeout);  // input 2
    form->Timer1Timer();
    const std::vector<sim::Request> unitPass = UnitPass();
    EXPECT_EQ(module.Requests(), std::vector<sim::Request>(unitPass.begin(), unitPass.begin() + 3));
    EXPECT_FALSE(form->UnitsKnown);
    EXPECT_EQ(Values(), kEmpty);
    EXPECT_EQ(Status(form.get()), ResultStatus(drivers::rcTimeout));
    EXPECT_TRUE(Timer1(form.get())->isActive());

    form->Timer1Timer();
    ASSERT_EQ(module.Requests().size(), 3u + 12u);
    EXPECT_EQ(
        std::vector<sim::Request>(module.Requests().begin() + 3, module.Requests().begin() + 9),
        unitPass);
    EXPECT_EQ(Values(), Expected(kUnits, false));
}

TEST_F(OkamAINTest, LetsMessagesRunBeforeEachRequestWithTheTimerOff) {
    std::vector<size_t> requestsSeen;
    std::vector<bool> timerActive;
    ProbeEachMessageRun([&] {
        requestsSeen.push_back(module.Requests().size());
        timerActive.push_back(Timer1(form.get())->isActive());
    });
    form->Timer1Timer();
    const std::vector<size_t> beforeEach = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(requestsSeen, beforeEach);
    EXPECT_EQ(timerActive, std::vector<bool>(12, false));
    // On again at the end, so the next tick comes a full interval after the pass.
    EXPECT_TRUE(Timer1(form.get())->isActive());
    EXPECT_EQ(Timer1(form.get())->interval(), 500);
}

TEST_F(OkamAINTest, ATickDeliveredDuringAPassDoesNothing) {
    bool nested = false;
    ProbeEachMessageRun([&] {
        if (nested) return;
        nested = true;
        form->Timer1Timer();
    });
    form->Timer1Timer();
    EXPECT_TRUE(nested);
    EXPECT_EQ(module.Requests().size(), 12u);
    EXPECT_EQ(Values(), Expected(kUnits, false));
}

// "Cancel", Escape and the close box during a pass: the pass runs to its end with the window
// visible, then the window closes and no further tick comes.
TEST_F(OkamAINTest, ACloseDuringAPassTakesEffectWhenThePassHasReturned) {
    const std::vector<std::pair<const char*, std::function<void(TForm3&)>>> closes = {
        {"Cancel", [](TForm3& f) { Click(&f, "Button1"); }},
        {"Escape", [](TForm3& f) { QTest::keyClick(&f, Qt::Key_Escape); }},
        {"close box", [](TForm3& f) { f.close(); }},
    };
    for (const auto& [name, closeIt] : closes) {
        SCOPED_TRACE(name);
        form = ShowOn<TForm3>(&data);
        module.ClearLog();
        bool asked = false;
        std::vector<bool> visibleAfterAsking;
        ProbeEachMessageRun([&, closeIt = closeIt] {
            if (asked) visibleAfterAsking.push_back(form->isVisible());
            if (module.Requests().size() == 3 && !asked) {
                asked = true;
                closeIt(*form);
            }
        });
        form->Timer1Timer();
        EXPECT_EQ(visibleAfterAsking, std::vector<bool>(8, true));
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->result(), QDialog::Rejected);
        EXPECT_EQ(module.Requests().size(), 12u);
        EXPECT_FALSE(Timer1(form.get())->isActive());
    }
}

// On the real clock: from the end of a pass to the tick that starts the next one, never less
// than the pause; a little more is allowed. The tick is taken as it arrives, before the window
// handles it, so the measured gap is never longer than the true one.
TEST_F(OkamAINTest, NeverStartsAPassEarlierThanThePauseAfterThePreviousEnded) {
    using clock = std::chrono::steady_clock;
    EXPECT_EQ(Timer1(form.get())->timerType(), Qt::PreciseTimer);

    struct Tick {
        clock::time_point At;
        std::size_t Before = 0, After = 0;  // requests before and after the tick
    };
    std::vector<Tick> ticks;
    std::vector<clock::time_point> passEnds;
    struct TickFilter : QObject {
        std::function<void()> Seen;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Timer) Seen();
            return false;
        }
    } filter;
    filter.Seen = [&] { ticks.push_back({clock::now(), module.Requests().size()}); };
    Timer1(form.get())->installEventFilter(&filter);
    QObject::connect(form.get(), &TForm3::passEnded, &filter,
                     [&] { passEnds.push_back(clock::now()); });
    QObject::connect(Timer1(form.get()), &QTimer::timeout, &filter,
                     [&] { ticks.back().After = module.Requests().size(); });

    // The ticks that started a pass.
    std::vector<clock::time_point> passStarts;
    const bool enough = QTest::qWaitFor(
        [&] {
            passStarts.clear();
            for (const Tick& t : ticks)
                if (t.After > t.Before) passStarts.push_back(t.At);
            return passStarts.size() >= 4;
        },
        5000);
    ASSERT_TRUE(enough) << passStarts.size();
    ASSERT_GE(passEnds.size(), 3u);
    for (std::size_t k = 1; k < 4; ++k) {
        const auto gap = passStarts[k] - passEnds[k - 1];
        EXPECT_GE(gap, TForm3::kPassPause) << k;
        EXPECT_LT(gap, TForm3::kPassPause + std::chrono::milliseconds(300)) << k;
    }
}

}  // namespace
}  // namespace live_test
