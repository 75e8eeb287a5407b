// The connection dialog against the in-process module: its view, the fields per interface,
// and every road through "Inicializace připojení".
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "link/Dekl.h"
#include "link/Txxx417.h"
#include "main/Pripojeni.h"
#include "tests/gui/main/ConnectionFixture.h"
#include "tests/support/InProcessModule.h"
#include "tests/support/ModuleRecords.h"
#include "ui/Utf8.h"

namespace {

using Call = InProcessModule::Call;

// Builds the record a test expects in the module's request log, so whole requests can be compared
// with ==. The channel, 0 to 2, tells the three identity requests apart, and b0 is the first of
// five data bytes, the others being zero. Identity(1, 1, 4) is thus the second request to address
// 1, carrying the extra byte 4 from the reply before it.
sim::Request Identity(uint8_t address, uint8_t channel, uint8_t b0) {
    return test_support::Record(ReadIdentity, channel, {b0, 0, 0, 0, 0}, address);
}

// Joins the data_ and Open() of the base fixture with a simulated module, so a test drives real
// widgets and then reads three things: the widgets, data_ and the module's log of calls and
// requests. The fields are filled when the dialog opens, so a test sets data_ before it calls
// Open().
class ConnectionDialogTest : public ConnectionFixture {
  protected:
    // Picks an interface as the user does and types into its fields (nullptr leaves a field).
    static void Choose(TForm2& dialog, int kind, const char* edit2 = nullptr,
                       const char* edit3 = nullptr, const char* edit4 = nullptr) {
        // The interface goes first because changing it refills the fields from the data and would
        // overwrite text set earlier. Choosing the index that is already current emits no change
        // signal in Qt, so the fields then keep what opening the dialog put there.
        dialog.ComboBox2->setCurrentIndex(kind);
        if (edit2 != nullptr) dialog.Edit2->setText(Utf8(edit2));
        if (edit3 != nullptr) dialog.Edit3->setText(Utf8(edit3));
        if (edit4 != nullptr) dialog.Edit4->setText(Utf8(edit4));
    }

    static void Initialise(TForm2& dialog) { QTest::mouseClick(dialog.Button1, Qt::LeftButton); }

    // Connects through the LAN converter to the in-process module at its factory address.
    void ConnectLan(TForm2& dialog) {
        // Port 5001 and timeout 1500 differ from the stored defaults 5000 and 2000, so a test can
        // tell typed values from untouched ones. The address must be 1, as the simulated module
        // answers at no other.
        Choose(dialog, ikLanConverter, "127.0.0.1", "5001", "1500");
        dialog.Edit1->setText(QStringLiteral("1"));
        Initialise(dialog);
        // A failed ASSERT leaves just this helper, not the calling test, which goes on with its
        // own checks. The panel text is printed because it holds the dialog's reason for the
        // failure.
        ASSERT_TRUE(data_.LinkUsable()) << dialog.Panel1->text().toStdString();
    }

    // Which of the six interface fields are shown, in the order Label3, Edit2, Label6, Edit3,
    // Label7, Edit4.
    static std::vector<bool> Shown(const TForm2& dialog) {
        std::vector<bool> shown;
        for (const QWidget* field :
             {static_cast<const QWidget*>(dialog.Label3), static_cast<const QWidget*>(dialog.Edit2),
              static_cast<const QWidget*>(dialog.Label6), static_cast<const QWidget*>(dialog.Edit3),
              static_cast<const QWidget*>(dialog.Label7),
              static_cast<const QWidget*>(dialog.Edit4)}) {
            // isVisible() is true only while the parents are visible too, so the dialog has to be
            // open before this is called; otherwise all six entries come out false.
            shown.push_back(field->isVisible());
        }
        return shown;
    }

    // GoogleTest builds a new fixture object for each test, so the log starts empty and a plain
    // Calls().empty() proves that no library was touched. Tests that connect several times in a
    // loop have to clear the log themselves.
    InProcessModule module_;
};

// The parentheses select the constructor that takes a count and a value, giving six entries of
// false; braces would be read as a list of elements.
const std::vector<bool> kNoField(6, false);
// The COM port and the ISA card need one value, so just the first pair, Label3 and Edit2, is
// shown.
const std::vector<bool> kOneField = {true, true, false, false, false, false};
const std::vector<bool> kAllFields(6, true);

// The trailing spaces belong to the expected text, since the module's identity is appended to it
// directly.
const char* const kConnected = "Připojení úspěšně inicializováno. Připojen modul   ";

// ---------------------------------------------------------------------------------------------
// View

TEST_F(ConnectionDialogTest, ViewHasEveryElementWithItsCaptionAndItems) {
    // This dialog has no data and is never shown, so what is checked here comes from its
    // construction alone.
    TForm2 dialog;
    EXPECT_EQ(dialog.objectName(), "Form2");
    EXPECT_EQ(dialog.windowTitle(), Utf8("Připojení modulu"));

    const std::vector<std::pair<const char*, const char*>> captions = {
        {"Label5", "Komunikační rozhraní"},
        {"Label1", "Adresa připojeného modulu"},
        {"Label2", "Komunikační rychlost"},
        {"Label4", "Status připojení"}};
    for (const auto& [name, caption] : captions) {
        // The lookup goes by object name, so it proves the name as well as the widget. ASSERT
        // stops the test before a null label is dereferenced.
        auto* label = dialog.findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), Utf8(caption)) << name;
    }
    // These four are checked for existence alone, because their text depends on the chosen
    // interface or on the connection status.
    for (const char* name : {"Label3", "Label6", "Label7", "Panel1"}) {
        EXPECT_NE(dialog.findChild<QLabel*>(name), nullptr) << name;
    }
    for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4"}) {
        EXPECT_NE(dialog.findChild<QLineEdit*>(name), nullptr) << name;
    }
    const std::vector<std::pair<const char*, const char*>> buttons = {
        {"Button1", "Inicializace připojení"}, {"Button2", "Cancel"}};
    for (const auto& [name, caption] : buttons) {
        auto* button = dialog.findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text(), Utf8(caption)) << name;
    }

    auto items = [](const QComboBox* list) {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
        return texts;
    };
    auto* interfaces = dialog.findChild<QComboBox*>("ComboBox2");
    ASSERT_NE(interfaces, nullptr);
    // The order matters beyond looks: the item index equals the interface kind, which is why the
    // tests can pass a constant such as ikLanConverter to setCurrentIndex.
    EXPECT_EQ(
        items(interfaces),
        QStringList({Utf8("Standardní COMx"), Utf8("ISA karta PCI-417"), Utf8("PCI karta PCI-1417"),
                     Utf8("USB konvertor USB-1417"), Utf8("LAN konvertor RQ-1417")}));
    EXPECT_EQ(interfaces->currentIndex(), 0);
    auto* speeds = dialog.findChild<QComboBox*>("ComboBox1");
    ASSERT_NE(speeds, nullptr);
    EXPECT_EQ(items(speeds), QStringList({"600 Bd", "1200 Bd", "2400 Bd", "4800 Bd", "9600 Bd",
                                          "19200 Bd", "38400 Bd", "57600 Bd", "115200 Bd"}));
    EXPECT_EQ(speeds->currentText(), "9600 Bd");
}

TEST_F(ConnectionDialogTest, LayoutPutsLabelsLeftOfControlsInOrderWithButtonsAtTheBottom) {
    data_.Kind = ikLanConverter;  // every field shown
    auto dialog = Open();
    TForm2& d = *dialog;

    const std::vector<std::pair<QWidget*, QWidget*>> rows = {
        {d.Label5, d.ComboBox2}, {d.Label3, d.Edit2}, {d.Label6, d.Edit3},
        {d.Label7, d.Edit4},     {d.Label1, d.Edit1}, {d.Label2, d.ComboBox1}};
    // Starting at -1 lets the first control sit at y 0 and still count as below the previous row.
    int bottom = -1;
    for (const auto& [label, control] : rows) {
        const QString name = label->objectName();
        EXPECT_LT(label->geometry().right(), control->x()) << name.toStdString();
        // Labels and controls may differ in height, so their vertical centres are compared, with
        // up to 7 pixels of difference allowed.
        EXPECT_LT(qAbs(label->geometry().center().y() - control->geometry().center().y()), 8)
            << name.toStdString();
        EXPECT_GT(control->y(), bottom) << name.toStdString();
        // QRect::bottom() is y + height - 1, so a control that starts directly under the previous
        // one still passes the strict comparison. The coordinates are relative to the parent and
        // can be compared only between widgets with the same parent.
        bottom = control->geometry().bottom();
    }
    EXPECT_GT(d.Label4->y(), bottom);
    EXPECT_GT(d.Panel1->y(), d.Label4->geometry().bottom());
    EXPECT_GT(d.Button1->y(), d.Panel1->geometry().bottom());
    EXPECT_EQ(d.Button1->y(), d.Button2->y());
    EXPECT_LT(d.Button1->geometry().right(), d.Button2->x());
    // The panel spans the content; the buttons sit at its two ends.
    EXPECT_LE(d.Panel1->x(), d.Label5->x());
    EXPECT_GE(d.Panel1->geometry().right(), d.ComboBox2->geometry().right());
    EXPECT_LE(d.Button1->x(), d.Panel1->x());
    EXPECT_GE(d.Button2->geometry().right(), d.Panel1->geometry().right());

    EXPECT_EQ(d.Panel1->frameShape(), QFrame::Panel);
    EXPECT_EQ(d.Panel1->frameShadow(), QFrame::Sunken);
    EXPECT_TRUE(d.Panel1->alignment() & Qt::AlignLeft);
    // Without autoFillBackground Qt does not fill the label from its palette by itself, so the
    // white colour checked next depends on this flag.
    EXPECT_TRUE(d.Panel1->autoFillBackground());
    EXPECT_EQ(d.Panel1->palette().color(d.Panel1->backgroundRole()), QColor(Qt::white));

    // A fixed dialog border with system menu and minimise box.
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
    EXPECT_TRUE(d.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(d.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(d.windowFlags() & Qt::WindowMaximizeButtonHint);
}

// ---------------------------------------------------------------------------------------------
// FormShow and ComboBox2Change

struct ShowCase {
    // One stored interface kind and what the dialog must make of it. The name becomes part of the
    // test's name, so it has to be unique and purely alphanumeric.
    const char* name;
    InterfaceKind stored;
    InterfaceKind kind;  // after FormShow
    // The expected index in the interface list, where -1 means that no item is selected.
    int item;
    std::vector<bool> shown;
    // The list may be shorter than the number of visible fields: the test compares just the pairs
    // given here, as in TwelveIsLan, which lists one pair of three.
    std::vector<const char*> texts;  // Label3, Edit2, Label6, Edit3, Label7, Edit4 when shown
};
// GoogleTest finds this overload through the type's namespace and prints the case name in its
// messages. Without it, a failure would show the bytes of the struct.
void PrintTo(const ShowCase& c, std::ostream* os) {
    *os << c.name;
}

class ConnectionDialogShowTest : public ConnectionDialogTest,
                                 public ::testing::WithParamInterface<ShowCase> {};

TEST_P(ConnectionDialogShowTest, ShowsTheFieldsOfTheStoredKind) {
    const ShowCase& c = GetParam();
    data_.Kind = c.stored;
    // The address, rate and status are chosen to differ from the defaults, so the checks below
    // cannot pass on values the dialog would show anyway.
    data_.ModuleAddress = 17;
    data_.BaudRate = 57600;
    data_.LinkStatusText = "V pořádku";
    auto dialog = Open();

    EXPECT_EQ(data_.Kind, c.kind);
    EXPECT_EQ(dialog->ComboBox2->currentIndex(), c.item);
    EXPECT_EQ(Shown(*dialog), c.shown);
    const QLabel* labels[] = {dialog->Label3, dialog->Label6, dialog->Label7};
    const QLineEdit* edits[] = {dialog->Edit2, dialog->Edit3, dialog->Edit4};
    // The texts come in pairs of label and field, so i = 1 reads texts[2] for Label6 and texts[3]
    // for Edit3. An empty list skips the loop.
    for (std::size_t i = 0; i < c.texts.size() / 2; ++i) {
        EXPECT_EQ(labels[i]->text(), Utf8(c.texts[2 * i])) << i;
        EXPECT_EQ(edits[i]->text(), Utf8(c.texts[2 * i + 1])) << i;
    }
    EXPECT_EQ(dialog->Edit1->text(), "17");
    EXPECT_EQ(dialog->ComboBox1->currentText(), "57600 Bd");
    // Selecting the stored kind is no change of interface by the user.
    EXPECT_EQ(dialog->Panel1->text(), Utf8("V pořádku"));
    // Opening the dialog fills the fields but must not load a library; that waits for the button.
    EXPECT_TRUE(module_.Calls().empty());
}

// The expected kinds match keeping the low three bits: 9 is 8 + 1 and becomes 1, the ISA card, and
// 12 is 8 + 4 and becomes 4, the LAN converter. Kinds 5 and 7 stay as they are but have no item,
// so nothing is selected and no field is shown.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ConnectionDialogShowTest,
    ::testing::Values(
        ShowCase{"Com", 0, 0, 0, kOneField, {"Číslo portu COMx", "1"}},
        ShowCase{"Isa", 1, 1, 1, kOneField, {"Bázová adresa PCI-417", "300h"}},
        ShowCase{"Pci", 2, 2, 2, kNoField, {}}, ShowCase{"Usb", 3, 3, 3, kNoField, {}},
        ShowCase{"Lan",
                 4,
                 4,
                 4,
                 kAllFields,
                 {"IP adresa", "192.168.0.99", "UDP port", "5000", "UDP timeout", "2000"}},
        ShowCase{"Five", 5, 5, -1, kNoField, {}}, ShowCase{"Seven", 7, 7, -1, kNoField, {}},
        ShowCase{"NineIsIsa", 9, 1, 1, kOneField, {"Bázová adresa PCI-417", "300h"}},
        ShowCase{"TwelveIsLan", 12, 4, 4, kAllFields, {"IP adresa", "192.168.0.99"}}),
    [](const ::testing::TestParamInfo<ShowCase>& info) { return info.param.name; });

TEST_F(ConnectionDialogTest, ShowsTheIsaBaseInUpperCaseHexWithAtLeastThreeDigits) {
    // The values cover both sides of the minimum width: 0x5 is padded to 005h, while 0xABCD keeps
    // its four digits and is not cut to three.
    const std::vector<std::pair<uint16_t, const char*>> cases = {
        {0x2A0, "2A0h"}, {0x5, "005h"}, {0x0, "000h"}, {0xABCD, "ABCDh"}, {0x300, "300h"}};
    data_.Kind = ikIsaCard;
    for (const auto& [base, text] : cases) {
        data_.IsaBaseAddress = base;
        // The fields are filled on opening, so every stored value needs a dialog of its own.
        auto dialog = Open();
        EXPECT_EQ(dialog->Edit2->text(), text);
    }
}

TEST_F(ConnectionDialogTest, PreselectsTheSpeedOfTheStoredRate) {
    // 12345 is not in the list and falls back to 9600 Bd. Because each round opens a fresh dialog,
    // this cannot be a selection left over from the round before.
    const std::vector<std::pair<uint32_t, const char*>> cases = {
        {600, "600 Bd"}, {115200, "115200 Bd"}, {9600, "9600 Bd"}, {12345, "9600 Bd"}};
    for (const auto& [rate, item] : cases) {
        data_.BaudRate = rate;
        auto dialog = Open();
        EXPECT_EQ(dialog->ComboBox1->currentText(), item) << rate;
    }
}

TEST_F(ConnectionDialogTest, ChangingTheInterfaceRefillsFieldsFromDataAndChangesNoData) {
    data_.IpAddress = "10.0.0.7";
    data_.IsaBaseAddress = 0x2A0;
    auto dialog = Open();
    TForm2& d = *dialog;

    // No texts are passed, so the fields show purely what the change of interface filled in.
    Choose(d, ikLanConverter);
    EXPECT_EQ(Shown(d), kAllFields);
    EXPECT_EQ(d.Edit2->text(), "10.0.0.7");
    // These edits are never confirmed with the button. They exist to be lost when the interface
    // changes, which shows that the fields are refilled from data_ and not remembered per
    // interface.
    d.Edit2->setText("typed");
    d.Edit3->setText("1");

    Choose(d, ikIsaCard);
    EXPECT_EQ(Shown(d), kOneField);
    EXPECT_EQ(d.Label3->text(), Utf8("Bázová adresa PCI-417"));
    EXPECT_EQ(d.Edit2->text(), "2A0h");

    Choose(d, ikLanConverter);  // what was typed before is replaced
    EXPECT_EQ(d.Edit2->text(), "10.0.0.7");
    EXPECT_EQ(d.Edit3->text(), "5000");

    Choose(d, ikUsbConverter);
    EXPECT_EQ(Shown(d), kNoField);

    const QString status = d.Panel1->text();
    // Index -1 clears the selection, which also counts as a change and puts a message in the
    // panel. The first pair of fields is then visible, unlike after opening with the stored kind
    // 5, where none is.
    Choose(d, -1);
    EXPECT_EQ(d.Panel1->text(), Utf8("Neznámý typ rozhraní"));
    EXPECT_EQ(Shown(d), kOneField);
    EXPECT_NE(status, d.Panel1->text());

    // After five changes of interface and some typing, the data still holds what was there before,
    // because values are written on initialisation and not on selection.
    EXPECT_EQ(data_.Kind, ikStandardCom);
    EXPECT_EQ(data_.IpAddress, "10.0.0.7");
    EXPECT_EQ(data_.UdpPort, 5000u);
    EXPECT_EQ(data_.IsaBaseAddress, 0x2A0);
    EXPECT_TRUE(module_.Calls().empty());
}

TEST_F(ConnectionDialogTest, WithoutDataNothingHappens) {
    // Data is not assigned here, unlike in the dialogs from Open(). Showing the dialog, changing
    // the interface and pressing the button all have to cope with that and leave the panel empty.
    TForm2 dialog;
    dialog.show();
    EXPECT_TRUE(dialog.Panel1->text().isEmpty());
    EXPECT_TRUE(dialog.Edit1->text().isEmpty());
    dialog.ComboBox2->setCurrentIndex(ikLanConverter);
    Initialise(dialog);
    EXPECT_TRUE(dialog.Panel1->text().isEmpty());
    EXPECT_TRUE(module_.Calls().empty());
}

TEST_F(ConnectionDialogTest, CancelClosesTheDialogAndKeepsData) {
    auto dialog = Open();
    dialog->Edit1->setText("99");
    QTest::mouseClick(dialog->Button2, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    // The typed 99 is dropped: the address stays at its default 0, as closing with Button2 does
    // not copy the fields.
    EXPECT_EQ(data_.ModuleAddress, 0);
    EXPECT_TRUE(module_.Calls().empty());
}

// ---------------------------------------------------------------------------------------------
// A successful connection

TEST_F(ConnectionDialogTest, SuccessfulConnectionMakesTheExactCallsAndStoresTheLink) {
    auto dialog = Open();
    ConnectLan(*dialog);
    const uint32_t h = module_.CurrentHandle();
    ASSERT_NE(h, 0u);

    // The library is loaded by interface kind, Init gets the port and timeout, and SetConfig gets
    // the new handle with the rate and its time. After Init, SetConfig and each Send comes an
    // Error call with that call's result, here 0, so the log alternates from the second entry on.
    const std::vector<Call> calls = {{"Load", {ikLanConverter}},
                                     {"Init", {5001, 1500}},
                                     {"Error", {0}},
                                     {"SetConfig", {h, 9600, 200, 2}},
                                     {"Error", {0}},
                                     {"Send", {h}},
                                     {"Error", {0}},
                                     {"Send", {h}},
                                     {"Error", {0}},
                                     {"Send", {h}},
                                     {"Error", {0}}};
    EXPECT_EQ(module_.Calls(), calls);
    EXPECT_EQ(module_.InitIpText(), "127.0.0.1");
    // The module's extra byte of each reply (a reply counter) goes out with the next request.
    const std::vector<sim::Request> requests = {Identity(1, 0, 0), Identity(1, 1, 1),
                                                Identity(1, 2, 2)};
    EXPECT_EQ(module_.Requests(), requests);

    // The name is padded to eight bytes, here "RQ-270" and two spaces, and is followed by " v."
    // and the version. That is where the three spaces before the v come from.
    EXPECT_EQ(dialog->Panel1->text(), Utf8(kConnected) + "RQ-270   v.1.03");
    EXPECT_TRUE(data_.LinkReady);
    EXPECT_EQ(data_.LinkHandle, h);
    EXPECT_EQ(data_.Kind, ikLanConverter);
    EXPECT_EQ(data_.ModuleAddress, 1);
    EXPECT_EQ(data_.BaudRate, 9600u);
    EXPECT_EQ(data_.ModuleName, "RQ-270   v.1.03");
    EXPECT_EQ(data_.LinkStatusText, "V pořádku");
    EXPECT_EQ(data_.IpAddress, "127.0.0.1");
    EXPECT_EQ(data_.UdpPort, 5001u);
    EXPECT_EQ(data_.UdpTimeout, 1500u);
    // Words 1 and 2 of the parameter block are the port and timeout that Init received; the words
    // from 4 up must stay zero.
    EXPECT_EQ(data_.LinkParams[1], 5001u);
    EXPECT_EQ(data_.LinkParams[2], 1500u);
    for (int word = 4; word < kLinkParamWords; ++word) EXPECT_EQ(data_.LinkParams[word], 0u);

    // Re-initialising ends the old link first; B0 starts from 0 again, then carries.
    module_.ClearLog();
    Initialise(*dialog);
    ASSERT_GE(module_.Calls().size(), 3u);
    EXPECT_EQ(module_.Calls()[0], (Call{"Done", {h}}));
    EXPECT_EQ(module_.Calls()[1], (Call{"Unload", {ikLanConverter}}));
    EXPECT_EQ(module_.Calls()[2], (Call{"Load", {ikLanConverter}}));
    // The module's reply counter runs on across connections. The first run used 1 to 3, so the
    // replies now bring 4 and 5, which go out with the second and third requests, while the first
    // request starts from 0 again.
    const std::vector<sim::Request> again = {Identity(1, 0, 0), Identity(1, 1, 4),
                                             Identity(1, 2, 5)};
    EXPECT_EQ(module_.Requests(), again);
    EXPECT_TRUE(data_.LinkUsable());
    EXPECT_EQ(data_.LinkHandle, module_.CurrentHandle());
    // The second Load was preceded by an Unload, so one library remains loaded and not two.
    EXPECT_EQ(module_.LoadedCount(), 1);
}

struct IdentityCase {
    const char* name;
    std::string moduleName;  // Windows-1250 bytes, eight
    std::string version;
    std::string identity;  // UTF-8
};
void PrintTo(const IdentityCase& c, std::ostream* os) {
    *os << c.name;
}

class ConnectionDialogIdentityTest : public ConnectionDialogTest,
                                     public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(ConnectionDialogIdentityTest, IdentityIsNameVersionFromTheThreeReplies) {
    const IdentityCase& c = GetParam();
    // The identity has to be in the simulated module before the button is pressed, since the
    // dialog reads it while connecting.
    module_.Model().SetIdentity(c.moduleName, c.version);
    auto dialog = Open();
    Choose(*dialog, ikPciCard);
    dialog->Edit1->setText("1");
    Initialise(*dialog);

    EXPECT_EQ(data_.ModuleName, c.identity);
    EXPECT_EQ(dialog->Panel1->text(), Utf8(kConnected) + QString::fromStdString(c.identity));
    EXPECT_TRUE(data_.LinkUsable());
}

// The literals are split because a hex escape swallows all hex digits that follow: "\xC8E" would
// be a single escape. Windows-1250 bytes C8 and 9A must arrive as UTF-8 Č and š. The case with a
// zero byte gives explicit lengths, as a string built from a plain pointer would end at that byte;
// its result has 8 + 3 + 4 = 15 bytes.
INSTANTIATE_TEST_SUITE_P(
    Replies, ConnectionDialogIdentityTest,
    ::testing::Values(IdentityCase{"Plain", "ABCDEFGH", "1.03", "ABCDEFGH v.1.03"},
                      IdentityCase{"CzechLetters",
                                   "\xC8"
                                   "ERPADLO",
                                   "2.\x9A"
                                   "0",
                                   "ČERPADLO v.2.š0"},
                      IdentityCase{"ZeroBytesCount", std::string("AB\0DEFGH", 8), "1.03",
                                   std::string("AB\0DEFGH v.1.03", 15)}),
    [](const ::testing::TestParamInfo<IdentityCase>& info) { return info.param.name; });

TEST_F(ConnectionDialogTest, SpeedItemGivesSetConfigItsRateAndTime) {
    struct Case {
        int item;
        uint32_t rate;
        uint32_t time;
    };
    // The time depends on the rate: 1000 at 600 Bd, 500 at 2400, 200 at 9600 and 100 at 57600 and
    // 115200. The items are taken out of order so that a selection carried over from the previous
    // round would show.
    for (const Case& c : {Case{7, 57600, 100}, Case{0, 600, 1000}, Case{4, 9600, 200},
                          Case{8, 115200, 100}, Case{2, 2400, 500}}) {
        // Without this the search below would find the SetConfig call of the first round again.
        module_.ClearLog();
        auto dialog = Open();
        Choose(*dialog, ikUsbConverter);
        dialog->Edit1->setText("1");
        dialog->ComboBox1->setCurrentIndex(c.item);
        Initialise(*dialog);
        const uint32_t h = module_.CurrentHandle();
        const auto& calls = module_.Calls();
        // The call is looked up by name because its position varies: when an older link is closed
        // first, Done and Unload come before Load.
        const auto setConfig = std::find_if(
            calls.begin(), calls.end(), [](const Call& call) { return call.Name == "SetConfig"; });
        ASSERT_NE(setConfig, calls.end()) << c.rate;
        EXPECT_EQ(setConfig->Args, (std::vector<uint32_t>{h, c.rate, c.time, 2})) << c.rate;
        EXPECT_EQ(data_.BaudRate, c.rate);
        EXPECT_TRUE(data_.LinkUsable()) << c.rate;
    }
}

// ---------------------------------------------------------------------------------------------
// Parameters of the interfaces

struct ValueCase {
    // One typed port or base address followed through three places: what Init receives, what the
    // field shows afterwards and what the data keeps. They can differ, as the data may hold fewer
    // bits than Init gets.
    const char* name;
    InterfaceKind kind;
    const char* typed;
    uint32_t initValue;
    const char* shown;
    uint32_t stored;  // ComPortNumber or IsaBaseAddress
};
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

class ConnectionDialogValueTest : public ConnectionDialogTest,
                                  public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ConnectionDialogValueTest, PortOrBaseIsReadNormalisedAndHandedToInit) {
    const ValueCase& c = GetParam();
    auto dialog = Open();
    Choose(*dialog, c.kind, c.typed);
    // The module address is left at its stored value 0, where no module answers, so this test does
    // not ask for a usable link. The values are checked even though the connection then fails.
    Initialise(*dialog);

    ASSERT_GE(module_.Calls().size(), 2u);
    EXPECT_EQ(module_.Calls()[1], (Call{"Init", {c.initValue}}));
    EXPECT_EQ(data_.LinkParams[0], c.initValue);
    EXPECT_EQ(dialog->Edit2->text(), c.shown);
    EXPECT_EQ(c.kind == ikIsaCard ? data_.IsaBaseAddress : data_.ComPortNumber, c.stored);
    EXPECT_EQ(data_.Kind, c.kind);
}

// An ISA base needs hex digits and a closing h within four characters; anything else becomes 300h.
// A COM port that is not a number becomes 1, and $ introduces hex, so "$10" is 16. Init gets the
// low 16 bits and the data the low byte: 300 goes to Init whole but is stored as 300 - 256 = 44,
// and -1 turns into 65535 and 255.
INSTANTIATE_TEST_SUITE_P(
    Fields, ConnectionDialogValueTest,
    ::testing::Values(ValueCase{"IsaWithH", 1, "2A0h", 0x2A0, "2A0h", 0x2A0},
                      ValueCase{"IsaSmallLetters", 1, "2a0h", 0x2A0, "2A0h", 0x2A0},
                      ValueCase{"IsaWithoutH", 1, "2A0", 0x300, "300h", 0x300},
                      ValueCase{"IsaEmpty", 1, "", 0x300, "300h", 0x300},
                      ValueCase{"IsaNotHex", 1, "XYZh", 0x300, "300h", 0x300},
                      ValueCase{"IsaFiveCharacters", 1, "2A0hh", 0x300, "300h", 0x300},
                      ValueCase{"ComLetters", 0, "abc", 1, "1", 1},
                      ValueCase{"ComNumber", 0, "3", 3, "3", 3},
                      ValueCase{"ComHex", 0, "$10", 16, "16", 16},
                      ValueCase{"ComLowByteStored", 0, "300", 300, "300", 44},
                      ValueCase{"ComLow16Bits", 0, "65537", 1, "1", 1},
                      ValueCase{"ComNegative", 0, "-1", 0xFFFF, "65535", 255}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return info.param.name; });

TEST_F(ConnectionDialogTest, ModuleAddressIsTheLowByteOfTheTypedInteger) {
    // The low byte of 300 is 300 - 256 = 44 and that of -1 is 255; text that is no number gives 0,
    // and a leading space is accepted. " 1" has to stay last: it connects and stores address 1,
    // after which the check for a stored 0 would fail in later rounds.
    const std::vector<std::pair<const char*, uint8_t>> cases = {
        {"300", 44}, {"abc", 0}, {"$FF", 255}, {"-1", 255}, {" 1", 1}};
    for (const auto& [typed, address] : cases) {
        module_.ClearLog();
        auto dialog = Open();
        Choose(*dialog, ikPciCard);
        dialog->Edit1->setText(typed);
        Initialise(*dialog);
        EXPECT_EQ(dialog->Edit1->text(), QString::number(address)) << typed;
        // Stops before the first request is read from an empty list.
        ASSERT_FALSE(module_.Requests().empty()) << typed;
        EXPECT_EQ(module_.Requests()[0].Address, address) << typed;
        // Only the module at address 1 answers.
        EXPECT_EQ(data_.LinkUsable(), address == 1) << typed;
        if (address != 1) {
            EXPECT_EQ(dialog->Panel1->text(), Utf8("modul neodpověděl v nastaveném čase")) << typed;
            EXPECT_EQ(data_.ModuleAddress, 0) << typed;
        }
    }
}

// The last three members describe the data after the button was pressed. On a rejected field they
// show how far the check got: fields before it are stored, while that field and those after it
// keep their defaults.
struct LanCase {
    const char* name;
    const char* ip;
    const char* port;
    const char* timeout;
    const char* panel;  // nullptr: the link opens
    std::string ipStored;
    uint32_t portStored;
    uint32_t timeoutStored;
};
void PrintTo(const LanCase& c, std::ostream* os) {
    *os << c.name;
}

class ConnectionDialogLanTest : public ConnectionDialogTest,
                                public ::testing::WithParamInterface<LanCase> {};

TEST_P(ConnectionDialogLanTest, LanFieldsAreCheckedInOrderBeforeAnyLibraryIsLoaded) {
    const LanCase& c = GetParam();
    auto dialog = Open();
    Choose(*dialog, ikLanConverter, c.ip, c.port, c.timeout);
    dialog->Edit1->setText("1");
    Initialise(*dialog);

    EXPECT_EQ(data_.Kind, ikLanConverter);
    EXPECT_EQ(data_.IpAddress, c.ipStored);
    EXPECT_EQ(data_.UdpPort, c.portStored);
    EXPECT_EQ(data_.UdpTimeout, c.timeoutStored);
    if (c.panel != nullptr) {
        EXPECT_EQ(dialog->Panel1->text(), Utf8(c.panel));
        EXPECT_TRUE(module_.Calls().empty());
        // A rejected field leaves the parameter block zeroed, so no half-filled block remains for
        // a later Init.
        EXPECT_EQ(data_.LinkParams, LinkParamBlock{});
        EXPECT_FALSE(data_.LinkReady);
    } else {
        ASSERT_TRUE(data_.LinkUsable()) << dialog->Panel1->text().toStdString();
        EXPECT_EQ(module_.Calls()[1], (Call{"Init", {c.portStored, c.timeoutStored}}));
        EXPECT_EQ(module_.InitIpText(), c.ipStored);
    }
}

// The order of the checks is visible in the stored values. In TimeoutLetters the port "$7" is
// already stored as 7 when "x" is refused, so the timeout stays 2000; in EmptyIp nothing is stored
// at all. Ports and timeouts may go up to 65535, and a timeout of 500 is raised to 1000 instead of
// being refused.
INSTANTIATE_TEST_SUITE_P(
    Fields, ConnectionDialogLanTest,
    ::testing::Values(LanCase{"EmptyIp", "", "5001", "1500", "Neplatná IP adresa", "192.168.0.99",
                              5000, 2000},
                      LanCase{"PortAbove16Bits", "10.0.0.5", "65536", "1500", "Neplatný UDP port",
                              "10.0.0.5", 5000, 2000},
                      LanCase{"PortNegative", "10.0.0.5", "-1", "1500", "Neplatný UDP port",
                              "10.0.0.5", 5000, 2000},
                      LanCase{"PortLetters", "10.0.0.5", "abc", "1500", "Neplatný UDP port",
                              "10.0.0.5", 5000, 2000},
                      LanCase{"TimeoutAbove16Bits", "10.0.0.5", "5001", "65536",
                              "Neplatný UDP timeout", "10.0.0.5", 5001, 2000},
                      LanCase{"TimeoutLetters", "10.0.0.5", "$7", "x", "Neplatný UDP timeout",
                              "10.0.0.5", 7, 2000},
                      LanCase{"ShortTimeoutBecomes1000", "127.0.0.1", "5001", "500", nullptr,
                              "127.0.0.1", 5001, 1000},
                      LanCase{"LargestValues", "127.0.0.1", "65535", "65535", nullptr, "127.0.0.1",
                              65535, 65535}),
    [](const ::testing::TestParamInfo<LanCase>& info) { return info.param.name; });

TEST_F(ConnectionDialogTest, NoInterfaceSelectedStopsBeforeAnyLibrary) {
    // Kind 6 has no item in the list, so the dialog opens with nothing selected.
    data_.Kind = 6;
    auto dialog = Open();
    Initialise(*dialog);
    EXPECT_EQ(dialog->Panel1->text(), Utf8("Neznámý typ rozhraní"));
    // No selection is index -1, and its low byte, 255, is what ends up as the stored kind.
    EXPECT_EQ(data_.Kind, 255);
    EXPECT_TRUE(module_.Calls().empty());
}

// ---------------------------------------------------------------------------------------------
// Re-initialisation

TEST_F(ConnectionDialogTest, ReinitialisingClosesTheOldLinkFirstEvenWhenParametersFail) {
    {
        auto dialog = Open();
        ConnectLan(*dialog);
        const uint32_t h = data_.LinkHandle;
        module_.ClearLog();

        // Just the port is made invalid. The old link is closed before the fields are checked, so
        // a typing mistake is enough to lose a working connection.
        dialog->Edit3->setText("65536");
        Initialise(*dialog);
        const std::vector<Call> calls = {{"Done", {h}}, {"Unload", {ikLanConverter}}};
        EXPECT_EQ(module_.Calls(), calls);
        EXPECT_EQ(dialog->Panel1->text(), Utf8("Neplatný UDP port"));
        EXPECT_FALSE(data_.LinkReady);
        EXPECT_EQ(data_.LinkHandle, 0u);  // as Done left it
        EXPECT_EQ(module_.LoadedCount(), 0);
        // The last successful connection is still described.
        EXPECT_EQ(data_.ModuleName, "RQ-270   v.1.03");
        EXPECT_EQ(data_.LinkStatusText, "V pořádku");
    }
    // The inner block has destroyed the first dialog. The new one shows the stored status and not
    // the last error, which lived in the old panel alone; the status text can therefore read "V
    // pořádku" while the link is unusable.
    auto again = Open();
    EXPECT_EQ(again->Panel1->text(), Utf8("V pořádku"));
    EXPECT_FALSE(data_.LinkUsable());
}

TEST_F(ConnectionDialogTest, ReinitialisingWithAnotherKindClosesWithTheOldKind) {
    auto dialog = Open();
    ConnectLan(*dialog);
    const uint32_t h = data_.LinkHandle;
    module_.ClearLog();
    Choose(*dialog, ikPciCard);
    Initialise(*dialog);
    ASSERT_GE(module_.Calls().size(), 3u);
    EXPECT_EQ(module_.Calls()[0], (Call{"Done", {h}}));
    // The library is released under the kind it was loaded with. If the newly chosen kind were
    // stored before the old link is closed, this Unload would name the PCI card instead.
    EXPECT_EQ(module_.Calls()[1], (Call{"Unload", {ikLanConverter}}));
    EXPECT_EQ(module_.Calls()[2], (Call{"Load", {ikPciCard}}));
    EXPECT_TRUE(data_.LinkUsable());
    EXPECT_EQ(data_.Kind, ikPciCard);
}

// ---------------------------------------------------------------------------------------------
// Failures of the library

struct FailureCase {
    const char* name;
    // A plain function pointer, which a lambda without captures converts to; a case therefore
    // cannot capture anything and works through the module it is given.
    void (*inject)(InProcessModule&);
    const char* panel;
    std::vector<std::string> tail;  // the last library calls
    // Requests that reached the module, counting the one that failed.
    int requests;
};
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ConnectionDialogFailureTest : public ConnectionDialogTest,
                                    public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ConnectionDialogFailureTest, FailureShowsItsTextAndLeavesTheLinkUnusable) {
    const FailureCase& c = GetParam();
    c.inject(module_);
    auto dialog = Open();
    Choose(*dialog, ikPciCard);
    dialog->Edit1->setText("1");
    Initialise(*dialog);

    EXPECT_EQ(dialog->Panel1->text(), Utf8(c.panel));
    EXPECT_FALSE(data_.LinkReady);
    EXPECT_EQ(data_.LinkHandle, 0u);
    EXPECT_EQ(module_.LoadedCount(), 0);
    EXPECT_EQ(static_cast<int>(module_.Requests().size()), c.requests);
    const auto names = module_.CallNames();
    // Guards the iterator arithmetic below, which would step before the beginning if the log were
    // shorter than the expected tail.
    ASSERT_GE(names.size(), c.tail.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - static_cast<long>(c.tail.size()), names.end()),
              c.tail);
    // Only a success changes what the main window shows.
    EXPECT_EQ(data_.ModuleName, "");
    EXPECT_EQ(data_.ModuleAddress, 0);
    EXPECT_EQ(data_.BaudRate, 9600u);
    EXPECT_EQ(data_.LinkStatusText, "Připojení modulu dosud neinicializováno");
}

// The tail shows how much has to be undone at each stage. A library that did not load needs
// nothing, one without a needed export is just unloaded, and from SetConfig on there is an open
// link, so Done comes before Unload. FailRequestAt takes the number of the request and the error
// code, so the third identity failing leaves three requests in the log.
INSTANTIATE_TEST_SUITE_P(
    Faults, ConnectionDialogFailureTest,
    ::testing::Values(
        FailureCase{"LibraryMissing",
                    [](InProcessModule& m) { m.FailLoad(true); },
                    "Chyba inicializace připojení - chyba inicializace knihovny TPCI1417.DLL",
                    {"Load"},
                    0},
        FailureCase{"ExportMissing",
                    [](InProcessModule& m) { m.OmitExport("_Done"); },
                    "Chyba inicializace připojení - chybná knihovna TPCI1417.DLL",
                    {"Load", "Unload"},
                    0},
        FailureCase{"SetConfigFails",
                    [](InProcessModule& m) { m.FailSetConfig(25); },
                    "Chyba inicializace připojení - port nepodporuje zvolenou rychlost",
                    {"SetConfig", "Error", "Done", "Unload"},
                    0},
        FailureCase{"FirstIdentityFails",
                    [](InProcessModule& m) { m.FailRequestAt(1, 1); },
                    "modul neodpověděl v nastaveném čase",
                    {"Send", "Error", "Done", "Unload"},
                    1},
        FailureCase{"SecondIdentityFails",
                    [](InProcessModule& m) { m.FailRequestAt(2, 2); },
                    "chyba kontrolního součtu (CRC) v odpovědi modulu",
                    {"Send", "Error", "Done", "Unload"},
                    2},
        FailureCase{"ThirdIdentityFails",
                    [](InProcessModule& m) { m.FailRequestAt(3, 4); },
                    "modul příkaz odmítl",
                    {"Send", "Error", "Done", "Unload"},
                    3}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(ConnectionDialogTest, FailedInitShowsTheLibraryTextAndTheNextAttemptReleasesTheLibrary) {
    module_.FailInit(26);
    auto dialog = Open();
    Choose(*dialog, ikUsbConverter);
    Initialise(*dialog);
    EXPECT_EQ(dialog->Panel1->text(),
              Utf8("Chyba inicializace připojení - pro toto rozhraní není v mapě portů "
                   "(ports.map) určeno zařízení"));
    EXPECT_FALSE(data_.LinkReady);
    // Unlike the later failures, a failed Init is not followed by Unload: the library stays loaded
    // until the next attempt releases it.
    EXPECT_EQ(module_.CallNames(), (std::vector<std::string>{"Load", "Init", "Error"}));

    // Repeated failures do not pile up loaded libraries.
    Initialise(*dialog);
    Initialise(*dialog);
    // Three attempts have failed by now, yet one library is loaded, since each new attempt
    // releases the one left by the attempt before.
    EXPECT_EQ(module_.LoadedCount(), 1);
    EXPECT_FALSE(data_.LinkUsable());

    // And a later success still works.
    module_.FailInit(0);
    dialog->Edit1->setText("1");
    Initialise(*dialog);
    EXPECT_TRUE(data_.LinkUsable());
    EXPECT_EQ(module_.LoadedCount(), 1);
}

// A library whose Init looks at the dialog: the user must have been told already.
struct WatchingLibrary : rqlink::LibraryLoader {
    static inline TForm2* dialog = nullptr;
    static inline int paints = 0;  // paint events of Panel1 so far
    static inline QString textAtInit;
    // Stays -1 if Init is never reached, so the check for at least one paint fails in that case
    // too.
    static inline int paintsAtInit = -1;

    static uint32_t RQ_STDCALL Init(uint32_t*) {
        textAtInit = dialog->Panel1->text();
        paintsAtInit = paints;
        // A non-zero result makes the attempt end here, and the dialog then asks Error for the
        // text.
        return 20;
    }
    static uint32_t RQ_STDCALL Error(uint32_t, uint32_t* text) {
        text[0] = 0;
        // The text is passed as one character per word: x in word 1, ended by the zero in word 2.
        // It comes back at the end of the panel's message.
        text[1] = 'x';
        text[2] = 0;
        return 0;
    }
    static uint32_t RQ_STDCALL Other() { return 0; }

    void* Load(const std::string&) override { return this; }
    void* Symbol(void*, const std::string& name) override {
        if (name == "TPCI1417_Init") return reinterpret_cast<void*>(&Init);
        if (name == "TPCI1417_Error") return reinterpret_cast<void*>(&Error);
        // All other names resolve too, because a library with an export that cannot be found is
        // rejected before Init is called.
        return reinterpret_cast<void*>(&Other);
    }
    void Unload(void*) override {}
};

class PaintCounter : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++WatchingLibrary::paints;
        // Returning false passes the event on, so the panel is still painted and counting does not
        // disturb it.
        return false;
    }
};

TEST(ConnectionDialogPanelTest, PanelIsRepaintedWithItsTextBeforeTheLibraryIsCalled) {
    WatchingLibrary library;
    rqlink::SetLibraryLoader(&library);
    TData data;
    SetDefaults(&data);
    data.Kind = ikPciCard;
    TForm2 dialog;
    dialog.Data = &data;
    dialog.show();
    // The first paint has to be over before the counter is installed; otherwise it could be
    // counted later and hide that the panel was not repainted for the new text.
    QCoreApplication::processEvents();  // the first paint of the dialog
    PaintCounter counter;
    dialog.Panel1->installEventFilter(&counter);
    // Must be set before the click, as Init reads the panel through this pointer.
    WatchingLibrary::dialog = &dialog;

    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    // The loader is shared by the whole program and library is a local object, so the pointer is
    // withdrawn before the object goes out of scope.
    rqlink::SetLibraryLoader(nullptr);

    EXPECT_EQ(WatchingLibrary::textAtInit, Utf8("Probíhá inicializace připojení"));
    // Init runs inside the click handler, before control returns to the event loop. A paint
    // counted by then means the panel was repainted at once and not merely scheduled, so the user
    // sees the text while the library is busy.
    EXPECT_GE(WatchingLibrary::paintsAtInit, 1) << "the panel was not repainted at once";
    EXPECT_EQ(dialog.Panel1->text(), Utf8("Chyba inicializace připojení - x"));
}

}  // namespace

// Back to the COM port after another interface: index 0 is an interface like the others.
TEST_F(ConnectionDialogTest, SwitchingBackToTheComPortShowsItsStoredNumberAndInitUsesIt) {
    // Starting on the LAN converter makes the later choice of index 0 a real change; a list
    // already at 0 would emit no signal. Port 3 differs from the default 1, so the field and Init
    // must have taken it from the data.
    data_.Kind = ikLanConverter;
    data_.ComPortNumber = 3;
    auto dialog = Open();
    TForm2& d = *dialog;
    ASSERT_EQ(d.ComboBox2->currentIndex(), ikLanConverter);
    ASSERT_EQ(Shown(d), kAllFields);

    Choose(d, ikStandardCom);
    EXPECT_EQ(d.ComboBox2->currentText(), Utf8("Standardní COMx"));
    EXPECT_EQ(Shown(d), kOneField);
    EXPECT_EQ(d.Label3->text(), Utf8("Číslo portu COMx"));
    EXPECT_EQ(d.Edit2->text(), "3");

    Initialise(d);
    ASSERT_GE(module_.Calls().size(), 2u);
    EXPECT_EQ(module_.Calls()[1], (Call{"Init", {3}}));
    EXPECT_EQ(data_.Kind, ikStandardCom);
    EXPECT_EQ(data_.ComPortNumber, 3);
}
