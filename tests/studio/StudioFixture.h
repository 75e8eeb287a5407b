#pragma once
// rq270-studio's window against rq270-sim over loopback UDP through the real LAN converter
// library, or over a pseudo-terminal through the real COM port library and a port map: the
// module logs its traffic, so a test checks the exact requests it received. A fixture of
// StudioBothPaths runs each of its tests on both.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QTabWidget>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "link/Dekl.h"
#include "service/JsonReader.h"
#include "studio/StudioWindow.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/LinkPath.h"
#include "tests/support/RequestLog.h"
#include "tests/support/SimLink.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

// Waits while the event loop runs until `condition` holds; fails the test when it does not
// within `ms` (Qt Test's own waiting macros would return without telling GoogleTest).
#define STUDIO_WAIT_FOR(condition, ms) \
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(condition); }, ms)) << #condition
// The same until the text `actual` is `expected`, showing the text it had.
#define STUDIO_WAIT_EQ(actual, expected, ms)                                 \
    ASSERT_TRUE(QTest::qWaitFor([&] { return (actual) == (expected); }, ms)) \
        << #actual " is " << (actual).toStdString()

namespace studio_test {

using test_support::Lines;
using test_support::Path;
using test_support::PathName;

class StudioFixture : public testing::Test {
  protected:
    // The window's write locks and log of writes (and those of the rq270ctl it starts) lie in
    // the test's folder.
    void SetUp() override {
        ASSERT_TRUE(dir.Valid());
        ::setenv("XDG_RUNTIME_DIR", dir.File("run").c_str(), 1);
        ::setenv("XDG_STATE_HOME", dir.File("state").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("RQ270_PORT_MAP");
        ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv("XDG_STATE_HOME");
    }

    // The virtual module at address 1 and 115200 Bd with `extra` options, its memory in the
    // test's folder; on the pseudo-terminal it is COM1 of a port map of the test's.
    void StartModule(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {
            "--log", LogPath(), "--config", dir.File("memory.txt"), "--baud-code", "8"};
        args.insert(args.end(), extra.begin(), extra.end());
        if (path == Path::Pty) args.push_back("--pty");
        ASSERT_TRUE(sim.Start(args, path == Path::Udp)) << sim.Error();
        if (path == Path::Pty) {
            dir.Write("ports.map", "COM1=" + sim.PtyPath() + "\n");
            ::setenv("RQ270_PORT_MAP", dir.File("ports.map").c_str(), 1);
        }
    }
    // The link settings of the module: the LAN converter at its port or COM1, `address`,
    // 115200 Bd (the shortest reply timeout).
    TData Settings(uint8_t address = 1) const {
        if (path == Path::Udp) return SimLinkSettings(sim.Port(), address, 115200, 300);
        TData settings;
        SetDefaults(&settings);
        settings.Kind = ikStandardCom;
        settings.ComPortNumber = 1;
        settings.ModuleAddress = address;
        settings.BaudRate = 115200;
        return settings;
    }
    // rq270ctl against the module at address 1, 115200 Bd; returns its exit code, its output in
    // `out`.
    int Ctl(const std::string& command, std::string* out = nullptr) const {
        const std::string link = path == Path::Udp
                                     ? "--lan 127.0.0.1:" + std::to_string(sim.Port())
                                     : std::string("--com 1");  // the port map is inherited
        const std::string ctl =
            SimProcess::ProgramPath().substr(0, SimProcess::ProgramPath().rfind('/')) +
            "/rq270ctl " + link + " --address 1 --baud 115200 " + command + " 2>&1";
        std::string output;
        const int status = test_support::RunCommand(ctl, output);
        if (out != nullptr) *out = output;
        return status;
    }
    // The same beside the window's open link. A serial port is one program's at a time (its
    // library locks it), so there the window lets the link go for the command and opens it
    // again afterwards.
    int CtlBeside(studio::StudioWindow& window, const std::string& command,
                  std::string* out = nullptr) {
        if (path == Path::Udp) return Ctl(command, out);
        window.DisconnectAction->trigger();
        if (!QTest::qWaitFor(
                [&] { return window.IdentityPanel->text() == QStringLiteral("nepřipojeno"); },
                5000))
            ADD_FAILURE() << "the window kept its link";
        const int code = Ctl(command, out);
        window.Connect(Settings());
        if (!QTest::qWaitFor(
                [&] { return window.IdentityPanel->text() == QStringLiteral("RQ-270   v.1.03"); },
                5000))
            ADD_FAILURE() << "the window did not link again";
        return code;
    }
    std::string LogPath() const { return dir.File("traffic.log"); }
    // The records of the log of writes, each line as JSON.
    std::vector<ctl::JsonValue> Records() const {
        std::vector<ctl::JsonValue> records;
        for (const std::string& line : Lines(dir.Read("state/rq270/writes.log"))) {
            ctl::JsonValue record;
            std::string error;
            EXPECT_TRUE(ctl::ParseJson(line, record, error)) << error;
            records.push_back(record);
        }
        return records;
    }
    // The requests the module received so far, "address=1 command=200 channel=0 b=..." each.
    std::vector<std::string> Requests() const {
        return test_support::LoggedRequests(dir.Read("traffic.log"));
    }

    Path path = Path::Udp;
    TempDir dir;
    SimProcess sim;
};

// A fixture whose tests run over UDP and over the pseudo-terminal:
// INSTANTIATE_TEST_SUITE_P(BothPaths, Fixture, testing::Values(Path::Udp, Path::Pty), PathName).
class StudioBothPaths : public StudioFixture, public testing::WithParamInterface<Path> {
  protected:
    void SetUp() override {
        path = GetParam();
        StudioFixture::SetUp();
    }
};

// Shows `window` on the page whose tab is `title` ("&Trend"), chosen before its link opens: the
// Modul page reads the module while it is shown, so a test of another page's traffic starts
// on that page.
inline void ShowOnPage(studio::StudioWindow& window, const QString& title) {
    int found = -1;
    for (int tab = 0; tab < window.Views->count(); ++tab)
        if (window.Views->tabText(tab) == title) found = tab;
    EXPECT_GE(found, 0) << "no tab " << title.toStdString();
    window.Views->setCurrentIndex(found);
    window.show();
}

// The three identity requests at `address`, as the module logs them.
inline std::vector<std::string> IdentityRequests(int address) {
    const std::string a = "address=" + std::to_string(address);
    return {a + " command=200 channel=0 b=00 00 00 00 00",
            a + " command=200 channel=1 b=01 00 00 00 00",
            a + " command=200 channel=2 b=02 00 00 00 00"};
}

}  // namespace studio_test
