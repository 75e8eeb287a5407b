// rq270-studio's Modul page beside the trend: prints, from one run, the trend's passes per
// second while the overview is live (the Modul page shown) and the trend samples as fast as
// the link allows, on a 9600 Bd line that rq270-sim keeps in wire time, against what the line
// allows the trend once the overview has taken its share. The overview takes one request
// after each pass of the trend (studio/OverviewJob.h): 1 of 7 exchanges beside a pass of the
// six analog inputs, 1 of 8 when the trend reads the digital inputs too. Goal: at least 0.9x
// the passes the line allows minus that share. For scale it prints the trend alone (the Modul
// page not shown) against the whole line, and how often the overview's own reads come round.
// Offscreen unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/Ratio.h"
#include "link/Dekl.h"
#include "protocol/FrameLayout.h"
#include "protocol/WireTime.h"
#include "studio/ModulePage.h"
#include "studio/OverviewJob.h"
#include "studio/SampleStore.h"
#include "studio/StudioWindow.h"
#include "studio/TrendPage.h"
#include "tests/support/SimLink.h"
#include "tests/support/SimProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kRate = 9600;
constexpr std::chrono::milliseconds kTurnaround{2};
constexpr int kAinReads = 6;
constexpr double kSeconds = 8;
constexpr double kGoal = 0.9;

struct Run {
    double PassesPerSecond = 0;
    double OverviewPerSecond = 0;  // readings of the overview that reached the page
    bool Ok = false;
};

// The trend sampling for kSeconds with the Modul page shown (`overview`) or not, and
// reading the digital inputs too (`din`).
Run Sample(bool overview, bool din) {
    Run run;
    SimProcess sim;
    if (!sim.Start({"--wire-time", "--baud-code", std::to_string(BaudRateToCode(kRate)), "--ain",
                    "0=sine:5:10", "--status", "0x10"})) {
        std::printf("rq270-sim does not start: %s\n", sim.Error().c_str());
        return run;
    }
    studio::StudioWindow window(SimLinkSettings(sim.Port(), 1, kRate, 1000));
    window.show();
    if (!QTest::qWaitFor([&] { return window.State().Open && window.Trend != nullptr; }, 10000)) {
        std::printf("no link at %u Bd\n", kRate);
        return run;
    }
    if (overview && !QTest::qWaitFor([&] { return window.Module->Watching(); }, 10000)) {
        std::printf("the overview does not start\n");
        return run;
    }
    if (!overview) window.Views->setCurrentWidget(window.Trend);
    studio::TrendPage& page = *window.Trend;
    page.LanesEdit->setText(din ? QStringLiteral("0-3") : QString());
    int readings = 0;
    QObject::connect(window.Link().Worker(), &studio::LinkWorker::OverviewRead, &window,
                     [&readings] { ++readings; });
    page.Start();
    QTest::qWait(500);  // past the units and the first passes
    const int readingsBefore = readings;
    const auto from = Clock::now();
    QTest::qWait(static_cast<int>(kSeconds * 1000));
    const double span = std::chrono::duration<double>(Clock::now() - from).count();
    const int readingsDuring = readings - readingsBefore;
    page.Pause();
    QTest::qWait(300);
    const studio::SampleStore& store = page.Store();
    if (store.Size() < 10) {
        std::printf("too few samples: %zu\n", store.Size());
        return run;
    }
    run.PassesPerSecond =
        static_cast<double>(store.Size() - 1) / (store.Time(store.Size() - 1) - store.Time(0));
    run.OverviewPerSecond = readingsDuring / span;
    run.Ok = true;
    return run;
}

bool Row(const char* what, bool overview, bool din) {
    const Run run = Sample(overview, din);
    if (!run.Ok) return false;
    const Seconds exchange = Seconds(WireTime(2 * kFrameSize, kRate) + kTurnaround);
    const int trendRequests = kAinReads + (din ? 1 : 0);
    const int overviewRequests = overview ? studio::kOverviewRequestsPerTrendPass : 0;
    const double share = static_cast<double>(overviewRequests) / (trendRequests + overviewRequests);
    // The line's passes of the trend, the overview's share of its exchanges taken off.
    const double allowed = (1.0 - share) / (exchange.count() * trendRequests);
    const double ratio = run.PassesPerSecond / allowed;
    const bool met = ratio >= kGoal;
    std::printf(
        "  %-46s %6.2f passes/s  allowed %6.2f (share %4.1f %%)  ratio %5.3f  (goal >= "
        "%.1f) %s\n",
        what, run.PassesPerSecond, allowed, 100 * share, ratio, kGoal, met ? "met" : "NOT met");
    if (overview)
        std::printf("  %-46s %6.2f readings/s of the Modul page\n", "", run.OverviewPerSecond);
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    std::printf(
        "the trend beside the Modul page's overview at %u Bd (rq270-sim keeping line time over "
        "UDP), %.0f s each:\n",
        kRate, kSeconds);
    bool met = Row("trend of six inputs, overview live", true, false);
    met = Row("trend of six inputs and DIN, overview live", true, true) && met;
    met = Row("trend of six inputs, Modul page not shown", false, false) && met;
    return met ? 0 : 1;
}
