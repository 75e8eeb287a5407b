// TForm14: negation of the digital inputs and outputs and the outputs' initial state.
#include <QCheckBox>
#include <QGroupBox>
#include <QTest>
#include <map>

#include "drivers/ResultCodes.h"
#include "settings/NastavDIO.h"
#include "tests/gui/settings/SettingsFixture.h"

namespace settings_test {
namespace {

// Transfer order of the twelve addresses.
const uint8_t kOrder[12] = {32, 35, 38, 41, 33, 36, 39, 42, 34, 37, 40, 43};

// Yields null when no group box carries that name, so the caller has to check the result before
// using it.
QGroupBox* Group(QWidget& d, int number) {
    return d.findChild<QGroupBox*>(QStringLiteral("GroupBox%1").arg(number));
}

// Goes through setChecked, not a click, so the result doesn't depend on the state each box opened
// with.
void SetAll(QWidget& d, bool checked) {
    for (int n = 1; n <= 96; ++n) Check(d, n)->setChecked(checked);
}

// The twelve verified writes with `values` given per address (others 0).
std::vector<sim::Request> WritesOf(const std::map<uint8_t, uint8_t>& values) {
    // The order comes from kOrder, not from the map, and an address outside kOrder would be
    // dropped silently. With {37: 0x01} the list has 24 requests; 37 is the tenth address, so its
    // write and read-back are requests 19 and 20.
    std::vector<sim::Request> list;
    for (uint8_t address : kOrder) {
        const auto it = values.find(address);
        for (const auto& r : VerifiedWrite(address, it != values.end() ? it->second : 0))
            list.push_back(r);
    }
    return list;
}

TEST_F(DialogTest, Form14ViewAndFirstOpening) {
    auto dialog = Show<TForm14>();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Nastavení digitálních vstupů/výstupů"));
    const QString captions[3] = {QStringLiteral(" Negace DIN "), QStringLiteral("Negace DOUT "),
                                 QStringLiteral(" Počáteční stav DOUT ")};
    const QString prefixes[3] = {QStringLiteral("DIN"), QStringLiteral("DOUT"),
                                 QStringLiteral("DOUT")};
    for (int g = 0; g < 3; ++g) {
        SCOPED_TRACE(g);
        QGroupBox* group = Group(*dialog, g + 1);
        // Leaves the test at once on a missing group, so the next pass can dereference the
        // previous one without a check of its own.
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->title(), captions[g]);
        // Group numbers start at 1 while g starts at 0, so Group(g) is the neighbour to the left
        // of the group under test.
        if (g > 0) {
            EXPECT_GT(group->geometry().left(), Group(*dialog, g)->geometry().right());
        }
        for (int s = 0; s < 32; ++s) {
            QCheckBox* box = Check(*dialog, 32 * g + s + 1);
            EXPECT_EQ(box->parentWidget(), group);
            EXPECT_EQ(box->text(), prefixes[g] + QString::number(s));
            // Defaults: every negation set, every initial state clear.
            EXPECT_EQ(box->isChecked(), g < 2) << s;
        }
        // Signals 0-15 left, 16-31 right, top to bottom; a wider gap after 7 and 23.
        const auto top = [&](int s) { return Check(*dialog, 32 * g + s + 1)->geometry().top(); };
        const auto left = [&](int s) { return Check(*dialog, 32 * g + s + 1)->geometry().left(); };
        const int step = top(1) - top(0);
        EXPECT_GT(step, 0);
        for (int s = 1; s < 32; ++s) {
            // Signal 16 starts the right column, so its distance from signal 15 is no row step.
            if (s == 16) continue;
            // The gap above signal 8 is the measure for the one above 24; that it is wider than a
            // normal step is asserted after the loop.
            const int expectedStep = (s == 8 || s == 24) ? top(8) - top(7) : step;
            EXPECT_EQ(top(s) - top(s - 1), expectedStep) << s;
            EXPECT_EQ(left(s), left(s < 16 ? 0 : 16)) << s;
        }
        EXPECT_GT(top(8) - top(7), step);
        EXPECT_EQ(top(16), top(0));
        EXPECT_GT(left(16), Check(*dialog, 32 * g + 1)->geometry().right());
    }
}

TEST_F(DialogTest, Form14WritesDin0AndDout31InTransferOrder) {
    OpenLink();
    auto dialog = Show<TForm14>();
    // Both negation groups open checked, so everything is cleared first; the two clicks below then
    // toggle their boxes to checked.
    SetAll(*dialog, false);
    QTest::mouseClick(Check(*dialog, 1), Qt::LeftButton);   // DIN0 in " Negace DIN "
    QTest::mouseClick(Check(*dialog, 96), Qt::LeftButton);  // DOUT31 in " Počáteční stav DOUT "
    ASSERT_TRUE(Check(*dialog, 1)->isChecked());
    ASSERT_TRUE(Check(*dialog, 96)->isChecked());
    // Drops what opening the dialog may have reported, so that first() below is the text set by
    // the write itself.
    statuses.clear();

    Click(*dialog, 1);

    // DOUT31's initial state is bit 7 of the fourth initial-state byte, address 32 + 3 * 3 = 41,
    // hence 0x80. DIN0 is bit 0 of the first DIN negation byte, address 33, hence 0x01. The other
    // ten addresses are still written, with 0.
    EXPECT_EQ(
        module.Requests(),
        (std::vector<sim::Request>{
            WriteConfigRecord(32, 0x00), ReadConfigRecord(32),        WriteConfigRecord(35, 0x00),
            ReadConfigRecord(35),        WriteConfigRecord(38, 0x00), ReadConfigRecord(38),
            WriteConfigRecord(41, 0x80), ReadConfigRecord(41),        WriteConfigRecord(33, 0x01),
            ReadConfigRecord(33),        WriteConfigRecord(36, 0x00), ReadConfigRecord(36),
            WriteConfigRecord(39, 0x00), ReadConfigRecord(39),        WriteConfigRecord(42, 0x00),
            ReadConfigRecord(42),        WriteConfigRecord(34, 0x00), ReadConfigRecord(34),
            WriteConfigRecord(37, 0x00), ReadConfigRecord(37),        WriteConfigRecord(40, 0x00),
            ReadConfigRecord(40),        WriteConfigRecord(43, 0x00), ReadConfigRecord(43),
        }));
    EXPECT_EQ(statuses.first(), QStringLiteral(" "));
    EXPECT_EQ(statuses.last(), kWriteDone);
    // The progress reaches 100 before the closing text replaces it, so it is the last but one
    // entry.
    EXPECT_EQ(statuses.at(statuses.size() - 2), WriteProgress(100));
}

// One box checked alone: the address and byte it lands in.
struct BoxCase {
    int Box;
    uint8_t Address;
    uint8_t Byte;
};
// GoogleTest prints the parameter of a failing case through this operator, so the case is named by
// its check box. It has to stay in the namespace of BoxCase to be found.
std::ostream& operator<<(std::ostream& os, const BoxCase& c) {
    return os << "CheckBox" << c.Box;
}

class DioBoxTest : public DialogTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(DioBoxTest, OneBoxSetsOneBitOfOneAddress) {
    const BoxCase& c = GetParam();
    OpenLink();
    auto dialog = Show<TForm14>();
    SetAll(*dialog, false);
    Check(*dialog, c.Box)->setChecked(true);

    Click(*dialog, 1);
    // Compares all 24 requests, so a bit that also landed in a second address would fail as well.
    EXPECT_EQ(module.Requests(), WritesOf({{c.Address, c.Byte}}));

    // The same box is shown from a module that holds that bit alone.
    module.ClearLog();
    // Checks every box beforehand, so the read has to clear 95 of them; boxes left as they were
    // can't pass for a correct read.
    SetAll(*dialog, true);
    Click(*dialog, 2);
    for (int n = 1; n <= 96; ++n) EXPECT_EQ(Check(*dialog, n)->isChecked(), n == c.Box) << n;
}

// Boxes 1-32 are DIN negation from address 33, 33-64 DOUT negation from 34, and 65-96 initial
// states from 32; each further byte of a group lies 3 addresses on. Box 83 is signal 83 - 65 = 18,
// so byte 2, bit 2: address 32 + 3 * 2 = 38, value 0x04. The cases include the first and last box
// of each group.
INSTANTIATE_TEST_SUITE_P(Boxes, DioBoxTest,
                         ::testing::Values(BoxCase{41, 37, 0x01},  // DOUT8 in "Negace DOUT "
                                           BoxCase{16, 36, 0x80},  // DIN15 in " Negace DIN "
                                           BoxCase{1, 33, 0x01}, BoxCase{32, 42, 0x80},
                                           BoxCase{33, 34, 0x01}, BoxCase{40, 34, 0x80},
                                           BoxCase{57, 43, 0x01}, BoxCase{65, 32, 0x01},
                                           BoxCase{83, 38, 0x04}, BoxCase{96, 41, 0x80}));

TEST_F(DialogTest, Form14ReadBackDifferingAtAddress36StopsAfterFiveItems) {
    OpenLink();
    module.ReadBackAt(12, 0x55);  // item 6, address 36: its read-back is the 12th request
    auto dialog = Show<TForm14>();
    // Taken before the write, as the reference for the addresses the stopped transfer must not
    // reach.
    const auto factory = module.Model().ConfigMemory();
    statuses.clear();

    Click(*dialog, 1);

    // The boxes are left at their defaults: initial states go out as 0x00, negations as 0xFF.
    std::vector<sim::Request> expected;
    for (uint8_t address : {32, 35, 38, 41, 33})
        for (const auto& r : VerifiedWrite(address, address == 33 ? 0xFF : 0x00))
            expected.push_back(r);
    // Address 36 still gets both its requests, because the mismatch shows only once the read-back
    // has arrived.
    expected.push_back(WriteConfigRecord(36, 0xFF));
    expected.push_back(ReadConfigRecord(36));
    EXPECT_EQ(module.Requests(), expected);
    // Progress is finished items out of twelve, rounded down: 5 * 100 / 12 gives 41. No text for
    // 50 follows, since the sixth item doesn't complete.
    EXPECT_EQ(statuses, (QStringList{QStringLiteral(" "), WriteProgress(0), WriteProgress(8),
                                     WriteProgress(16), WriteProgress(25), WriteProgress(33),
                                     WriteProgress(41), kWriteMismatch}));
    for (uint8_t address : {39, 42, 34, 37, 40, 43})
        EXPECT_EQ(module.Model().ConfigByte(address), factory[address]);
}

TEST_F(DialogTest, Form14ReadFailingAtAddress39KeepsTheLaterBytes) {
    OpenLink();
    // Gives each address a value of its own, 0x60 to 0x6B, so a byte stored in the wrong place
    // shows up.
    for (uint8_t address = 32; address <= 43; ++address)
        module.Model().SetConfigByte(address, static_cast<uint8_t>(address + 0x40));
    // A read takes one request per address, so the seventh is address 39. Six of twelve items are
    // done by then, hence the 50 % below.
    module.FailRequestAt(7, drivers::rcTimeout);
    auto dialog = Show<TForm14>();
    statuses.clear();

    Click(*dialog, 2);

    EXPECT_EQ(statuses.at(statuses.size() - 2), ReadProgress(50));
    EXPECT_EQ(statuses.last(), FailureText(drivers::rcTimeout));
    // Starts from the defaults and overlays just the six bytes that arrived: four initial states,
    // then DIN negation 0 and 1.
    TModuleConfig expected = DefaultModuleConfig();
    for (int g = 0; g < 4; ++g) expected.DoutInitial(g) = static_cast<uint8_t>(32 + 3 * g + 0x40);
    expected.DinNegation(0) = 33 + 0x40;
    expected.DinNegation(1) = 36 + 0x40;
    EXPECT_EQ(dialog->Config, expected);
    // The boxes show exactly that.
    TModuleConfig shown = DefaultModuleConfig();
    // Zeroed first, so that set bits in the compared range can come only from the boxes. Bytes
    // before DinNegationByte are left out of the comparison.
    shown.Bytes.fill(0);
    dialog->PrectiOkno(shown);
    for (int b = TModuleConfig::DinNegationByte; b < TModuleConfig::Size; ++b)
        EXPECT_EQ(shown.Bytes[b], expected.Bytes[b]) << "byte " << b;
}

TEST_F(DialogTest, Form14OkWithoutLinkStoresTheBoxesAndReopeningShowsThem) {
    auto dialog = Show<TForm14>();
    // Each click inverts a default: boxes 3 and 40 become clear, 70 and 96 set. Box 70 is signal
    // 70 - 65 = 5, so bit 5, 0x20.
    for (int n : {3, 40, 70, 96}) QTest::mouseClick(Check(*dialog, n), Qt::LeftButton);
    Click(*dialog, 3);

    TModuleConfig expected = DefaultModuleConfig();
    expected.DinNegation(0) = 0xFB;   // DIN2 cleared
    expected.DoutNegation(0) = 0x7F;  // DOUT7 cleared
    expected.DoutInitial(0) = 0x20;   // DOUT5 set
    expected.DoutInitial(3) = 0x80;   // DOUT31 set
    EXPECT_EQ(data.ModuleConfig, expected);

    auto reopened = Show<TForm14>();
    for (int n = 1; n <= 96; ++n) {
        const bool changed = n == 3 || n == 40 || n == 70 || n == 96;
        // A box is expected checked if it is a negation (n <= 64) or was toggled, but not both.
        EXPECT_EQ(Check(*reopened, n)->isChecked(), (n <= 64) != changed) << n;
    }
}

}  // namespace
}  // namespace settings_test
