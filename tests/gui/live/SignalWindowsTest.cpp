// The two windows that show a 32-bit signal word: digital inputs and status register.
#include <QFrame>
#include <set>
#include <type_traits>

#include "drivers/ResultCodes.h"
#include "live/OkamDIN.h"
#include "live/StatReg.h"
#include "tests/gui/live/LiveFixture.h"

namespace live_test {
namespace {

constexpr int kSignals = 32;
constexpr int kFirstValueLabel = 33;

// What the shared tests need to know about one window: its form class, how to put a word into the
// simulated module, and the one request a tick should send.
struct DigitalInputs {
    using Form = TForm11;
    static void SetWord(sim::ModuleModel& model, uint32_t word) { model.SetDigitalInputs(word); }
    static sim::Request Read() { return Record(ReadChannel, kDigitalChannel); }
};
struct StatusRegister {
    using Form = TForm15;
    static void SetWord(sim::ModuleModel& model, uint32_t word) {
        // Clearing first keeps bits of an earlier word from staying set: when 0x00FF0000 follows
        // 0x80000001, signals 0 and 31 must be gone from the register.
        model.Handle(Record(ClearStatus, 0));
        model.SetStatusBits(word);
    }
    static sim::Request Read() { return Record(ReadStatus, 0); }
};

template <class Traits>
class SignalWindowTest : public LinkedModuleTest {
  protected:
    void SetUp() override {
        LinkedModuleTest::SetUp();
        form = ShowOn<typename Traits::Form>(&data);
        // The digital window would otherwise tick every 100 ms whenever events are processed, and
        // a stray read would upset the exact request lists.
        Timer1(form.get())->stop();  // ticks are fired by calling the handler
    }
    void SetWord(uint32_t word) { Traits::SetWord(module.Model(), word); }
    // Collects the signals whose label reads "1". Signal i is in label 33 + i, and a text other
    // than "0" or "1" is reported as a failure here, so it can't pass unnoticed as a zero.
    std::set<int> Ones() const {
        std::set<int> ones;
        for (int i = 0; i < kSignals; ++i) {
            const std::string text = LabelText(form.get(), kFirstValueLabel + i);
            EXPECT_TRUE(text == "0" || text == "1") << "signal " << i << ": " << text;
            if (text == "1") ones.insert(i);
        }
        return ones;
    }

    std::unique_ptr<typename Traits::Form> form;
};

using Windows = ::testing::Types<DigitalInputs, StatusRegister>;
// Puts the window's name into the test names in place of the type's index.
struct WindowName {
    template <class T>
    static std::string GetName(int) {
        return std::is_same_v<T, DigitalInputs> ? "DigitalInputs" : "StatusRegister";
    }
};
TYPED_TEST_SUITE(SignalWindowTest, Windows, WindowName);

// Reply bytes B1-B4 and the signals that read "1".
struct WordCase {
    std::array<uint8_t, 4> bytes;
    std::set<int> ones;
};
// In the first row 0x01 is signal 0, 0x80 in the second byte is 8 + 7 = 15, and 0xFF in the fourth
// is 24 to 31. In the second, 0x72 is binary 0111 0010, so signals 1, 4, 5 and 6.
const WordCase kWords[] = {
    {{0x01, 0x80, 0x00, 0xFF}, {0, 15, 24, 25, 26, 27, 28, 29, 30, 31}},
    {{0x72, 0x00, 0x00, 0x00}, {1, 4, 5, 6}},
    {{0x00, 0x00, 0x00, 0x80}, {31}},
    {{0x00, 0x00, 0x01, 0x00}, {16}},
    {{0x00, 0x00, 0x00, 0x00}, {}},
};

TYPED_TEST(SignalWindowTest, ShowsBitKOfByteNAsSignal8NPlusK) {
    // One window goes through all the words, so each tick must also reset the signals of the word
    // before; the closing zero word has to turn signal 16 off again.
    for (const WordCase& c : kWords) {
        SCOPED_TRACE(::testing::PrintToString(c.ones));
        this->SetWord(SignalWordFromBytes(c.bytes[0], c.bytes[1], c.bytes[2], c.bytes[3]));
        this->module.ClearLog();
        this->form->Timer1Timer();
        // The exact list shows that a tick sends one read and nothing else.
        EXPECT_EQ(this->module.Requests(), std::vector<sim::Request>{TypeParam::Read()});
        EXPECT_EQ(this->Ones(), c.ones);
        EXPECT_EQ(Status(this->form.get()), ResultStatus(drivers::rcOk));
    }
}

TYPED_TEST(SignalWindowTest, AFailedReadKeepsTheSignalsAndTheNextGoodReadReplacesBoth) {
    this->SetWord(0x80000001u);
    this->form->Timer1Timer();
    // The module now holds a different word, so the failed read would be noticed if it changed the
    // display: signals 0 and 31 must stay until the next tick brings 16 to 23.
    this->SetWord(0x00FF0000u);
    this->module.ClearLog();
    this->module.FailRequestAt(1, drivers::rcTimeout);
    this->form->Timer1Timer();
    EXPECT_EQ(this->Ones(), (std::set<int>{0, 31}));
    EXPECT_EQ(Status(this->form.get()), ResultStatus(drivers::rcTimeout));

    this->form->Timer1Timer();
    EXPECT_EQ(this->Ones(), (std::set<int>{16, 17, 18, 19, 20, 21, 22, 23}));
    EXPECT_EQ(Status(this->form.get()), ResultStatus(drivers::rcOk));
    // The failed read is logged too. Two ticks give two requests, so there is no retry within a
    // tick.
    EXPECT_EQ(this->module.Requests(),
              (std::vector<sim::Request>{TypeParam::Read(), TypeParam::Read()}));
}

TYPED_TEST(SignalWindowTest, RequestsGoToTheAddressCopiedWhenShown) {
    EXPECT_EQ(this->form->ModuleAddressCopy, kModuleAddress);
    // The window is already shown, so a later change of the shared address must not redirect its
    // reads.
    this->data.ModuleAddress = 7;
    this->form->Timer1Timer();
    EXPECT_EQ(this->module.Requests(), std::vector<sim::Request>{TypeParam::Read()});
}

TYPED_TEST(SignalWindowTest, FourColumnsOfEightWithEachValueBesideItsName) {
    const QWidget* form = this->form.get();
    for (int i = 0; i < kSignals; ++i) {
        SCOPED_TRACE(i);
        const int column = i / 8;
        const int row = i % 8;
        QLabel* name = Label(form, i + 1);
        QLabel* value = Label(form, kFirstValueLabel + i);
        ASSERT_TRUE(name && value);
        EXPECT_EQ(value->parentWidget(),
                  Find<QFrame>(form, QStringLiteral("Panel%1").arg(column + 1)));
        // Values are children of the column panels, so names and values are mapped to the form
        // before their positions are compared.
        const QRect n(name->mapTo(form, QPoint(0, 0)), name->size());
        const QRect v(value->mapTo(form, QPoint(0, 0)), value->size());
        EXPECT_TRUE(name->isVisible() && value->isVisible());
        EXPECT_EQ(n.center().y(), v.center().y());
        EXPECT_LT(n.right(), v.left());
        if (row > 0) {
            // Label i is the name one row up, because the name of signal i is label i + 1.
            EXPECT_EQ(n.left(), Label(form, i)->mapTo(form, QPoint(0, 0)).x());
            EXPECT_GT(n.top(), Label(form, i)->mapTo(form, QPoint(0, 0)).y());
        }
        if (column > 0) {
            // The value in the same row one column to the left: for signal 8 this is label 33, the
            // value of signal 0. The name must start beyond its right edge, so columns do not
            // overlap.
            const QLabel* left = Label(form, kFirstValueLabel + i - 8);
            EXPECT_GT(n.left(), left->mapTo(form, QPoint(left->width(), 0)).x());
        }
        EXPECT_EQ(value->text(), QStringLiteral("0"));
    }
}

TEST(SignalWindowNames, DigitalInputsAreNamedDin0ToDin31) {
    TForm11 form;
    EXPECT_EQ(form.objectName(), QStringLiteral("Form11"));
    EXPECT_EQ(form.windowTitle().toStdString(), "Okamžité hodnoty digitálních vstupů");
    for (int i = 0; i < kSignals; ++i) {
        EXPECT_EQ(LabelText(&form, i + 1), "DIN" + std::to_string(i));
    }
    EXPECT_EQ(Find<QPushButton>(&form, QStringLiteral("Button1"))->text(),
              QStringLiteral("Cancel"));
}

TEST(SignalWindowNames, StatusRegisterBitsCarryTheirNames) {
    TForm15 form;
    EXPECT_EQ(form.objectName(), QStringLiteral("Form15"));
    EXPECT_EQ(form.windowTitle().toStdString(), "Status registr");
    // The index is the bit number; bits without a name of their own show "---".
    std::vector<std::string> names(kSignals, "---");
    names[1] = "FN";
    names[2] = "PRF";
    names[4] = "PWR";
    names[5] = "RST";
    names[6] = "ERR24";
    for (int i = 0; i < kSignals; ++i) EXPECT_EQ(LabelText(&form, i + 1), names[i]) << i;
    EXPECT_EQ(Find<QPushButton>(&form, QStringLiteral("Button2"))->text(),
              QStringLiteral("Vynulovat"));
    EXPECT_EQ(Find<QPushButton>(&form, QStringLiteral("Button1"))->text(),
              QStringLiteral("Cancel"));
}

using StatusRegisterTest = SignalWindowTest<StatusRegister>;

// The button changes the module and not the window: the register is 0 at once, while the labels
// keep the bits of 0x72 until a tick reads the register again.
TEST_F(StatusRegisterTest, VynulovatClearsTheModuleAndLeavesTheDisplayUntilTheNextTick) {
    SetWord(0x72);
    form->Timer1Timer();
    module.ClearLog();
    Click(form.get(), "Button2");
    EXPECT_EQ(module.Requests(), std::vector<sim::Request>{Record(ClearStatus, 0)});
    EXPECT_EQ(module.Model().StatusRegister(), 0u);
    EXPECT_EQ(Ones(), (std::set<int>{1, 4, 5, 6}));
    EXPECT_EQ(Status(form.get()), ResultStatus(drivers::rcOk));  // the text of the last tick

    form->Timer1Timer();
    EXPECT_EQ(Ones(), std::set<int>{});
}

// A refused clear leaves the register as it was, so the next tick reads bit 1 again and replaces
// the error text with that of a good read.
TEST_F(StatusRegisterTest, AFailedClearShowsItsTextUntilTheNextTick) {
    SetWord(0x02);
    form->Timer1Timer();
    module.ClearLog();
    module.FailRequestAt(1, drivers::rcRefused);
    Click(form.get(), "Button2");
    EXPECT_EQ(Status(form.get()), ResultStatus(drivers::rcRefused));
    EXPECT_EQ(Ones(), std::set<int>{1});

    form->Timer1Timer();
    EXPECT_EQ(Status(form.get()), ResultStatus(drivers::rcOk));
    EXPECT_EQ(Ones(), std::set<int>{1});
}

}  // namespace
}  // namespace live_test
