// rq270-studio's module list: prints, from one run, the time to switch between two modules of
// the list (Enter on an entry until the window and its pages show the module linked: the
// session of the module left kept, the other's restored, the old link closed, the new one
// opened, its speed set and its identity read in the link's thread) against opening the
// link and reading the identity alone through the adapter (LinkOpen, LinkSetConfig, the three
// ReadIdentity requests), goal 1.2x. The two modules share one bus of rq270-sim over UDP that
// keeps line time, at 115200 and at 9600 Bd; each figure is the median of 21, the direct
// opens measured before and after the switches. Offscreen unless QT_QPA_PLATFORM says
// otherwise.
#include <QApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "link/LinkSetup.h"
#include "link/Txxx417.h"
#include "studio/ModuleListPanel.h"
#include "studio/StudioWindow.h"
#include "studio/TrendPage.h"
#include "tests/support/SimLink.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 21;
constexpr double kGoal = 1.2;
constexpr int kWaitMs = 10000;

Seconds Median(std::vector<Seconds> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One open of `data`'s link with its identity read, closed after the clock stops; zero when
// it failed.
Seconds DirectOpen(TData data) {
    data.LinkParams = rqlink::LinkParamsFor(data, rqlink::StoredPortOrBase(data));
    const Clock::time_point start = Clock::now();
    uint32_t handle = 0;
    if (LinkOpen(data.Kind, &handle, data.LinkParams) != kResultOk) return Seconds{0};
    const uint32_t timeout = BaudCodeToTimeout(BaudRateToCode(data.BaudRate));
    bool ok = LinkSetConfig(data.Kind, handle, data.BaudRate, timeout, 0) == kResultOk;
    ok = ok && rqlink::ReadModuleIdentity(data.Kind, handle, data.ModuleAddress, nullptr).Result ==
                   kResultOk;
    const Seconds took = Clock::now() - start;
    LinkClose(data.Kind, &handle);
    return ok ? took : Seconds{0};
}

// Runs the event loop until `window` says its link is open (true) or `ms` pass.
bool WaitLinked(studio::StudioWindow& window, int ms) {
    QEventLoop loop;
    bool linked = false;
    const auto connection =
        QObject::connect(&window, &studio::StudioWindow::LinkChanged, &loop, [&](bool open) {
            if (!open) return;
            linked = true;
            loop.quit();
        });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return linked;
}

bool Measure(uint32_t rate) {
    TempDir dir;
    SimProcess sim;
    if (!dir.Valid() || !sim.Start({"--wire-time", "--baud-code",
                                    std::to_string(BaudRateToCode(rate)), "--module", "2"})) {
        std::fprintf(stderr, "rq270-sim: %s\n", sim.Error().c_str());
        return false;
    }
    const TData one = SimLinkSettings(sim.Port(), 1, rate, 1000);
    const TData two = SimLinkSettings(sim.Port(), 2, rate, 1000);
    std::vector<Seconds> direct;
    const auto directRounds = [&] {
        for (int i = 0; i < kRounds; ++i) {
            const Seconds took = DirectOpen(i % 2 == 0 ? two : one);
            if (took.count() == 0) return false;
            direct.push_back(took);
        }
        return true;
    };
    if (!directRounds()) {
        std::fprintf(stderr, "the direct open failed\n");
        return false;
    }
    std::vector<Seconds> switches;
    {
        QSettings layout(QString::fromStdString(dir.File("rq270-studio.conf")),
                         QSettings::IniFormat);
        studio::StudioWindow window(one, &layout);
        window.show();
        if (!WaitLinked(window, kWaitMs) || window.Trend == nullptr) {
            std::fprintf(stderr, "the window did not link\n");
            return false;
        }
        QTreeWidget* list = window.Modules->Modules;
        // The second module enters the list as a link the user made; from then on both are
        // entries, each with a session.
        window.Connect(two);
        if (!WaitLinked(window, kWaitMs) || list->topLevelItemCount() != 2) {
            std::fprintf(stderr, "the second module did not link\n");
            return false;
        }
        list->setFocus();
        for (int i = 0; i < kRounds; ++i) {
            list->setCurrentItem(list->topLevelItem(i % 2));  // module 1, then 2, ...
            const Clock::time_point start = Clock::now();
            QTest::keyClick(list, Qt::Key_Return);
            if (!WaitLinked(window, kWaitMs)) {
                std::fprintf(stderr, "switch %d did not link\n", i);
                return false;
            }
            switches.push_back(Clock::now() - start);
        }
    }
    if (!directRounds()) {
        std::fprintf(stderr, "the direct open failed\n");
        return false;
    }
    char what[64];
    std::snprintf(what, sizeof what, "switch of modules at %u Bd", rate);
    return PrintRatio(what, Median(switches), Median(direct), kGoal);
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    std::printf(
        "rq270-studio: switching between two modules of the list against opening the "
        "link and reading the identity (median of %d each):\n",
        kRounds);
    bool met = true;
    for (const uint32_t rate : {115200u, 9600u}) met = Measure(rate) && met;
    return met ? 0 : 1;
}
