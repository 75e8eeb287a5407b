// TForm12: the module's address and speed.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <optional>

#include "settings/NastavAdr.h"
#include "tests/gui/settings/SettingsFixture.h"
#include "tests/support/CaseNames.h"

namespace settings_test {
namespace {

const QString kAddressMessage = QStringLiteral(" Adresa modulu musí být v rozsahu 0-255.");
const QString kBaudMessage =
    QStringLiteral(" Komunikační rychlost musí být v rozsahu 600Bd-115200Bd.");

// A missing label gives a text that no expectation matches, so the test reports a plain difference
// instead of using a null pointer.
QString LabelText(QWidget& dialog, int number) {
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("Label%1").arg(number));
    return label != nullptr ? label->text() : QStringLiteral("<missing>");
}

TEST_F(DialogTest, Form12ViewAndFirstOpening) {
    auto dialog = Show<TForm12>();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Nastavení komunikační adresy a rychlosti"));
    EXPECT_EQ(LabelText(*dialog, 1), QStringLiteral("Adresa modulu  (0-255)"));
    EXPECT_EQ(LabelText(*dialog, 2), QStringLiteral("Komunikační rychlost"));
    QComboBox* speeds = Combo(*dialog, 1);
    QStringList items;
    for (int i = 0; i < speeds->count(); ++i) items << speeds->itemText(i);
    // The position is the speed code sent to the module, so the order matters: 9600 Bd is code 4
    // and 115200 Bd is code 8.
    EXPECT_EQ(items, (QStringList{"600 Bd", "1200 Bd", "2400 Bd", "4800 Bd", "9600 Bd", "19200 Bd",
                                  "38400 Bd", "57600 Bd", "115200 Bd"}));
    EXPECT_FALSE(speeds->isEditable());

    // Labels left of their fields, address above speed.
    auto* label1 = dialog->findChild<QLabel*>(QStringLiteral("Label1"));
    auto* label2 = dialog->findChild<QLabel*>(QStringLiteral("Label2"));
    EXPECT_LT(label1->geometry().right(), Edit(*dialog, 1)->geometry().left());
    EXPECT_LT(label2->geometry().right(), speeds->geometry().left());
    EXPECT_LT(Edit(*dialog, 1)->geometry().bottom(), speeds->geometry().top());

    // The defaults of a fresh configuration: address 1 and speed code 4.
    EXPECT_EQ(Edit(*dialog, 1)->text(), QStringLiteral("1"));
    EXPECT_EQ(speeds->currentText(), QStringLiteral("9600 Bd"));
}

// What "Zapsat" makes of the address field: the byte written, or the message.
struct AddressCase {
    const char* Text;
    // Empty means that the text is refused. A reserved number could not say that, since all values
    // from 0 to 255 are valid addresses.
    std::optional<uint8_t> Written;
};
// Lets GoogleTest show the typed text when a case fails.
void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << '"' << c.Text << '"';
}

class AddressFieldTest : public DialogTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(AddressFieldTest, ZapsatWritesTheAddressOrRefusesIt) {
    const AddressCase& c = GetParam();
    OpenLink();
    auto dialog = Show<TForm12>();
    // A valid speed, so that a refusal can come only from the address field.
    Combo(*dialog, 1)->setCurrentIndex(8);
    Edit(*dialog, 1)->setText(QString::fromUtf8(c.Text));
    const TModuleConfig before = dialog->Config;
    statuses.clear();

    Click(*dialog, 1);

    if (c.Written) {
        // The address goes to 63 first, then the speed code 8 to 62, each followed by its
        // read-back.
        std::vector<sim::Request> expected = VerifiedWrite(63, *c.Written);
        for (const auto& r : VerifiedWrite(62, 8)) expected.push_back(r);
        EXPECT_EQ(module.Requests(), expected);
        EXPECT_EQ(statuses.last(), kWriteDone);
        EXPECT_EQ(dialog->Config.Address(), *c.Written);
    } else {
        // The fields are checked before anything is sent, so a bad address leaves the module
        // untouched.
        EXPECT_TRUE(module.Requests().empty());
        // The speed list is not looked at, and the image stays as it was.
        EXPECT_EQ(statuses, QStringList{kAddressMessage});
        EXPECT_EQ(dialog->Config, before);
    }
}

// Leading spaces are accepted and "$" marks a hexadecimal number, so "$FF" is 255. The values 256
// and -1 lie just outside the range; "12a" and "1.5" begin with a valid number but are refused as
// a whole.
INSTANTIATE_TEST_SUITE_P(Texts, AddressFieldTest,
                         ::testing::Values(AddressCase{"  7", 7}, AddressCase{"$FF", 255},
                                           AddressCase{"0", 0}, AddressCase{"255", 255},
                                           AddressCase{"", {}}, AddressCase{"256", {}},
                                           AddressCase{"-1", {}}, AddressCase{"12a", {}},
                                           AddressCase{"1.5", {}}),
                         ByText());

TEST_F(DialogTest, Form12BaudCodeAboveEightLeavesTheListEmpty) {
    OpenLink();
    module.Model().SetConfigByte(63, 17);
    // The list ends at code 8, so 9 is the first code without an entry.
    module.Model().SetConfigByte(62, 9);
    auto dialog = Show<TForm12>();

    Click(*dialog, 2);
    EXPECT_EQ(Edit(*dialog, 1)->text(), QStringLiteral("17"));
    EXPECT_EQ(Combo(*dialog, 1)->currentIndex(), -1);
    // The image keeps the code as read even though the list cannot show it.
    EXPECT_EQ(dialog->Config.BaudCode(), 9);

    module.ClearLog();
    statuses.clear();
    // A valid address lets the check get as far as the speed, where the empty selection is
    // refused.
    Edit(*dialog, 1)->setText(QStringLiteral("5"));
    Click(*dialog, 1);
    EXPECT_EQ(statuses, QStringList{kBaudMessage});
    EXPECT_TRUE(module.Requests().empty());
    // The address was taken over before the speed was refused.
    EXPECT_EQ(dialog->Config.Address(), 5);
    // The refused speed does not overwrite the code: the list's index -1 never reaches the image.
    EXPECT_EQ(dialog->Config.BaudCode(), 9);

    // An invalid address is refused first; the image then stays as it was.
    statuses.clear();
    Edit(*dialog, 1)->setText(QStringLiteral("300"));
    Click(*dialog, 1);
    EXPECT_EQ(statuses, QStringList{kAddressMessage});
    // Still the 5 from the attempt before, not 300 or a part of it.
    EXPECT_EQ(dialog->Config.Address(), 5);
}

TEST_F(DialogTest, Form12NewAddressIsWrittenAndReadBackAtTheOldOne) {
    OpenLink();
    auto dialog = Show<TForm12>();
    Edit(*dialog, 1)->setText(QStringLiteral("7"));
    Combo(*dialog, 1)->setCurrentIndex(6);

    Click(*dialog, 1);
    // Puts another number in the field, so that the 7 expected at the end can come only from the
    // module.
    Edit(*dialog, 1)->setText(QStringLiteral("3"));
    Click(*dialog, 2);

    // Four records from the write and two from the read. The new address is just a stored byte
    // here and does not redirect the requests that follow it.
    std::vector<sim::Request> expected = VerifiedWrite(63, 7);
    for (const auto& r : VerifiedWrite(62, 6)) expected.push_back(r);
    expected.push_back(ReadConfigRecord(63));
    expected.push_back(ReadConfigRecord(62));
    EXPECT_EQ(module.Requests(), expected);  // every request to the address in Data
    // Writing a new address to the module leaves the address used for the connection as it was.
    EXPECT_EQ(data.ModuleAddress, kModuleAddress);
    EXPECT_EQ(Edit(*dialog, 1)->text(), QStringLiteral("7"));
    EXPECT_EQ(Combo(*dialog, 1)->currentText(), QStringLiteral("38400 Bd"));
    EXPECT_EQ(statuses.last(), kReadDone);
}

TEST_F(DialogTest, Form12OkStoresTheFieldsAndReopeningShowsThem) {
    auto dialog = Show<TForm12>();
    Edit(*dialog, 1)->setText(QStringLiteral("$FF"));
    Combo(*dialog, 1)->setCurrentIndex(8);
    // Works without a link, as "Ok" moves the fields into data and sends nothing.
    Click(*dialog, 3);
    EXPECT_EQ(data.ModuleConfig.Address(), 255);
    EXPECT_EQ(data.ModuleConfig.BaudCode(), 8);

    // A second dialog object shares nothing with the first but data, so what it shows must have
    // been stored there. The address typed as "$FF" comes back in decimal.
    auto reopened = Show<TForm12>();
    EXPECT_EQ(Edit(*reopened, 1)->text(), QStringLiteral("255"));
    EXPECT_EQ(Combo(*reopened, 1)->currentText(), QStringLiteral("115200 Bd"));
}

}  // namespace
}  // namespace settings_test
