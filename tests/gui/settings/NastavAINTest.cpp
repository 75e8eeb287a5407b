// TForm13: range and unit of the analog inputs and the number of measured inputs.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "drivers/ResultCodes.h"
#include "settings/NastavAIN.h"
#include "tests/gui/settings/SettingsFixture.h"
#include "tests/support/CaseNames.h"

namespace settings_test {
namespace {

// The position in the list is the range code stored in the configuration byte, so the order is
// part of what is tested: "4-20mA" is code 6.
const QStringList kRanges{"+/- 10V", "+/- 5V", "+/- 2V", "+/- 1V", "+/- 0.5V", "0-20mA", "4-20mA"};
// The second entry adds 16 to the range code, so "4-20mA" in "%" is stored as 22.
const QStringList kUnits{"V, mA", "%"};
const QString kCountMessage = QStringLiteral(" Počet měřených vstupů musí být v rozsahu 1-6.");

// Inputs count from 0 and lists from 1: range lists are numbers 1-6, unit lists 7-12.
QComboBox* RangeList(QWidget& d, int input) {
    return Combo(d, 1 + input);
}
QComboBox* UnitList(QWidget& d, int input) {
    return Combo(d, 7 + input);
}
// Labels 1-6 are the input titles, 7 and 8 the column headings and 9 the caption of the count
// field.
QLabel* Label(QWidget& d, int number) {
    return d.findChild<QLabel*>(QStringLiteral("Label%1").arg(number));
}

QStringList Items(QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items;
}

TEST_F(DialogTest, Form13ViewAndFirstOpening) {
    auto dialog = Show<TForm13>();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Nastavení analogových vstupů"));
    EXPECT_EQ(Label(*dialog, 7)->text(), QStringLiteral("Rozsah"));
    EXPECT_EQ(Label(*dialog, 8)->text(), QStringLiteral("Jednotka"));
    EXPECT_EQ(Label(*dialog, 9)->text(), QStringLiteral("Počet měřených vstupů  (1-6)"));
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        QLabel* title = Label(*dialog, 1 + i);
        EXPECT_EQ(title->text(), QStringLiteral("AIN%1").arg(i));
        // One row per input, input 0 at the top; range column left of unit column.
        EXPECT_EQ(RangeList(*dialog, i)->geometry().center().y(), title->geometry().center().y());
        EXPECT_EQ(UnitList(*dialog, i)->geometry().center().y(), title->geometry().center().y());
        EXPECT_LT(title->geometry().right(), RangeList(*dialog, i)->geometry().left());
        EXPECT_LT(RangeList(*dialog, i)->geometry().right(),
                  UnitList(*dialog, i)->geometry().left());
        // Label numbers are one ahead of the inputs, so Label i is the title of the row above.
        if (i > 0) {
            EXPECT_GT(title->geometry().top(), Label(*dialog, i)->geometry().bottom());
        }
        EXPECT_EQ(Items(RangeList(*dialog, i)), kRanges);
        EXPECT_EQ(Items(UnitList(*dialog, i)), kUnits);
        EXPECT_FALSE(RangeList(*dialog, i)->isEditable());
        // Defaults: "+/- 10V" in "V, mA".
        EXPECT_EQ(RangeList(*dialog, i)->currentText(), QStringLiteral("+/- 10V"));
        EXPECT_EQ(UnitList(*dialog, i)->currentText(), QStringLiteral("V, mA"));
    }
    EXPECT_GT(Label(*dialog, 9)->geometry().top(), Label(*dialog, 6)->geometry().bottom());
    EXPECT_EQ(Edit(*dialog, 1)->text(), QStringLiteral("6"));
}

TEST_F(DialogTest, Form13RangeAndUnitMakeTheConfigurationByte) {
    struct Row {
        int Range;
        int Unit;
        uint8_t Byte;
    };
    // Byte is Range + 16 * Unit, for example 5 + 16 = 21 and 3 + 0 = 3.
    const Row rows[6] = {{6, 1, 22}, {4, 0, 4}, {0, 1, 16}, {5, 1, 21}, {3, 0, 3}, {1, 1, 17}};
    auto dialog = Show<TForm13>();
    for (int i = 0; i < 6; ++i) {
        RangeList(*dialog, i)->setCurrentIndex(rows[i].Range);
        UnitList(*dialog, i)->setCurrentIndex(rows[i].Unit);
    }
    Edit(*dialog, 1)->setText(QStringLiteral("4"));
    // No link is opened in this test: "Ok" stores the fields in data without any transfer.
    Click(*dialog, 3);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(data.ModuleConfig.AinConfig(i), rows[i].Byte) << i;
    EXPECT_EQ(data.ModuleConfig.AinCount(), 4);
}

TEST_F(DialogTest, Form13ShowsModuleBytesAndWritesThemBackClean) {
    // Range codes the lists do not hold and bits 5-7, as a module may report them.
    struct Row {
        uint8_t FromModule;
        int RangeShown;
        int UnitShown;
        uint8_t WrittenBack;
    };
    // An unknown range selects nothing, index -1, and that index goes into the sum: -1 + 0 is
    // written as 255 and -1 + 16 as 15. For known ranges the upper bits are dropped: 0xF6 shows
    // range 6 with unit 1 and goes back as 22.
    const Row rows[6] = {{7, -1, 0, 255}, {15, -1, 0, 255}, {0x17, -1, 1, 15},
                         {0xE5, 5, 0, 5}, {0xF6, 6, 1, 22}, {0x24, 4, 0, 4}};
    OpenLink();
    for (uint8_t i = 0; i < 6; ++i) module.Model().SetConfigByte(i, rows[i].FromModule);
    module.Model().SetConfigByte(16, 2);
    auto dialog = Show<TForm13>();

    Click(*dialog, 2);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(RangeList(*dialog, i)->currentIndex(), rows[i].RangeShown) << i;
        EXPECT_EQ(UnitList(*dialog, i)->currentIndex(), rows[i].UnitShown) << i;
    }
    EXPECT_EQ(Edit(*dialog, 1)->text(), QStringLiteral("2"));

    // Drops the seven read requests so that the comparison below sees the write alone.
    module.ClearLog();
    Click(*dialog, 1);
    std::vector<sim::Request> expected;
    for (uint8_t i = 0; i < 6; ++i)
        for (const auto& r : VerifiedWrite(i, rows[i].WrittenBack)) expected.push_back(r);
    for (const auto& r : VerifiedWrite(16, 2)) expected.push_back(r);
    EXPECT_EQ(module.Requests(), expected);
    EXPECT_EQ(statuses.last(), kWriteDone);
}

struct CountCase {
    const char* Text;
    bool Valid;
};
// GoogleTest finds this by its name and uses it to show the text in failure messages instead of
// the raw bytes of the struct.
void PrintTo(const CountCase& c, std::ostream* os) {
    *os << '"' << c.Text << '"';
}
class CountFieldTest : public DialogTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountFieldTest, InvalidNumberLeavesAllSevenBytes) {
    const CountCase& c = GetParam();
    auto dialog = Show<TForm13>();
    // Makes input 2 differ from its default, 22 instead of 0, so that a byte taken over despite an
    // invalid count would be noticed.
    RangeList(*dialog, 2)->setCurrentIndex(6);
    UnitList(*dialog, 2)->setCurrentIndex(1);
    Edit(*dialog, 1)->setText(QString::fromUtf8(c.Text));
    const TModuleConfig before = dialog->Config;
    statuses.clear();

    // Called directly, so the field check is tested without a link or a transfer. The target is
    // the dialog's own image, which makes a partial change visible.
    dialog->PrectiOkno(dialog->Config);

    if (c.Valid) {
        // Accepted fields set a single space, which replaces an earlier message.
        EXPECT_EQ(statuses, QStringList{QStringLiteral(" ")});
        EXPECT_EQ(dialog->Config.AinCount(), QString::fromUtf8(c.Text).toInt());
        EXPECT_EQ(dialog->Config.AinConfig(2), 22);
    } else {
        EXPECT_EQ(statuses, QStringList{kCountMessage});
        // The count is the last of the seven items, yet a bad one must also keep the six input
        // bytes from being changed.
        EXPECT_EQ(dialog->Config, before);
    }
}

// Both limits and their neighbours outside, then an empty text and one that is no number.
INSTANTIATE_TEST_SUITE_P(Texts, CountFieldTest,
                         ::testing::Values(CountCase{"1", true}, CountCase{"6", true},
                                           CountCase{"0", false}, CountCase{"7", false},
                                           CountCase{"", false}, CountCase{"abc", false}),
                         ByText());

TEST_F(DialogTest, Form13ReadFailingAtItemThreeShowsTheTwoBytesRead) {
    OpenLink();
    for (uint8_t i = 0; i < 6; ++i) module.Model().SetConfigByte(i, 0x15);  // "0-20mA" in "%"
    module.Model().SetConfigByte(16, 1);
    // Must be set before the dialog is shown, because showing it fills the controls from data.
    data.ModuleConfig.AinConfig(2) = 3;  // earlier contents that must stay
    data.ModuleConfig.AinCount() = 5;
    // Request 3 is the read of address 2, so inputs 0 and 1 are the ones that arrive.
    module.FailRequestAt(3, drivers::rcTimeout);
    auto dialog = Show<TForm13>();
    statuses.clear();

    Click(*dialog, 2);

    EXPECT_EQ(
        module.Requests(),
        (std::vector<sim::Request>{ReadConfigRecord(0), ReadConfigRecord(1), ReadConfigRecord(2)}));
    EXPECT_EQ(statuses, (QStringList{ReadProgress(0), ReadProgress(14), ReadProgress(28),
                                     FailureText(drivers::rcTimeout)}));
    // Inputs 0 and 1 show the module's 0x15, range 5 with unit 1; input 2 keeps the 3 from data,
    // and the others keep their defaults.
    const int rangeShown[6] = {5, 5, 3, 0, 0, 0};
    const int unitShown[6] = {1, 1, 0, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(RangeList(*dialog, i)->currentIndex(), rangeShown[i]) << i;
        EXPECT_EQ(UnitList(*dialog, i)->currentIndex(), unitShown[i]) << i;
    }
    // The module's count of 1 was never requested, so the 5 from data stays.
    EXPECT_EQ(Edit(*dialog, 1)->text(), QStringLiteral("5"));
    // Showing the bytes that were read must not replace the failure text.
    EXPECT_EQ(dialog->CurrentStatusText(), FailureText(drivers::rcTimeout));
}

}  // namespace
}  // namespace settings_test
