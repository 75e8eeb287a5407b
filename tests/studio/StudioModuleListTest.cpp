// The module list beside the pages: filled from a fleet inventory of three modules on two
// links (two virtual modules on one bus, one on another), a click or Enter links to an entry
// (the identity requests going to that module only), each entry's last state, the list kept
// between runs as an inventory file rq270ctl's fleet commands read, and each module's
// session (the trend's choices and the page) coming back when it is chosen again.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <array>
#include <cstdio>

#include "fleet/InventoryFile.h"
#include "studio/ModuleListPanel.h"
#include "studio/ModuleSessions.h"
#include "studio/ScanPage.h"
#include "studio/StudioWindow.h"
#include "studio/TrendPage.h"
#include "tests/studio/StudioFixture.h"

namespace studio_test {
namespace {

using studio::StudioWindow;

constexpr int kWaitMs = 5000;

// Link A carries the modules at 1 and 2 (one rq270-sim, one bus), link B the module at 3.
class StudioModuleList : public StudioBothPaths {
  protected:
    void StartPlant() {
        const bool udp = path == Path::Udp;
        std::vector<std::string> a = {
            "--log",         dir.File("a.log"),  "--baud-code", "8",
            "--config",      dir.File("a1.txt"), "--module",    "2",
            "--module-name", "Kotel-2",          "--config",    dir.File("a2.txt")};
        std::vector<std::string> b = {
            "--log", dir.File("b.log"), "--baud-code", "8",        "--address",
            "3",     "--module-name",   "Lis-3",       "--config", dir.File("b3.txt")};
        if (!udp) {
            a.push_back("--pty");
            b.push_back("--pty");
        }
        ASSERT_TRUE(sim.Start(a, udp)) << sim.Error();
        ASSERT_TRUE(simB.Start(b, udp)) << simB.Error();
        if (!udp) {
            dir.Write("ports.map", "COM1=" + sim.PtyPath() + "\nCOM2=" + simB.PtyPath() + "\n");
            ::setenv("RQ270_PORT_MAP", dir.File("ports.map").c_str(), 1);
        }
        dir.Write("plant.ini", "; two links, three modules\n" + Entry("boiler-1", 0, 1) +
                                   Entry("boiler-2", 0, 2) + Entry("press-3", 1, 3));
    }
    // The link settings of the module at `address` on link `which` (0: A, 1: B).
    TData Link(int which, uint8_t address) const {
        if (path == Path::Udp)
            return SimLinkSettings(which == 0 ? sim.Port() : simB.Port(), address, 115200, 300);
        TData settings;
        SetDefaults(&settings);
        settings.Kind = ikStandardCom;
        settings.ComPortNumber = static_cast<uint8_t>(which + 1);
        settings.ModuleAddress = address;
        settings.BaudRate = 115200;
        return settings;
    }
    std::string Entry(const std::string& name, int which, int address) const {
        std::string text = "[" + name + "]\n";
        if (path == Path::Udp)
            text += "kind = lan\nip = 127.0.0.1\nudp-port = " +
                    std::to_string(which == 0 ? sim.Port() : simB.Port()) + "\nudp-timeout = 300\n";
        else
            text += "kind = com\nport = " + std::to_string(which + 1) + "\n";
        return text + "address = " + std::to_string(address) + "\nbaud = 115200\n\n";
    }
    std::vector<std::string> RequestsOf(const char* log) const {
        return test_support::LoggedRequests(dir.Read(log));
    }
    // The requests the modules of a link received after the first `since`.
    std::vector<std::string> NewOf(const char* log, std::size_t since) const {
        const std::vector<std::string> all = RequestsOf(log);
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(since, all.size())), all.end()};
    }
    // The three identity requests at `address` of a module that has answered `answered`
    // requests before: each request after the first sends the reply's B0 back, which the
    // virtual module counts up with every reply.
    static std::vector<std::string> IdentityAfter(int address, std::size_t answered) {
        std::vector<std::string> requests = IdentityRequests(address);
        for (std::size_t k = 1; k < requests.size(); ++k) {
            char b0[3];
            std::snprintf(b0, sizeof b0, "%02x", static_cast<unsigned>((answered + k) & 0xFF));
            requests[k].replace(requests[k].find("b=") + 2, 2, b0);
        }
        return requests;
    }
    // How many requests of the log `log` went to `address`.
    std::size_t CountAt(const char* log, int address) const {
        const std::string a = "address=" + std::to_string(address) + " ";
        std::size_t count = 0;
        for (const std::string& r : RequestsOf(log)) count += r.rfind(a, 0) == 0;
        return count;
    }
    QString LayoutFile() const { return QString::fromStdString(dir.File("rq270-studio.conf")); }

    static QTreeWidgetItem* Row(StudioWindow& window, const QString& name) {
        QTreeWidget* list = window.Modules->Modules;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == name) return list->topLevelItem(i);
        return nullptr;
    }
    static QString StateOf(StudioWindow& window, const QString& name) {
        QTreeWidgetItem* row = Row(window, name);
        return row == nullptr ? QStringLiteral("(no row)") : row->text(2);
    }
    static void Click(StudioWindow& window, const QString& name) {
        QTreeWidget* list = window.Modules->Modules;
        QTreeWidgetItem* row = Row(window, name);
        ASSERT_NE(row, nullptr) << name.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
    }
    // Opens the window on boiler-1 with the inventory and waits until it is linked.
    void OpenOnBoiler1(StudioWindow& window) {
        // Away from the Modul page, whose overview would read the module between switches.
        ShowOnPage(window, QStringLiteral("&Konfigurace"));
        STUDIO_WAIT_EQ(window.AddressPanel->text(), QStringLiteral("adresa 1"), kWaitMs);
        ASSERT_TRUE(window.OpenInventory(QString::fromStdString(dir.File("plant.ini"))));
    }

    SimProcess simB;
};

TEST_P(StudioModuleList, AnInventoryOfThreeModulesOnTwoLinksIsListedAndEachIsLinkedByAClick) {
    StartPlant();
    QSettings layout(LayoutFile(), QSettings::IniFormat);
    StudioWindow window(Link(0, 1), &layout);
    OpenOnBoiler1(window);
    QTreeWidget* list = window.Modules->Modules;
    // The start's link is boiler-1 of the inventory: one entry, named as the inventory names it.
    ASSERT_EQ(list->topLevelItemCount(), 3);
    const QString names[] = {QStringLiteral("boiler-1"), QStringLiteral("boiler-2"),
                             QStringLiteral("press-3")};
    const char* addresses[] = {"1", "2", "3"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->topLevelItem(i)->text(0), names[i]);
        EXPECT_EQ(list->topLevelItem(i)->text(1), QString::fromLatin1(addresses[i]));
    }
    EXPECT_EQ(StateOf(window, names[0]), QStringLiteral("odpovídá"));
    EXPECT_EQ(StateOf(window, names[1]), QStringLiteral("nezkoušen"));
    EXPECT_EQ(StateOf(window, names[2]), QStringLiteral("nezkoušen"));
    EXPECT_EQ(RequestsOf("a.log"), IdentityRequests(1));
    EXPECT_TRUE(RequestsOf("b.log").empty());

    // Each switch reads the identity of the module chosen, on its own link, and nothing else.
    struct Switch {
        const char* name;
        bool byKeyboard;
        int address;
        const char* identity;
        const char* log;  // the link that must carry the requests
    };
    const Switch switches[] = {{"boiler-2", false, 2, "Kotel-2", "a.log"},
                               {"press-3", false, 3, "Lis-3", "b.log"},
                               {"boiler-1", true, 1, "RQ-270", "a.log"},
                               {"press-3", true, 3, "Lis-3", "b.log"}};
    for (const Switch& s : switches) {
        SCOPED_TRACE(s.name);
        const std::size_t beforeA = RequestsOf("a.log").size();
        const std::size_t beforeB = RequestsOf("b.log").size();
        const std::size_t answered = CountAt(s.log, s.address);
        const QString name = QString::fromLatin1(s.name);
        if (s.byKeyboard) {
            list->setFocus();
            list->setCurrentItem(Row(window, name));
            QTest::keyClick(list, Qt::Key_Return);
        } else {
            Click(window, name);
        }
        STUDIO_WAIT_EQ(window.AddressPanel->text(), QStringLiteral("adresa %1").arg(s.address),
                       kWaitMs);
        EXPECT_TRUE(window.IdentityPanel->text().startsWith(QString::fromLatin1(s.identity)))
            << window.IdentityPanel->text().toStdString();
        STUDIO_WAIT_EQ(StateOf(window, name), QStringLiteral("odpovídá"), kWaitMs);
        const bool onA = std::string(s.log) == "a.log";
        const std::vector<std::string> identity = IdentityAfter(s.address, answered);
        EXPECT_EQ(NewOf("a.log", beforeA), onA ? identity : std::vector<std::string>{});
        EXPECT_EQ(NewOf("b.log", beforeB), onA ? std::vector<std::string>{} : identity);
        // The entry linked is the one shown in bold.
        EXPECT_TRUE(Row(window, name)->font(0).bold());
    }
    // A click on the module linked already asks nothing.
    const std::size_t beforeB = RequestsOf("b.log").size();
    Click(window, QStringLiteral("press-3"));
    QTest::qWait(200);
    EXPECT_EQ(RequestsOf("b.log").size(), beforeB);
}

TEST_P(StudioModuleList, EachEntryShowsItsLastState) {
    StartPlant();
    dir.Write("plant.ini", Entry("boiler-1", 0, 1) + Entry("ghost-9", 0, 9) +
                               Entry("boiler-2", 0, 2) + Entry("press-3", 1, 3));
    QSettings layout(LayoutFile(), QSettings::IniFormat);
    StudioWindow window(Link(0, 1), &layout);
    OpenOnBoiler1(window);
    Click(window, QStringLiteral("ghost-9"));
    STUDIO_WAIT_EQ(StateOf(window, QStringLiteral("ghost-9")), QStringLiteral("neodpovídá"),
                   kWaitMs);
    EXPECT_EQ(window.IdentityPanel->text(), QStringLiteral("nepřipojeno"));
    EXPECT_EQ(StateOf(window, QStringLiteral("boiler-1")), QStringLiteral("odpovídá"));
    EXPECT_EQ(StateOf(window, QStringLiteral("boiler-2")), QStringLiteral("nezkoušen"));
    // The module linked stops answering while the trend samples it: its entry says so, and
    // again when it answers.
    Click(window, QStringLiteral("press-3"));
    STUDIO_WAIT_EQ(window.AddressPanel->text(), QStringLiteral("adresa 3"), kWaitMs);
    QTest::mouseClick(window.Trend->StartButton, Qt::LeftButton);
    STUDIO_WAIT_FOR(window.Trend->Store().Size() >= 2, kWaitMs);
    ASSERT_TRUE(simB.Console("silent"));
    STUDIO_WAIT_EQ(StateOf(window, QStringLiteral("press-3")), QStringLiteral("neodpovídá"),
                   kWaitMs);
    ASSERT_TRUE(simB.Console("answer"));
    STUDIO_WAIT_EQ(StateOf(window, QStringLiteral("press-3")), QStringLiteral("odpovídá"), kWaitMs);
    window.Trend->Pause();
}

TEST_P(StudioModuleList, TheListIsKeptBetweenRunsAsAnInventoryTheFleetCommandsRead) {
    StartPlant();
    {
        QSettings layout(LayoutFile(), QSettings::IniFormat);
        StudioWindow window(Link(0, 1), &layout);
        OpenOnBoiler1(window);
        Click(window, QStringLiteral("press-3"));
        STUDIO_WAIT_EQ(StateOf(window, QStringLiteral("press-3")), QStringLiteral("odpovídá"),
                       kWaitMs);
        window.close();
    }
    // The kept list is an inventory file: the fleet's reader takes it whole.
    const std::string kept = dir.File("rq270-studio-modules.ini");
    std::vector<ctl::InventoryModule> modules;
    std::string error;
    ASSERT_TRUE(ctl::ParseInventory(kept, dir.Read("rq270-studio-modules.ini"), modules, error))
        << error;
    ASSERT_EQ(modules.size(), 3u);
    EXPECT_EQ(modules[2].Name, "press-3");
    EXPECT_EQ(studio::ModuleSessions::KeyOf(modules[2].Link),
              studio::ModuleSessions::KeyOf(Link(1, 3)));
    // rq270ctl's fleet reaches every module of it (the window is gone: a serial port is one
    // program's at a time).
    const std::string ctl =
        SimProcess::ProgramPath().substr(0, SimProcess::ProgramPath().rfind('/')) +
        "/rq270ctl fleet info --inventory " + kept + " 2>&1";
    std::string output;
    EXPECT_EQ(test_support::RunCommand(ctl, output), 0) << output;
    for (const char* name : {"boiler-1", "boiler-2", "press-3"})
        EXPECT_NE(output.find(name), std::string::npos) << name << " in " << output;

    QSettings layout(LayoutFile(), QSettings::IniFormat);
    StudioWindow again(Link(1, 3), &layout);
    again.show();
    QTreeWidget* list = again.Modules->Modules;
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("boiler-1"));
    EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("boiler-2"));
    // The states of the last run, until the modules are asked again.
    EXPECT_EQ(StateOf(again, QStringLiteral("boiler-1")), QStringLiteral("odpovídá"));
    EXPECT_EQ(StateOf(again, QStringLiteral("boiler-2")), QStringLiteral("nezkoušen"));
    EXPECT_TRUE(
        Row(again, QStringLiteral("press-3"))->toolTip(0).contains(QStringLiteral("Lis-3")));
    STUDIO_WAIT_EQ(again.AddressPanel->text(), QStringLiteral("adresa 3"), kWaitMs);
    // A file the fleet commands would refuse is refused here too, with the line and why.
    dir.Write("bad.ini", "[pump]\nkind = lan\nip = 127.0.0.1\nudp-port = 5000\naddress = 300\n");
    QString why;
    EXPECT_FALSE(again.Modules->OpenInventory(QString::fromStdString(dir.File("bad.ini")), why));
    EXPECT_TRUE(why.contains(QStringLiteral("bad.ini:5: [pump] address = 300")))
        << why.toStdString();
    EXPECT_EQ(list->topLevelItemCount(), 3);
}

TEST_P(StudioModuleList, ASessionsChoicesAndPageComeBackWithItsModule) {
    StartPlant();
    struct Choices {
        std::array<bool, 6> shown;
        const char* lanes;
        int interval;
        int scale;
        int page;  // 1 Trend, 2 Konfigurace
    };
    const Choices one{{true, true, false, true, true, true}, "1-2", 250, 1, 1};
    const Choices two{{true, true, true, true, false, true}, "7", 500, 0, 2};
    const auto set = [](StudioWindow& window, const Choices& c) {
        for (int input = 0; input < 6; ++input)
            window.Trend->InputBoxes[input]->setChecked(c.shown[input]);
        window.Trend->LanesEdit->setText(QString::fromLatin1(c.lanes));
        window.Trend->IntervalSpin->setValue(c.interval);
        window.Trend->ScaleCombo->setCurrentIndex(c.scale);
        window.Views->setCurrentIndex(c.page);
    };
    const auto expect = [](StudioWindow& window, const Choices& c) {
        for (int input = 0; input < 6; ++input)
            EXPECT_EQ(window.Trend->InputBoxes[input]->isChecked(), c.shown[input]) << input;
        EXPECT_EQ(window.Trend->LanesEdit->text(), QString::fromLatin1(c.lanes));
        EXPECT_EQ(window.Trend->IntervalSpin->value(), c.interval);
        EXPECT_EQ(window.Trend->ScaleCombo->currentIndex(), c.scale);
        EXPECT_EQ(window.Views->currentIndex(), c.page);
    };
    {
        QSettings layout(LayoutFile(), QSettings::IniFormat);
        StudioWindow window(Link(0, 1), &layout);
        OpenOnBoiler1(window);
        set(window, one);
        Click(window, QStringLiteral("boiler-2"));
        STUDIO_WAIT_EQ(window.AddressPanel->text(), QStringLiteral("adresa 2"), kWaitMs);
        // A module without a session of its own keeps what the pages show.
        expect(window, one);
        set(window, two);
        const struct {
            const char* name;
            int address;
            const Choices& choices;
        } back[] = {{"boiler-1", 1, one}, {"boiler-2", 2, two}, {"boiler-1", 1, one}};
        for (const auto& b : back) {
            SCOPED_TRACE(b.name);
            Click(window, QString::fromLatin1(b.name));
            STUDIO_WAIT_EQ(window.AddressPanel->text(), QStringLiteral("adresa %1").arg(b.address),
                           kWaitMs);
            expect(window, b.choices);
            EXPECT_EQ(window.Trend->View()->Lanes(),
                      b.address == 1 ? (std::vector<int>{1, 2}) : (std::vector<int>{7}));
        }
        window.close();
    }
    // The next start on boiler-2 shows its session, and boiler-1's comes back with it.
    QSettings layout(LayoutFile(), QSettings::IniFormat);
    StudioWindow again(Link(0, 2), &layout);
    again.show();
    STUDIO_WAIT_EQ(again.AddressPanel->text(), QStringLiteral("adresa 2"), kWaitMs);
    expect(again, two);
    Click(again, QStringLiteral("boiler-1"));
    STUDIO_WAIT_EQ(again.AddressPanel->text(), QStringLiteral("adresa 1"), kWaitMs);
    expect(again, one);
}

TEST_P(StudioModuleList, TheModulesAScanFindsJoinTheList) {
    StartPlant();
    StudioWindow window(Link(0, 1));
    ShowOnPage(window, QStringLiteral("Hl&edání"));
    STUDIO_WAIT_EQ(window.AddressPanel->text(), QStringLiteral("adresa 1"), kWaitMs);
    studio::ScanPage& scan = *window.Scan;
    scan.FirstSpin->setValue(0);
    scan.LastSpin->setValue(4);
    for (uint8_t code = 0; code < kBaudCodeCount; ++code)
        scan.SpeedBoxes[code]->setChecked(BaudCodeToRate(code) == 115200);
    QTest::mouseClick(scan.StartButton, Qt::LeftButton);
    // The list waits while the scan has the interface.
    EXPECT_FALSE(window.Modules->Modules->isEnabled());
    STUDIO_WAIT_FOR(!scan.Scanning(), 20000);
    STUDIO_WAIT_EQ(window.AddressPanel->text(), QStringLiteral("adresa 1"), kWaitMs);
    EXPECT_TRUE(window.Modules->Modules->isEnabled());
    // The start's module once, the other module of its bus as found; the other link's module
    // was not on this interface.
    QTreeWidget* list = window.Modules->Modules;
    ASSERT_EQ(list->topLevelItemCount(), 2);
    const QString found = path == Path::Udp ? QStringLiteral("lan-127.0.0.1-%1-a2").arg(sim.Port())
                                            : QStringLiteral("com1-a2");
    EXPECT_EQ(list->topLevelItem(1)->text(0), found);
    EXPECT_EQ(StateOf(window, found), QStringLiteral("odpovídá"));
    EXPECT_TRUE(Row(window, found)->toolTip(0).contains(QStringLiteral("Kotel-2")));
    // It links like any entry.
    const std::size_t before = RequestsOf("a.log").size();
    const std::size_t answered = CountAt("a.log", 2);
    Click(window, found);
    STUDIO_WAIT_EQ(window.AddressPanel->text(), QStringLiteral("adresa 2"), kWaitMs);
    EXPECT_EQ(NewOf("a.log", before), IdentityAfter(2, answered));
}

// A kept list that cannot be read (edited by hand, say) is said and left as it is: the run
// keeps no list in it.
TEST_P(StudioModuleList, AKeptListThatCannotBeReadIsSaidAndLeftAlone) {
    StartPlant();
    const std::string broken = "[boiler-1]\nkind = lan\naddress = 1\n";
    dir.Write("rq270-studio-modules.ini", broken);
    QSettings layout(LayoutFile(), QSettings::IniFormat);
    StudioWindow window(Link(0, 1), &layout);
    window.show();
    STUDIO_WAIT_EQ(window.AddressPanel->text(), QStringLiteral("adresa 1"), kWaitMs);
    EXPECT_TRUE(window.Modules->Note->text().contains(
        QStringLiteral("rq270-studio-modules.ini:1: [boiler-1]")))
        << window.Modules->Note->text().toStdString();
    ASSERT_EQ(window.Modules->Modules->topLevelItemCount(), 1);  // the link of this run
    window.close();
    EXPECT_EQ(dir.Read("rq270-studio-modules.ini"), broken);
}

// What rq270ctl fleet discover writes, the list reads: the modules it found, by its names.
TEST_P(StudioModuleList, AnInventoryFleetDiscoverWroteFillsTheList) {
    StartPlant();
    const std::string link = path == Path::Udp ? "--lan 127.0.0.1:" + std::to_string(sim.Port())
                                               : std::string("--com 1");
    const std::string discovered = dir.File("discovered.ini");
    std::string output;
    ASSERT_EQ(test_support::RunCommand(
                  SimProcess::ProgramPath().substr(0, SimProcess::ProgramPath().rfind('/')) +
                      "/rq270ctl " + link + " fleet discover --inventory " + discovered +
                      " --addresses 0-3 --bauds 115200 2>&1",
                  output),
              0)
        << output;
    StudioWindow window(Link(1, 3));
    ShowOnPage(window, QStringLiteral("&Konfigurace"));
    STUDIO_WAIT_EQ(window.AddressPanel->text(), QStringLiteral("adresa 3"), kWaitMs);
    ASSERT_TRUE(window.OpenInventory(QString::fromStdString(discovered)));
    QTreeWidget* list = window.Modules->Modules;
    ASSERT_EQ(list->topLevelItemCount(), 3);
    const QString prefix = path == Path::Udp ? QStringLiteral("lan-127.0.0.1-%1-a").arg(sim.Port())
                                             : QStringLiteral("com1-a");
    EXPECT_EQ(list->topLevelItem(1)->text(0), prefix + QLatin1Char('1'));
    EXPECT_EQ(list->topLevelItem(2)->text(0), prefix + QLatin1Char('2'));
    const std::size_t before = RequestsOf("a.log").size();
    const std::size_t answered = CountAt("a.log", 2);
    Click(window, prefix + QLatin1Char('2'));
    STUDIO_WAIT_EQ(window.AddressPanel->text(), QStringLiteral("adresa 2"), kWaitMs);
    EXPECT_EQ(NewOf("a.log", before), IdentityAfter(2, answered));
}

// Without its FILE the option is refused before any window.
TEST(StudioInventoryOption, WithoutAFileTheProgramSaysSoAndStops) {
    const std::string program =
        SimProcess::ProgramPath().substr(0, SimProcess::ProgramPath().rfind('/')) + "/rq270-studio";
    std::string output;
    const int status = test_support::RunCommand(
        "QT_QPA_PLATFORM=offscreen " + program + " --inventory 2>&1", output);
    EXPECT_EQ(status, 2);
    EXPECT_NE(output.find("rq270-studio: --inventory needs a FILE\n"), std::string::npos) << output;
    ASSERT_EQ(test_support::RunCommand(program + " --help", output), 0);
    EXPECT_NE(output.find("--inventory FILE"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(BothPaths, StudioModuleList, testing::Values(Path::Udp, Path::Pty),
                         PathName);

}  // namespace
}  // namespace studio_test
