// The parts under the module list and the sessions: a session's keys as a QSettings group
// keeps them, kept and read back per module; which links are one module; the list's merging
// of inventories and links; the studio's --inventory argument.
#include <gtest/gtest.h>

#include <QSettings>

#include "studio/ModuleList.h"
#include "studio/ModuleSessions.h"
#include "studio/StudioStart.h"
#include "tests/support/SimLink.h"
#include "tests/support/TempDir.h"

namespace {

using studio::ModuleList;
using studio::ModuleSession;
using studio::ModuleSessions;
using studio::ModuleState;

// A session resolves each key against the groups open at that moment, so the same entry is
// trend/inputs with none open and inputs inside trend. The test opens two levels, checks from
// inside, then closes them and checks the full paths.
TEST(ModuleSession, KeysAndGroupsActAsAQSettingsGroup) {
    ModuleSession session;
    session.setValue(QStringLiteral("trend/inputs"), QStringLiteral("110111"));
    session.beginGroup(QStringLiteral("trend"));
    EXPECT_EQ(session.group(), QStringLiteral("trend"));
    EXPECT_EQ(session.value(QStringLiteral("inputs")).toString(), QStringLiteral("110111"));
    session.beginGroup(QStringLiteral("limits"));
    // With trend and limits both open, this is stored as trend/limits/0/low; the 0 is plain key
    // text here, not an array index.
    session.setValue(QStringLiteral("0/low"), -1.5);
    session.setValue(QStringLiteral("0/high"), 2.5);
    session.setValue(QStringLiteral("1/low"), 0.0);
    session.endGroup();
    // Back in trend, only keys directly in the group count as child keys; limits/0/low and the
    // others show up through their first part, as the child group limits.
    EXPECT_EQ(session.childKeys(), QStringList{QStringLiteral("inputs")});
    EXPECT_EQ(session.childGroups(), QStringList{QStringLiteral("limits")});
    EXPECT_TRUE(session.contains(QStringLiteral("limits/0/high")));
    EXPECT_EQ(session.value(QStringLiteral("missing"), 7).toInt(), 7);
    // The path is relative to the open group trend, so this takes trend/limits/0/low and
    // trend/limits/0/high and leaves entry 1.
    session.remove(QStringLiteral("limits/0"));
    EXPECT_FALSE(session.contains(QStringLiteral("limits/0/low")));
    EXPECT_TRUE(session.contains(QStringLiteral("limits/1/low")));
    session.endGroup();
    // Each beginGroup needs its endGroup. Were one left open, the full path on the next line would
    // be looked up under that group and not be found.
    EXPECT_EQ(session.group(), QString());
    EXPECT_TRUE(session.contains(QStringLiteral("trend/limits/1/low")));
    // A remove of a group takes the keys under it, not those that only begin alike.
    session.setValue(QStringLiteral("trendline"), 1);
    session.remove(QStringLiteral("trend"));
    EXPECT_FALSE(session.contains(QStringLiteral("trend/inputs")));
    EXPECT_TRUE(session.contains(QStringLiteral("trendline")));
}

// A real QSettings on a temporary file runs through the same calls as the session, so the expected
// behaviour comes from Qt itself as well as from the values written here.
TEST(ModuleSession, ArraysAreWrittenAndReadAsQSettingsKeepsThem) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    QSettings reference(QString::fromStdString(dir.File("reference.conf")), QSettings::IniFormat);
    ModuleSession session;
    // The generic parameter lets one body drive both stores. No size is passed to beginWriteArray,
    // so the length has to follow from the indexes set before endArray.
    const auto write = [](auto& store, const std::vector<double>& limits) {
        store.beginGroup(QStringLiteral("trend"));
        store.beginWriteArray(QStringLiteral("limits"));
        for (int i = 0; i < static_cast<int>(limits.size()); ++i) {
            store.setArrayIndex(i);
            store.setValue(QStringLiteral("low"), limits[i]);
        }
        store.endArray();
        store.endGroup();
    };
    const auto read = [](auto& store) {
        std::vector<double> limits;
        store.beginGroup(QStringLiteral("trend"));
        // The length comes from the stored size, so entries left behind beyond it would go
        // unnoticed by this lambda; the checks on single keys after the loop cover those.
        const int size = store.beginReadArray(QStringLiteral("limits"));
        for (int i = 0; i < size; ++i) {
            store.setArrayIndex(i);
            limits.push_back(store.value(QStringLiteral("low")).toDouble());
        }
        store.endArray();
        store.endGroup();
        return limits;
    };
    // A shorter array written over a longer one leaves none of the longer one's entries.
    for (const std::vector<double>& limits :
         {std::vector<double>{-1, 0.5, 4}, std::vector<double>{2.5}}) {
        // Both rounds write to the same two stores, so the one-value array lands on top of the
        // three-value one.
        write(reference, limits);
        write(session, limits);
        EXPECT_EQ(read(session), limits);
        EXPECT_EQ(read(reference), limits);
    }
    // Entries are stored from 1 while setArrayIndex counts from 0: the single value 2.5 is at
    // limits/1/low, and limits/2/low would be the 0.5 of the first round.
    EXPECT_EQ(session.value(QStringLiteral("trend/limits/size")).toInt(), 1);
    EXPECT_FALSE(session.contains(QStringLiteral("trend/limits/2/low")));
    EXPECT_EQ(session.value(QStringLiteral("trend/limits/1/low")).toDouble(), 2.5);
    EXPECT_EQ(session.group(), QString());
}

TEST(ModuleSessions, EachModulesSessionIsKeptApartAndReadBack) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    const QString file = QString::fromStdString(dir.File("layout.conf"));
    const TData a = SimLinkSettings(5000, 1, 115200, 300);
    const TData b = SimLinkSettings(5000, 2, 115200, 300);
    {
        // The inner block ends both objects before the file is opened again, so the values checked
        // below come from what Keep stored, not from the first object's memory. The settings are
        // declared first because the sessions are given a pointer to them and must go before them.
        QSettings kept(file, QSettings::IniFormat);
        ModuleSessions sessions(&kept);
        // Both modules use the same key with different values, so a mix-up between their groups
        // would show when they are read back.
        sessions.Session(ModuleSessions::KeyOf(a)).setValue(QStringLiteral("trend/lanes"), "0-3");
        sessions.Session(ModuleSessions::KeyOf(b)).setValue(QStringLiteral("trend/lanes"), "9");
        sessions.Keep(ModuleSessions::KeyOf(a));
        sessions.Keep(ModuleSessions::KeyOf(b));
        // A key kept before and gone from the session is gone from the file as well.
        sessions.Session(ModuleSessions::KeyOf(b)).remove(QStringLiteral("trend"));
        sessions.Session(ModuleSessions::KeyOf(b)).setValue(QStringLiteral("window/view"), 2);
        // The second Keep has to replace what the first one stored for this module; adding the new
        // key alone would leave trend/lanes in the file.
        sessions.Keep(ModuleSessions::KeyOf(b));
    }
    QSettings kept(file, QSettings::IniFormat);
    ModuleSessions sessions(&kept);
    EXPECT_EQ(sessions.Session(ModuleSessions::KeyOf(a)).value(QStringLiteral("trend/lanes")),
              QStringLiteral("0-3"));
    EXPECT_FALSE(
        sessions.Session(ModuleSessions::KeyOf(b)).contains(QStringLiteral("trend/lanes")));
    EXPECT_EQ(sessions.Session(ModuleSessions::KeyOf(b)).value(QStringLiteral("window/view")), 2);
    // Address 3 on the same link was never kept, so the sessions of its neighbours must not stand
    // in for it.
    EXPECT_FALSE(sessions.Has(ModuleSessions::KeyOf(SimLinkSettings(5000, 3, 115200, 300))));
}

TEST(ModuleSessions, AModuleIsItsLinkAndAddressWhateverTheSpeed) {
    TData com;
    SetDefaults(&com);
    com.Kind = ikStandardCom;
    com.ComPortNumber = 3;
    com.ModuleAddress = 12;
    struct Case {
        const char* what;
        TData link;
        bool same;
    };
    const TData lan = SimLinkSettings(5000, 7, 9600, 300);
    // The settings are taken by value, so each case changes one field of its own copy, and lan and
    // com stay as they were set up.
    const auto with = [](TData d, auto change) {
        change(d);
        return d;
    };
    const Case cases[] = {
        {"another speed", with(lan, [](TData& d) { d.BaudRate = 115200; }), true},
        {"another reply timeout", with(lan, [](TData& d) { d.UdpTimeout = 900; }), true},
        {"another address", with(lan, [](TData& d) { d.ModuleAddress = 8; }), false},
        {"another UDP port", with(lan, [](TData& d) { d.UdpPort = 5001; }), false},
        {"another converter", with(lan, [](TData& d) { d.IpAddress = "127.0.0.2"; }), false},
        {"a COM port at that address", with(com, [](TData& d) { d.ModuleAddress = 7; }), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModuleSessions::KeyOf(c.link) == ModuleSessions::KeyOf(lan), c.same) << c.what;
    // The cases above compare keys only with each other; this fixes the text itself, with com
    // still at its own address 12.
    EXPECT_EQ(ModuleSessions::KeyOf(com), QStringLiteral("COM3 #12"));
}

// Add and AddInventory look a module up by its link and address, not by its name or speed. A match
// updates the row in place, and anything else is appended.
TEST(ModuleList, AModuleIsListedOnceWhereverItComesFrom) {
    ModuleList list;
    const TData link = SimLinkSettings(5000, 1, 9600, 300);
    EXPECT_EQ(list.Add(link), 0);
    TData faster = link;
    faster.BaudRate = 115200;
    // Row 0 again, since only the speed differs; the row takes over the newer speed.
    EXPECT_EQ(list.Add(faster), 0);
    EXPECT_EQ(list.Entries()[0].Module.Link.BaudRate, 115200u);
    EXPECT_EQ(list.Entries()[0].Module.Name, "lan-127.0.0.1-5000-a1");
    list.SetState(0, ModuleState::Answering, QStringLiteral("RQ-270   v.1.03"));
    // An inventory names the module listed already; a name taken by another gets a number.
    EXPECT_EQ(list.Add(SimLinkSettings(5000, 2, 9600, 300)), 1);
    // The first section borrows the name of row 1 but has address 3, so it is a new module and its
    // name gets the suffix -2. The second has the address of row 0, so that row becomes boiler at
    // 19200 Bd.
    const std::string inventory =
        "[lan-127.0.0.1-5000-a2]\nkind = lan\nip = 127.0.0.1\nudp-port = 5000\naddress = 3\n"
        "baud = 9600\n\n[boiler]\nkind = lan\nip = 127.0.0.1\nudp-port = 5000\naddress = 1\n"
        "baud = 19200\ntags = hall\n";
    std::string error;
    int added = -1;
    ASSERT_TRUE(list.AddInventory("plant.ini", inventory, error, &added)) << error;
    // Two sections were read but only one made a new row. Starting from -1 shows that the count
    // was really written.
    EXPECT_EQ(added, 1);
    ASSERT_EQ(list.Size(), 3);
    EXPECT_EQ(list.Entries()[0].Module.Name, "boiler");
    EXPECT_EQ(list.Entries()[0].Module.Link.BaudRate, 19200u);
    EXPECT_EQ(list.Entries()[0].Module.Tags, std::vector<std::string>{"hall"});
    // The state set before the inventory was read survives the row's new name and speed.
    EXPECT_EQ(list.Entries()[0].State, ModuleState::Answering);
    EXPECT_EQ(list.Entries()[2].Module.Name, "lan-127.0.0.1-5000-a2-2");
    EXPECT_EQ(list.Entries()[2].Module.Link.ModuleAddress, 3);
    // A file with a fault adds nothing.
    EXPECT_FALSE(list.AddInventory("bad.ini", "[x]\nkind = lan\n", error));
    EXPECT_EQ(error, "bad.ini:1: [x]: address is missing for kind = lan");
    EXPECT_EQ(list.Size(), 3);
}

TEST(ModuleList, TheKeptListAndItsStatesComeBack) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string path = dir.File("sub/modules.ini");
    QSettings states(QString::fromStdString(dir.File("layout.conf")), QSettings::IniFormat);
    ModuleList list;
    list.Add(SimLinkSettings(5000, 1, 9600, 300));
    list.Add(SimLinkSettings(5000, 2, 9600, 300));
    // Address 1 again but on another UDP port, so it is a third module. Its state is never set,
    // which is why NotTried is expected for it below.
    list.Add(SimLinkSettings(5001, 1, 9600, 300));
    list.SetState(0, ModuleState::Answering, QStringLiteral("RQ-270   v.1.03"));
    list.SetState(1, ModuleState::Silent);
    std::string error;
    // The modules go to the file and their states to the settings, so Load needs the same pair to
    // bring both back.
    ASSERT_TRUE(list.Save(path, &states, error)) << error;
    ModuleList read;
    ASSERT_TRUE(read.Load(path, &states, error)) << error;
    ASSERT_EQ(read.Size(), 3);
    const ModuleState expected[] = {ModuleState::Answering, ModuleState::Silent,
                                    ModuleState::NotTried};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read.Entries()[i].Module.Name, list.Entries()[i].Module.Name);
        EXPECT_EQ(read.Entries()[i].State, expected[i]) << i;
    }
    EXPECT_EQ(read.Entries()[0].Identity, QStringLiteral("RQ-270   v.1.03"));
    // No file yet: an empty list; a file that is no inventory: refused with its line.
    EXPECT_TRUE(read.Load(dir.File("none.ini"), &states, error));
    EXPECT_EQ(read.Size(), 0);
    dir.Write("broken.ini", "address = 1\n");
    EXPECT_FALSE(read.Load(dir.File("broken.ini"), &states, error));
    EXPECT_NE(error.find("broken.ini:1:"), std::string::npos) << error;
}

TEST(StudioArguments, TheInventoryOptionTakesItsFile) {
    struct Case {
        QStringList arguments;
        bool ok;
        const char* path;
    };
    const QString program = QStringLiteral("rq270-studio");
    // Both spellings give the same path, and an option without a file name is refused. After a
    // bare -- the word --inventory is no longer an option, so that case succeeds with no path.
    const Case cases[] = {
        {{program}, true, ""},
        {{program, QStringLiteral("--inventory"), QStringLiteral("plant.ini")}, true, "plant.ini"},
        {{program, QStringLiteral("--inventory=plant.ini")}, true, "plant.ini"},
        {{program, QStringLiteral("--inventory")}, false, ""},
        {{program, QStringLiteral("--inventory=")}, false, ""},
        {{program, QStringLiteral("--"), QStringLiteral("--inventory"), QStringLiteral("x")},
         true,
         ""},
    };
    for (const Case& c : cases) {
        QString path;
        EXPECT_EQ(studio::InventoryArgument(c.arguments, path), c.ok)
            << c.arguments.join(' ').toStdString();
        // The path is checked for refused arguments too: it must stay empty then.
        EXPECT_EQ(path, QString::fromLatin1(c.path)) << c.arguments.join(' ').toStdString();
    }
}

}  // namespace
