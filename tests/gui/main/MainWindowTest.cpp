// The main window: its view, the life of TData, the closing and the dialogs it opens.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/Dekl.h"
#include "link/Txxx417.h"
#include "main/Hlavni.h"
#include "main/Pripojeni.h"
#include "tests/gui/main/ModalDriver.h"
#include "tests/support/FileBytes.h"
#include "tests/support/InProcessModule.h"
#include "ui/StatusPanels.h"

namespace {

// Raw Windows-1250 bytes of the names the settings file holds.
const std::string kConnectionSection = "P\xF8ipojen\xED";
const std::string kInterfaceKey = "Rozhran\xED";
// A hex escape swallows every hex digit that follows it. The s after \xED is not one, so the
// literal needs no split here, but a name going on with a digit or a letter from a to f would.
const std::string kComPortKey = "\xC8\xEDslo portu";

// Tries to open the file for reading, so a file that exists but can't be read counts as missing
// too.
bool FileExists(const std::string& path) {
    return std::ifstream(path).good();
}

// section -> key -> value, all as the file's raw bytes.
using RawSettings = std::map<std::string, std::map<std::string, std::string>>;

// Keeps names and values byte for byte, without trimming or decoding, so a test can tell
// Windows-1250 from UTF-8. A repeated key keeps its last value, and a section gets an entry only
// once a key line follows it, so a count of 1 also means the section isn't empty.
RawSettings ParseRaw(const std::string& bytes) {
    RawSettings settings;
    std::istringstream in(bytes);
    std::string line, section;
    while (std::getline(in, line)) {
        // getline removes only the line feed. With the carriage return left on, "[COMx]" would not
        // end in a bracket and each value would carry an extra byte.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The size check comes first because front() and back() are undefined on an empty line.
        // For "[COMx]", six bytes long, substr(1, 4) gives "COMx".
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
        } else if (const auto equals = line.find('='); equals != std::string::npos) {
            // Only the first equals sign splits the line, so "a=b=c" would give the key "a" and
            // the value "b=c".
            settings[section][line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return settings;
}

std::vector<QString> PanelTexts(TForm1& form) {
    std::vector<QString> texts;
    for (int i = 0; i < 4; ++i) texts.push_back(StatusText(form.StatusBar1, i));
    return texts;
}

class MainWindowTest : public ::testing::Test {
  protected:
    // The allocator belongs to the class, not to one window, so one set by a test would otherwise
    // still serve the windows of the tests after it.
    void TearDown() override { TForm1::SetDataAllocator({}); }

    std::string Dir() const { return dir_.path().toStdString(); }
    std::string SettingsPath() const { return rqlink::SettingsFilePath(Dir()); }

    // GoogleTest builds a new fixture for each test, so each gets its own empty directory and
    // starts without a settings file. The directory is removed with the fixture.
    QTemporaryDir dir_;
};

// ---------------------------------------------------------------------------------------------
// View

TEST_F(MainWindowTest, WindowHasItsCaptionSizeAndName) {
    TForm1 form(Dir());
    EXPECT_EQ(form.objectName(), "Form1");
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8(" RQ-270 (v.1.03) -  nastavení modulu"));
    EXPECT_EQ(form.size(), QSize(600, 400));
}

TEST_F(MainWindowTest, StatusBarStartsWithItsFourPanels) {
    TForm1 form(Dir());
    // The panels get their real positions from the layout once the window is shown, and the checks
    // of x() and width() below depend on that.
    form.show();
    auto* bar = form.findChild<QStatusBar*>("StatusBar1");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar, form.statusBar());

    const std::vector<QString> texts = {" Modul", " Adresa", " Rychlost", ""};
    EXPECT_EQ(PanelTexts(form), texts);

    const int fixedWidths[] = {140, 80, 120};
    // Starts left of the bar so that a first panel at x 0 passes. A panel at 0 with a width of 140
    // sets this to 139, and the next one must then start at 140 or later.
    int right = -1;
    for (int i = 0; i < 4; ++i) {
        QLabel* panel = StatusPanel(bar, i);
        ASSERT_NE(panel, nullptr) << i;
        EXPECT_GT(panel->x(), right) << "panel " << i << " out of order";
        right = panel->x() + panel->width() - 1;
        // Equal minimum and maximum widths pin a panel to its size. The last panel is left out
        // because it has to stretch.
        if (i < 3) {
            EXPECT_EQ(panel->minimumWidth(), fixedWidths[i]) << i;
            EXPECT_EQ(panel->maximumWidth(), fixedWidths[i]) << i;
        }
    }
    // The last panel is at least 50 pixels and takes the rest of the bar.
    QLabel* last = StatusPanel(bar, 3);
    EXPECT_EQ(last->minimumWidth(), 50);
    // The fixed panels take 140 + 80 + 120 = 340 of the window's 600 pixels, which leaves the last
    // one well over its minimum.
    EXPECT_GT(last->width(), 50);
}

TEST_F(MainWindowTest, MenuTreeHasItsItemsCaptionsAndOrder) {
    struct Item {
        const char* name;
        const char* caption;
        // Empty for an entry that is a command itself. A vector of the still incomplete Item is
        // allowed as a member since C++17.
        std::vector<Item> children;
    };
    const std::vector<Item> tree = {
        {"Pipojen1", "&Připojení", {}},
        {"Nastaven1",
         "&Nastavení",
         {{"AdresaRychlost1", "Adresa, rychlost", {}},
          {"NastavAIN1", "Analogové vstupy", {}},
          {"NastavDIO1", "Digitální vstupy/výstupy", {}},
          {"Kalibracevstup1", "Kalibrace vstupů", {}}}},
        {"Okamithodnoty1",
         "&Okamžité hodnoty",
         {{"OkamAIN2", "Analogové vstupy", {}},
          {"OkamDIN2", "Digitální vstupy", {}},
          {"OkamDOUT1", "Digitální výstupy", {}},
          {"Statusregistr1", "Status registr", {}}}},
        {"Konec2", "&Konec", {}},
    };

    TForm1 form(Dir());
    auto* bar = form.findChild<QMenuBar*>("MainMenu1");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar, form.menuBar());

    const QList<QAction*> top = bar->actions();
    // Must stop the test on a mismatch, because the loop indexes top with the positions of tree.
    ASSERT_EQ(top.size(), static_cast<int>(tree.size()));
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const Item& expected = tree[i];
        QAction* action = top[static_cast<int>(i)];
        EXPECT_EQ(action->text(), QString::fromUtf8(expected.caption)) << expected.name;
        // A plain command carries the expected name on its QAction, while an entry with a submenu
        // carries it on the QMenu, so the two kinds are looked up differently.
        if (expected.children.empty()) {
            EXPECT_EQ(action->objectName(), expected.name);
            EXPECT_EQ(action->menu(), nullptr) << expected.name;
            // Comparing pointers shows that the lookup by name yields the very action placed in
            // the bar, not another object of the same name.
            EXPECT_EQ(form.findChild<QAction*>(expected.name), action) << expected.name;
            continue;
        }
        QMenu* menu = action->menu();
        ASSERT_NE(menu, nullptr) << expected.name;
        EXPECT_EQ(menu->objectName(), expected.name);
        EXPECT_EQ(form.findChild<QMenu*>(expected.name), menu);
        const QList<QAction*> items = menu->actions();
        ASSERT_EQ(items.size(), static_cast<int>(expected.children.size())) << expected.name;
        for (std::size_t j = 0; j < expected.children.size(); ++j) {
            const Item& child = expected.children[j];
            QAction* item = items[static_cast<int>(j)];
            EXPECT_EQ(item->objectName(), child.name);
            EXPECT_EQ(item->text(), QString::fromUtf8(child.caption)) << child.name;
            EXPECT_EQ(item->menu(), nullptr) << child.name;
            EXPECT_EQ(form.findChild<QAction*>(child.name), item) << child.name;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Start and closing

TEST_F(MainWindowTest, FirstStartWithoutSettingsThenKonecWritesTheDefaultsInWindows1250) {
    ASSERT_FALSE(FileExists(SettingsPath()));
    TForm1 form(Dir());
    form.show();
    // Goes through the action rather than the handler, so the connection between the menu item and
    // the closing is tested as well.
    form.Konec2->trigger();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.Data, nullptr);

    const std::string bytes = ReadFileBytes(SettingsPath());
    const RawSettings settings = ParseRaw(bytes);
    // The at() calls below throw on a missing section. Stopping here instead prints the whole file
    // in the failure message.
    ASSERT_EQ(settings.count(kConnectionSection), 1u) << bytes;
    const auto& connection = settings.at(kConnectionSection);
    EXPECT_EQ(connection.at(kInterfaceKey), "COMx");
    EXPECT_EQ(connection.at("Adresa"), "0");
    EXPECT_EQ(connection.at("Rychlost"), "9600");
    // The value of the interface key is also the name of the section that holds that interface's
    // own parameters, here "COMx".
    ASSERT_EQ(settings.count("COMx"), 1u) << bytes;
    EXPECT_EQ(settings.at("COMx").at(kComPortKey), "1");
    // Windows-1250, not UTF-8: the Czech letters are single bytes.
    EXPECT_EQ(bytes.find("\xC5\x99"), std::string::npos) << "UTF-8 \"ř\" in the file";
}

TEST_F(MainWindowTest, StartReadsTheSettingsFileIntoData) {
    // Has to be written before the window exists, because the constructor does the reading. The
    // interface value "RQ-1417" selects the section of the same name, and the file leaves out the
    // UDP timeout on purpose to show that a missing key keeps its default.
    WriteFileBytes(SettingsPath(), "[" + kConnectionSection + "]\r\n" + kInterfaceKey +
                                       "=RQ-1417\r\nAdresa=7\r\nRychlost=19200\r\n[RQ-1417]\r\n"
                                       "IP adresa=10.1.2.3\r\nUDP port=6000\r\n");
    TForm1 form(Dir());
    ASSERT_NE(form.Data, nullptr);
    EXPECT_EQ(form.Data->Kind, ikLanConverter);
    EXPECT_EQ(form.Data->ModuleAddress, 7);
    EXPECT_EQ(form.Data->BaudRate, 19200u);
    EXPECT_EQ(form.Data->IpAddress, "10.1.2.3");
    EXPECT_EQ(form.Data->UdpPort, 6000u);
    EXPECT_EQ(form.Data->UdpTimeout, 2000u);  // default kept
    EXPECT_EQ(form.Data->LinkStatusText, "Připojení modulu dosud neinicializováno");
    EXPECT_TRUE(form.Data->ModuleName.empty());
    // The panels keep their initial texts until the first connection dialog.
    EXPECT_EQ(StatusText(form.StatusBar1, 1), " Adresa");
}

TEST_F(MainWindowTest, FailedAllocationShowsTheTextOpensNothingAndWritesNothing) {
    int allocations = 0;
    // Stands in for running out of memory: the window gets no TData and must stay usable enough to
    // say so and to close.
    TForm1::SetDataAllocator([&allocations]() -> TData* {
        ++allocations;
        return nullptr;
    });
    TForm1 form(Dir());
    form.show();
    EXPECT_EQ(allocations, 1);
    EXPECT_EQ(form.Data, nullptr);
    const std::vector<QString> texts = {" Modul", " Adresa", " Rychlost",
                                        " Nelze vytvořit datové struktury programu"};
    EXPECT_EQ(PanelTexts(form), texts);
    QLabel* last = StatusPanel(form.StatusBar1, 3);
    // The message is far longer than the panel's initial 50 pixels, so the panel's minimum width
    // must have grown to what the label asks for.
    EXPECT_GE(last->minimumWidth(), last->sizeHint().width()) << "the text is cut off";

    // Konec2 is missing from this list because it would close the window; it is tried at the end
    // through its handler.
    for (QAction* item : {form.Pipojen1, form.AdresaRychlost1, form.NastavAIN1, form.NastavDIO1,
                          form.Kalibracevstup1, form.OkamAIN2, form.OkamDIN2, form.OkamDOUT1,
                          form.Statusregistr1}) {
        // An empty name from WithModalDialog means that no modal dialog was active after the
        // command ran.
        EXPECT_EQ(WithModalDialog([item] { item->trigger(); }), QString())
            << item->objectName().toStdString();
    }
    EXPECT_EQ(PanelTexts(form), texts);

    // Without TData there is nothing to save, so closing must neither fail nor leave a settings
    // file behind.
    form.Konec2Click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(FileExists(SettingsPath()));
}

// How the link stands when the window closes, and how often Done must be called.
struct ClosingCase {
    const char* name;
    bool open;    // the test opened a link through the library
    bool ready;   // LinkReady
    bool handle;  // LinkHandle holds the open link's handle (else 0)
    // The number of Done calls expected from the closing; it is 1 only when the link is both ready
    // and has a handle.
    int dones;
};
void PrintTo(const ClosingCase& c, std::ostream* os) {
    *os << c.name;
}

class MainWindowClosingTest : public MainWindowTest,
                              public ::testing::WithParamInterface<ClosingCase> {};

TEST_P(MainWindowClosingTest, WritesSettingsAndEndsAUsableLinkExactlyOnce) {
    const ClosingCase& c = GetParam();
    InProcessModule module;
    // Declared outside the window's block because the expected Done call is compared with it after
    // the window is gone.
    uint32_t handle = 0;
    {
        TForm1 form(Dir());
        form.show();
        ASSERT_NE(form.Data, nullptr);
        // Matches the kind of link opened below, and differs from the default "COMx", so finding
        // "PCI-1417" in the file at the end proves that the current data was written.
        form.Data->Kind = ikPciCard;
        if (c.open) {
            ASSERT_EQ(LinkOpen(ikPciCard, &handle, LinkParamBlock{}), kResultOk);
        }
        // Both fields are set by hand, independently of the link that was really opened. That is
        // how a row can describe an open link that the window must not regard as usable.
        form.Data->LinkReady = c.ready;
        form.Data->LinkHandle = c.handle ? handle : 0;
        // Drops the calls made by LinkOpen, so the log holds only what closing and destroying the
        // window cause.
        module.ClearLog();

        form.close();
        form.close();  // a second close event changes nothing
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.Data, nullptr);
    }  // nor does destroying the window

    const auto names = module.CallNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "Done"), c.dones);
    if (c.dones == 1) {
        // Compares the whole log, which fixes the order as well: Done with the right handle, then
        // Unload of the library, and no other call.
        const std::vector<InProcessModule::Call> calls = {{"Done", {handle}},
                                                          {"Unload", {ikPciCard}}};
        EXPECT_EQ(module.Calls(), calls);
        EXPECT_EQ(module.LoadedCount(), 0);
    } else {
        // Holds even for the rows whose link is open: without both the flag and the handle, the
        // window leaves the library alone.
        EXPECT_TRUE(module.Calls().empty());
    }
    const RawSettings settings = ParseRaw(ReadFileBytes(SettingsPath()));
    EXPECT_EQ(settings.at(kConnectionSection).at(kInterfaceKey), "PCI-1417");
}

// The row's name becomes part of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(LinkStates, MainWindowClosingTest,
                         ::testing::Values(ClosingCase{"Usable", true, true, true, 1},
                                           ClosingCase{"ReadyWithoutHandle", true, true, false, 0},
                                           ClosingCase{"HandleNotReady", true, false, true, 0},
                                           ClosingCase{"NeverOpened", false, false, false, 0}),
                         [](const ::testing::TestParamInfo<ClosingCase>& info) {
                             return info.param.name;
                         });

TEST_F(MainWindowTest, UnwritableSettingsStillCloseTheLinkAndReportTheFile) {
    InProcessModule module;
    // This directory is never created, so opening the settings file in it for writing fails with
    // ENOENT.
    const std::string missingDir = Dir() + "/missing";
    std::ostringstream errors;
    std::streambuf* const oldErrors = std::cerr.rdbuf(errors.rdbuf());
    QString boxText;
    QString boxName;
    {
        TForm1 form(missingDir);
        form.show();
        ASSERT_NE(form.Data, nullptr);
        uint32_t handle = 0;
        ASSERT_EQ(LinkOpen(ikUsbConverter, &handle, LinkParamBlock{}), kResultOk);
        form.Data->Kind = ikUsbConverter;
        form.Data->LinkReady = true;
        form.Data->LinkHandle = handle;
        module.ClearLog();

        // The message box is modal, so Konec2Click returns only after the box closes. The driver
        // reads the text from inside the box's own loop and then rejects it.
        boxName = WithModalDialog([&form] { form.Konec2Click(); },
                                  [&boxText](QDialog* box) {
                                      if (auto* message = qobject_cast<QMessageBox*>(box))
                                          boxText = message->text();
                                  });
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.Data, nullptr);
    }
    // std::cerr would otherwise go on writing into the buffer of errors, which ends with this
    // test.
    std::cerr.rdbuf(oldErrors);

    // The message box names the file and the cause, as standard error does.
    EXPECT_EQ(boxName, QStringLiteral("SettingsNotSavedBox"));
    EXPECT_TRUE(boxText.contains(QString::fromStdString(rqlink::SettingsFilePath(missingDir))))
        << boxText.toStdString();
    // Built from the error code at run time, so the check doesn't depend on the wording or
    // language of the system's messages.
    EXPECT_TRUE(boxText.contains(QString::fromLocal8Bit(std::strerror(ENOENT))))
        << boxText.toStdString();

    // The failed save must not cut the closing short: the link is still ended first and its
    // library unloaded after it.
    const std::vector<std::string> names = {"Done", "Unload"};
    EXPECT_EQ(module.CallNames(), names);
    EXPECT_EQ(module.LoadedCount(), 0);
    EXPECT_NE(errors.str().find(rqlink::SettingsFilePath(missingDir)), std::string::npos)
        << errors.str();
}

// ---------------------------------------------------------------------------------------------
// Opening dialogs

// A dialog that records how the main window handles it.
class ProbeDialog : public QDialog {
  public:
    // OpenDialog creates and destroys the dialog itself, so the test never holds an instance. What
    // it wants to know is therefore kept in static members that outlive the object.
    explicit ProbeDialog(QWidget* parent) : QDialog(parent) {
        ++created;
        ++alive;
        owner = parent;
    }
    ~ProbeDialog() override { --alive; }
    // Returns or throws at once without an event loop. Data is recorded here rather than later,
    // which shows that it was set before the dialog ran.
    int exec() override {
        seenData = Data;
        if (throwInExec) throw std::runtime_error("modal run failed");
        return QDialog::Rejected;
    }

    TData* Data = nullptr;
    static inline int created = 0;
    static inline int alive = 0;
    static inline QWidget* owner = nullptr;
    static inline TData* seenData = nullptr;
    static inline bool throwInExec = false;
};

TEST_F(MainWindowTest, OpenDialogHandsOverDataAndDestroysTheDialogAlsoAfterAnException) {
    TForm1 form(Dir());
    ASSERT_NE(form.Data, nullptr);
    for (const bool throws : {false, true}) {
        // alive is not reset: it has to return to 0 by itself, through the destructor, in the
        // first round and after the exception in the second.
        ProbeDialog::created = 0;
        ProbeDialog::seenData = nullptr;
        ProbeDialog::throwInExec = throws;
        if (throws) {
            EXPECT_THROW(form.OpenDialog<ProbeDialog>(), std::runtime_error);
        } else {
            form.OpenDialog<ProbeDialog>();
        }
        EXPECT_EQ(ProbeDialog::created, 1) << throws;
        EXPECT_EQ(ProbeDialog::alive, 0) << throws;
        EXPECT_EQ(ProbeDialog::owner, &form) << throws;
        EXPECT_EQ(ProbeDialog::seenData, form.Data) << throws;
    }
}

TEST_F(MainWindowTest, OpenDialogWithoutDataCreatesNothing) {
    TForm1::SetDataAllocator([]() -> TData* { return nullptr; });
    TForm1 form(Dir());
    ProbeDialog::created = 0;
    form.OpenDialog<ProbeDialog>();
    EXPECT_EQ(ProbeDialog::created, 0);
}

TEST_F(MainWindowTest, EveryMenuCommandOpensItsDialogAndDestroysItAfterwards) {
    struct Case {
        // A pointer to member lets the table be written before any window exists; it is applied to
        // the form inside the loop.
        QAction* TForm1::*item;
        const char* dialog;
        const char* caption;
    };
    const Case cases[] = {
        {&TForm1::Pipojen1, "Form2", "Připojení modulu"},
        {&TForm1::AdresaRychlost1, "Form12", "Nastavení komunikační adresy a rychlosti"},
        {&TForm1::NastavAIN1, "Form13", "Nastavení analogových vstupů"},
        {&TForm1::NastavDIO1, "Form14", "Nastavení digitálních vstupů/výstupů"},
        {&TForm1::Kalibracevstup1, "Form6", "Kalibrace vstupů"},
        {&TForm1::OkamAIN2, "Form3", "Okamžité hodnoty analogových vstupů"},
        {&TForm1::OkamDIN2, "Form11", "Okamžité hodnoty digitálních vstupů"},
        {&TForm1::OkamDOUT1, "Form9", "Zápis na digitální výstupy"},
        {&TForm1::Statusregistr1, "Form15", "Status registr"},
    };
    InProcessModule module;  // no link is opened: nothing may reach a library
    TForm1 form(Dir());
    form.show();
    for (const Case& c : cases) {
        QAction* item = form.*c.item;
        QString caption;
        bool modal = false;
        // The caption and the modal flag are copied while the dialog runs, since it is destroyed
        // by the time trigger() returns.
        EXPECT_EQ(WithModalDialog([item] { item->trigger(); },
                                  [&](QDialog* dialog) {
                                      caption = dialog->windowTitle();
                                      modal = dialog->isModal();
                                  }),
                  c.dialog);
        EXPECT_EQ(caption, QString::fromUtf8(c.caption)) << c.dialog;
        EXPECT_TRUE(modal) << c.dialog;
        // Checked after each command, so a dialog that stays alive is reported under its own name.
        EXPECT_TRUE(form.findChildren<QDialog*>().isEmpty()) << c.dialog << " outlived its closing";
    }
    EXPECT_TRUE(module.Calls().empty());
}

// The connection dialog from the menu, and the status bar afterwards.
struct RefreshCase {
    const char* name;
    const char* settings;  // after the interface line of the connection section
    bool connect;          // press "Inicializace připojení" before closing
    bool usable;           // the link afterwards
    const char* editAddress;
    // The texts of the first three panels; the test itself adds the empty fourth one.
    std::vector<QString> panels;
};
void PrintTo(const RefreshCase& c, std::ostream* os) {
    *os << c.name;
}

class MainWindowRefreshTest : public MainWindowTest,
                              public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(MainWindowRefreshTest, ConnectionDialogRefreshesThePanelsWhateverHappened) {
    const RefreshCase& c = GetParam();
    InProcessModule module;
    // The row's settings follow the interface line directly, so they fall into the connection
    // section.
    WriteFileBytes(SettingsPath(), "[" + kConnectionSection + "]\r\n" + kInterfaceKey +
                                       "=USB-1417\r\n" + c.settings);
    TForm1 form(Dir());
    form.show();

    QString shownAddress;
    const QString opened =
        WithModalDialog([&form] { form.Pipojen1->trigger(); },
                        [&](QDialog* dialog) {
                            auto* edit = dialog->findChild<QLineEdit*>("Edit1");
                            // Read before any button is pressed, so it shows what the dialog took
                            // from TData and not the outcome of connecting.
                            shownAddress = edit->text();
                            if (c.connect) {
                                dialog->findChild<QPushButton*>("Button1")->click();
                            }
                            // Closes the dialog in every row; in "Cancelled" it is the only button
                            // pressed.
                            dialog->findChild<QPushButton*>("Button2")->click();
                        });
    EXPECT_EQ(opened, "Form2");
    EXPECT_EQ(shownAddress, c.editAddress);
    EXPECT_TRUE(form.findChildren<TForm2*>().isEmpty()) << "the dialog outlived its closing";
    std::vector<QString> expected = c.panels;
    expected.push_back(QString());
    EXPECT_EQ(PanelTexts(form), expected);
    EXPECT_EQ(form.Data->LinkUsable(), c.usable);
    // Each panel keeps at least its width and is never narrower than its text.
    const int widths[] = {140, 80, 120};
    for (int i = 0; i < 3; ++i) {
        QLabel* panel = StatusPanel(form.StatusBar1, i);
        // Here the initial widths are lower bounds, not fixed sizes: a longer text such as the
        // module's name and version may widen its panel.
        EXPECT_GE(panel->minimumWidth(), widths[i]) << i;
        EXPECT_GE(panel->minimumWidth(), panel->sizeHint().width()) << i;
    }
}

// "Cancelled" and "Failed" expect the same panels, because address and speed come from TData,
// while the module's name appears only after a successful connection.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, MainWindowRefreshTest,
    ::testing::Values(RefreshCase{"Cancelled",
                                  "Adresa=7\r\nRychlost=19200\r\n",
                                  false,
                                  false,
                                  "7",
                                  {" Modul  ", " Adresa  7", " Rychlost  19200Bd"}},
                      // No module answers at address 7: the panels still show what TData holds.
                      RefreshCase{"Failed",
                                  "Adresa=7\r\nRychlost=19200\r\n",
                                  true,
                                  false,
                                  "7",
                                  {" Modul  ", " Adresa  7", " Rychlost  19200Bd"}},
                      RefreshCase{"Connected",
                                  "Adresa=1\r\nRychlost=57600\r\n",
                                  true,
                                  true,
                                  "1",
                                  {" Modul  RQ-270   v.1.03", " Adresa  1", " Rychlost  57600Bd"}},
                      RefreshCase{
                          "ConnectedFast",
                          "Adresa=1\r\nRychlost=115200\r\n",
                          true,
                          true,
                          "1",
                          {" Modul  RQ-270   v.1.03", " Adresa  1", " Rychlost  115200Bd"}}),
    [](const ::testing::TestParamInfo<RefreshCase>& info) { return info.param.name; });

}  // namespace
