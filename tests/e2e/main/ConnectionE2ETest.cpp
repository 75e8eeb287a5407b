// The program's connection with the real LAN converter library and the virtual module
// (rq270-sim) over loopback UDP.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "link/Dekl.h"
#include "link/Txxx417.h"
#include "main/Hlavni.h"
#include "main/Pripojeni.h"
#include "tests/gui/main/ConnectionFixture.h"
#include "tests/gui/main/ModalDriver.h"
#include "tests/support/FileBytes.h"
#include "tests/support/SimProcess.h"
#include "ui/StatusPanels.h"
#include "ui/Utf8.h"

namespace {

// Through the LAN converter a silent module and a silent converter look the same.
const char* const kTimeoutText =
    "modul neodpověděl v nastaveném čase (nebo neodpovídá LAN konvertor; po síti to nelze "
    "rozlišit)";

// Drives the dialog only through its widgets, as a user would. The outcome is then read from
// Panel1 and from the fixture's data_.
class ConnectionE2ETest : public ConnectionFixture {
  protected:
    // Fills in the LAN converter at `port` and presses "Inicializace připojení".
    void Connect(TForm2& dialog, uint16_t port, const char* moduleAddress) {
        dialog.ComboBox2->setCurrentIndex(ikLanConverter);
        dialog.Edit2->setText(QStringLiteral("127.0.0.1"));
        dialog.Edit3->setText(QString::number(port));
        // In milliseconds. The timeout test finds the same 1000 in data_.UdpTimeout and measures
        // the wait against it.
        dialog.Edit4->setText(QStringLiteral("1000"));
        dialog.Edit1->setText(Utf8(moduleAddress));
        // The click returns only when the attempt has ended, so callers may read the panel at once
        // and can time the attempt by timing Connect.
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    }
};

TEST_F(ConnectionE2ETest, ConnectionFromTheMenuShowsTheModulesIdentity) {
    SimProcess sim;
    ASSERT_TRUE(
        sim.Start({"--module-name", "E2E-MOD1", "--module-version", "2.10", "--address", "9"}))
        << sim.Error();
    QTemporaryDir dir;
    const std::string settings = rqlink::SettingsFilePath(dir.path().toStdString());
    {
        // The settings file as scripts/run writes it, in Windows-1250.
        std::ofstream out(settings, std::ios::binary);
        out << "[P\xF8ipojen\xED]\nRozhran\xED=RQ-1417\nAdresa=9\nRychlost=9600\n"
            << "[RQ-1417]\nIP adresa=127.0.0.1\nUDP port=" << sim.Port() << "\nUDP timeout=1000\n";
    }

    TForm1 form(dir.path().toStdString());
    form.show();
    QString panel;
    WithModalDialog([&form] { form.Pipojen1->trigger(); },
                    [&panel](QDialog* dialog) {
                        dialog->findChild<QPushButton*>("Button1")->click();
                        panel = dialog->findChild<QLabel*>("Panel1")->text();
                        dialog->findChild<QPushButton*>("Button2")->click();
                    });
    EXPECT_EQ(panel, Utf8("Připojení úspěšně inicializováno. Připojen modul   E2E-MOD1 v.2.10"));
    EXPECT_EQ(StatusText(form.StatusBar1, 0), Utf8(" Modul  E2E-MOD1 v.2.10"));
    EXPECT_EQ(StatusText(form.StatusBar1, 1), Utf8(" Adresa  9"));
    EXPECT_EQ(StatusText(form.StatusBar1, 2), Utf8(" Rychlost  9600Bd"));
    ASSERT_NE(form.Data, nullptr);
    EXPECT_TRUE(form.Data->LinkUsable());

    form.close();  // closes the link and writes the settings back
    const std::string bytes = ReadFileBytes(settings);
    EXPECT_NE(bytes.find("UDP port=" + std::to_string(sim.Port())), std::string::npos);
    EXPECT_NE(bytes.find("Rozhran\xED=RQ-1417"), std::string::npos);
}

TEST_F(ConnectionE2ETest, NoModuleListeningShowsTheUnreachableTextAtOnce) {
    // A port that a module served a moment ago and nobody serves now.
    SimProcess sim;
    ASSERT_TRUE(sim.Start({})) << sim.Error();
    const uint16_t port = sim.Port();
    sim.Stop();

    auto dialog = Open();
    const auto start = std::chrono::steady_clock::now();
    Connect(*dialog, port, "1");
    const auto waited = std::chrono::steady_clock::now() - start;

    // The network refuses the datagrams: the converter cannot be reached, said at once.
    const std::string unreachable =
        "LAN konvertor je nedostupný: na 127.0.0.1 nic nepřijímá UDP port " + std::to_string(port) +
        " (vypnutý, jiný port)";
    EXPECT_EQ(dialog->Panel1->text(), Utf8(unreachable.c_str()));
    EXPECT_FALSE(data_.LinkUsable());
    EXPECT_EQ(data_.UdpTimeout, 1000u);
    // Far below the UDP timeout of 1000 ms.
    EXPECT_LT(waited, std::chrono::milliseconds(500));
}

struct WrongAddressCase {
    const char* name;
    std::vector<std::string> simArgs;
    const char* typedAddress;
    const char* panel;
    bool answersAtOne;  // the module answers requests to address 1
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of a dump
// of the struct's bytes.
void PrintTo(const WrongAddressCase& c, std::ostream* os) {
    *os << c.name;
}

// The base is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second testing::Test.
class ConnectionE2EAddressTest : public ConnectionE2ETest,
                                 public ::testing::WithParamInterface<WrongAddressCase> {};

TEST_P(ConnectionE2EAddressTest, WrongModuleAddressFailsWithTheLibrarysText) {
    const WrongAddressCase& c = GetParam();
    SimProcess sim;
    ASSERT_TRUE(sim.Start(c.simArgs)) << sim.Error();
    auto dialog = Open();
    Connect(*dialog, sim.Port(), c.typedAddress);

    EXPECT_EQ(dialog->Panel1->text(), Utf8(c.panel));
    EXPECT_FALSE(data_.LinkReady);
    EXPECT_FALSE(data_.LinkUsable());
    EXPECT_TRUE(data_.ModuleName.empty());
    // A failed attempt reports only in the panel; the stored status keeps its "not yet
    // initialised" text.
    EXPECT_EQ(data_.LinkStatusText, "Připojení modulu dosud neinicializováno");

    if (!c.answersAtOne) return;
    // The same module answers at its own address.
    Connect(*dialog, sim.Port(), "1");
    // This simulator got no identity arguments, so its default name and version appear. It also
    // shows that the same dialog can connect after a failure.
    EXPECT_EQ(dialog->Panel1->text(),
              Utf8("Připojení úspěšně inicializováno. Připojen modul   RQ-270   v.1.03"));
    EXPECT_TRUE(data_.LinkUsable());
}

// In the first case the module owns address 1 and ignores a request to 7, so the wait runs out. In
// the second a request to 1 is answered with address 7, so a reply arrives but is refused. The
// case names become part of the test names, so they must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ConnectionE2EAddressTest,
    ::testing::Values(WrongAddressCase{"NobodyAnswers", {}, "7", kTimeoutText, true},
                      WrongAddressCase{"AnotherModuleAnswers",
                                       {"--foreign-address", "7"},
                                       "1",
                                       "odpověď přišla od modulu s jinou adresou",
                                       false}),
    [](const ::testing::TestParamInfo<WrongAddressCase>& info) { return info.param.name; });

}  // namespace
