// The digital outputs: one WriteChannel per press of "Zapsat".
#include <QCheckBox>

#include "drivers/ResultCodes.h"
#include "live/OkamDOUT.h"
#include "tests/gui/live/LiveFixture.h"

namespace live_test {
namespace {

constexpr int kOutputs = 32;

class OkamDOUTTest : public LinkedModuleTest {
  protected:
    void SetUp() override {
        LinkedModuleTest::SetUp();
        form = ShowOn<TForm9>(&data);
    }
    // Outputs count from 0 and the boxes from 1, so output 31 is CheckBox32.
    QCheckBox* Box(int output) const {
        return Find<QCheckBox>(form.get(), QStringLiteral("CheckBox%1").arg(output + 1));
    }
    // The result is in ascending order, so the lists it is compared with must be ascending too.
    std::vector<int> Checked() const {
        std::vector<int> checked;
        for (int m = 0; m < kOutputs; ++m) {
            if (Box(m)->isChecked()) checked.push_back(m);
        }
        return checked;
    }
    // The first of the five bytes, B0, is 0; the output bytes follow as B1 to B4.
    static sim::Request Write(std::array<uint8_t, 4> b) {
        return Record(WriteChannel, kDigitalChannel, {0, b[0], b[1], b[2], b[3]});
    }

    std::unique_ptr<TForm9> form;
};

// The outputs checked and the bytes B1-B4 sent.
struct OutputCase {
    std::vector<int> checked;
    std::array<uint8_t, 4> bytes;
};
std::vector<int> AllOutputs() {
    std::vector<int> all;
    for (int m = 0; m < kOutputs; ++m) all.push_back(m);
    return all;
}

TEST_F(OkamDOUTTest, SendsTheCheckedOutputsAsOneWord) {
    // Output m is bit m % 8 of byte m / 8. For {7, 17, 30}, output 7 gives 0x80 in the first byte,
    // 17 gives bit 1 of the third (0x02) and 30 gives bit 6 of the fourth (0x40).
    const OutputCase cases[] = {
        {{}, {0x00, 0x00, 0x00, 0x00}},           {{0, 31}, {0x01, 0x00, 0x00, 0x80}},
        {{8}, {0x00, 0x01, 0x00, 0x00}},          {{7, 17, 30}, {0x80, 0x00, 0x02, 0x40}},
        {AllOutputs(), {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.checked));
        // The cases share one window, and a click toggles a box, so leftovers from the previous
        // case have to be unchecked first.
        for (int m = 0; m < kOutputs; ++m) Box(m)->setChecked(false);
        for (int m : c.checked) QTest::mouseClick(Box(m), Qt::LeftButton);
        ASSERT_EQ(Checked(), c.checked);
        module.ClearLog();
        Click(form.get(), "Button1");
        EXPECT_EQ(module.Requests(), std::vector<sim::Request>{Write(c.bytes)});
        // Besides the request, the word that reached the simulated module is compared.
        EXPECT_EQ(module.Model().OutputWord(),
                  SignalWordFromBytes(c.bytes[0], c.bytes[1], c.bytes[2], c.bytes[3]));
        EXPECT_EQ(Status(form.get()), " Data zapsána");
        EXPECT_EQ(Checked(), c.checked);
    }
}

// The second press comes with unchanged boxes and must still write, so the window may not skip a
// word it has already sent. Output 3 alone is 0x08.
TEST_F(OkamDOUTTest, EachPressSendsTheRequestAgain) {
    QTest::mouseClick(Box(3), Qt::LeftButton);
    Click(form.get(), "Button1");
    Click(form.get(), "Button1");
    const sim::Request write = Write({0x08, 0, 0, 0});
    EXPECT_EQ(module.Requests(), (std::vector<sim::Request>{write, write}));
}

TEST_F(OkamDOUTTest, AFailedWriteShowsItsTextAndKeepsTheBoxes) {
    QTest::mouseClick(Box(5), Qt::LeftButton);
    module.FailRequestAt(1, drivers::rcTimeout);
    Click(form.get(), "Button1");
    EXPECT_EQ(Status(form.get()), ResultStatus(drivers::rcTimeout));
    EXPECT_EQ(Checked(), std::vector<int>{5});
    // A single request shows that a failed write is not retried by itself; the kept boxes let the
    // user press again.
    EXPECT_EQ(module.Requests().size(), 1u);
}

TEST_F(OkamDOUTTest, WritesToTheAddressCopiedWhenShown) {
    // Changed after SetUp has shown the window, so the write must still use the address taken
    // then. With no box checked, a word of four zero bytes is sent all the same.
    data.ModuleAddress = 12;
    Click(form.get(), "Button1");
    EXPECT_EQ(module.Requests(), std::vector<sim::Request>{Write({0, 0, 0, 0})});
}

TEST(OkamDOUTView, ThirtyTwoUncheckedBoxesInFourColumnsOfEight) {
    TForm9 form;
    form.show();
    EXPECT_EQ(form.objectName(), QStringLiteral("Form9"));
    EXPECT_EQ(form.windowTitle().toStdString(), "Zápis na digitální výstupy");
    for (int m = 0; m < kOutputs; ++m) {
        SCOPED_TRACE(m);
        auto* box = Find<QCheckBox>(&form, QStringLiteral("CheckBox%1").arg(m + 1));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("DOUT%1").arg(m));
        EXPECT_FALSE(box->isChecked());
        if (m % 8 > 0) {
            // CheckBox m is output m - 1, the box one row up, since the names run one ahead of the
            // outputs.
            const QCheckBox* above = Find<QCheckBox>(&form, QStringLiteral("CheckBox%1").arg(m));
            EXPECT_EQ(box->x(), above->x());
            EXPECT_GT(box->y(), above->y());
        } else if (m > 0) {
            // Reached for the top row of columns two to four. CheckBox m - 7 is output m - 8: for
            // output 8 it is CheckBox1. The lower rows follow because each shares its x with the
            // box above.
            const QCheckBox* left = Find<QCheckBox>(&form, QStringLiteral("CheckBox%1").arg(m - 7));
            EXPECT_EQ(box->y(), left->y());
            EXPECT_GT(box->x(), left->x() + left->width());
        }
    }
    EXPECT_EQ(Find<QPushButton>(&form, QStringLiteral("Button1"))->text(),
              QStringLiteral("Zapsat"));
    EXPECT_EQ(Find<QPushButton>(&form, QStringLiteral("Button2"))->text(),
              QStringLiteral("Cancel"));
    EXPECT_EQ(Status(&form), "");
}

}  // namespace
}  // namespace live_test
