// rq270-studio's trend: prints, from one run,
// - drawing: a full redraw of 24 hours of six inputs at 10 Hz (864,000 samples each) against
//   drawing the same plot from samples already reduced to its pixel columns (what the screen
//   can show), goal 1.2x; the same of 10 and of 50 million samples, goal 1.3x;
// - memory: the bytes the store holds per sample, its pyramid of summaries with it, against
//   the samples' payload (time and six values, as stored, and the digital word), goal 1.2x;
// - sampling: passes of six analog reads per second as fast as the link allows, with
//   rq270-sim keeping line time at 115200 and 9600 Bd, against the wire-time floor of six
//   requests and replies, goal: at least 0.9x the floor's rate (time per pass <= 1.11x);
// - responsiveness: while sampling at full speed at 9600 Bd, the worst delay between posting
//   a key press to the plot and its handling, goal 50 ms.
// Offscreen unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "link/Dekl.h"
#include "protocol/FrameLayout.h"
#include "protocol/WireTime.h"
#include "studio/SampleStore.h"
#include "studio/StudioWindow.h"
#include "studio/TrendPage.h"
#include "studio/TrendView.h"
#include "tests/support/SimLink.h"
#include "tests/support/SimProcess.h"

namespace {

using Clock = std::chrono::steady_clock;
using studio::Sample;
using studio::SampleStore;
using studio::TrendView;

constexpr std::size_t kDaySamples = 864000;
constexpr int kWidth = 1400;
constexpr int kHeight = 600;
constexpr int kRedraws = 20;
constexpr int kRepetitions = 7;
constexpr std::chrono::milliseconds kTurnaround{2};
constexpr int kAinReads = 6;

void Fill(SampleStore& store, std::size_t count, double step) {
    uint32_t noise = 1;
    for (std::size_t i = 0; i < count; ++i) {
        Sample s;
        s.Time = static_cast<double>(i) * step;
        for (int input = 0; input < studio::kTrendInputs; ++input) {
            noise = noise * 1664525u + 1013904223u;
            s.Ain[input] = static_cast<float>(5 * std::sin(s.Time / (600.0 * (input + 1))) +
                                              (noise >> 24) / 256.0 - 0.5);
        }
        s.Din = static_cast<uint32_t>(i / 37);
        s.DinRead = true;
        store.Append(s);
    }
}

Seconds Redraws(const SampleStore& store, double span) {
    TrendView view(store);
    view.resize(kWidth, kHeight);
    view.SetLanes({0, 1, 2, 3});
    view.SetView(span, span);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    const auto start = Clock::now();
    for (int i = 0; i < kRedraws; ++i) {
        QPainter painter(&image);
        view.Draw(painter, image.rect());
    }
    return Clock::now() - start;
}

Seconds Median(std::vector<Seconds> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A full redraw of `count` samples at 10 Hz against drawing the same plot from samples
// already reduced to its pixel columns, two a column (every input's minimum, then its
// maximum; the lanes' ones, then their zeros), so that it draws the same strokes. Each the
// median of kRepetitions, taken in turns.
bool DrawingAgainstFloor(std::size_t count, const char* what, double goal, bool memory) {
    SampleStore store;
    Fill(store, count, 0.1);
    const double span = static_cast<double>(count) * 0.1;
    TrendView probe(store);
    probe.resize(kWidth, kHeight);
    probe.SetLanes({0, 1, 2, 3});
    const QRect plot = probe.PlotRect(probe.rect());
    const studio::Reduction reduced = store.Reduce(0, span, plot.width());
    SampleStore floor;
    const double width = span / plot.width();
    for (int column = 0; column < plot.width(); ++column) {
        Sample low;
        Sample high;
        low.Time = (column + 0.25) * width;
        high.Time = (column + 0.75) * width;
        for (int input = 0; input < studio::kTrendInputs; ++input) {
            low.Ain[input] = reduced.Inputs[input][column].Min;
            high.Ain[input] = reduced.Inputs[input][column].Max;
        }
        low.Din = reduced.Lanes[column].Ones;
        high.Din = ~reduced.Lanes[column].Zeros;
        low.DinRead = high.DinRead = true;
        floor.Append(low);
        floor.Append(high);
    }
    std::vector<Seconds> full;
    std::vector<Seconds> least;
    for (int k = 0; k < kRepetitions; ++k) {
        full.push_back(Redraws(store, span));
        least.push_back(Redraws(floor, span));
    }
    const double redraw = Median(full).count() / kRedraws * 1000;
    const double atFloor = Median(least).count() / kRedraws * 1000;
    const double ratio = redraw / atFloor;
    bool met = ratio <= goal;
    std::printf("  %-44s %7.2f ms  floor %7.2f ms  ratio %5.3f  (goal <= %.2f) %s\n", what, redraw,
                atFloor, ratio, goal, met ? "met" : "NOT met");
    if (memory) {
        const double perSample = static_cast<double>(store.MemoryBytes()) / count;
        const double ratio = perSample / SampleStore::kPayloadBytes;
        std::printf(
            "  memory of %zu samples: %.2f bytes per sample held with the pyramid, payload %zu "
            "bytes, ratio %.3f  (goal <= 1.2) %s\n",
            count, perSample, SampleStore::kPayloadBytes, ratio, ratio <= 1.2 ? "met" : "NOT met");
        met = met && ratio <= 1.2;
    }
    return met;
}

bool Drawing() {
    std::printf(
        "drawing (a redraw of %dx%d, six inputs and four lanes, the whole history; the median "
        "of %d runs of %d redraws):\n",
        kWidth, kHeight, kRepetitions, kRedraws);
    bool met =
        DrawingAgainstFloor(kDaySamples, "24 h at 10 Hz vs the columns already reduced", 1.2, true);
    met = DrawingAgainstFloor(10000000, "10 million samples vs the columns reduced", 1.3, false) &&
          met;
    met = DrawingAgainstFloor(50000000, "50 million samples vs the columns reduced", 1.3, true) &&
          met;
    return met;
}

// Samples for `seconds` at full speed; the passes' mean time, first pass to last.
bool Sampling(uint32_t rate, double seconds, bool latency) {
    SimProcess sim;
    if (!sim.Start({"--wire-time", "--baud-code", std::to_string(BaudRateToCode(rate)), "--ain",
                    "0=sine:5:10"})) {
        std::printf("rq270-sim does not start: %s\n", sim.Error().c_str());
        return false;
    }
    studio::StudioWindow window(SimLinkSettings(sim.Port(), 1, rate, 1000));
    window.show();
    if (!QTest::qWaitFor([&] { return window.State().Open; }, 10000)) {
        std::printf("no link at %u Bd\n", rate);
        return false;
    }
    studio::TrendPage& page = *window.Trend;
    window.Views->setCurrentWidget(&page);
    page.Start();
    // The worst delay of a key press posted to the plot, every 20 ms.
    TrendView& view = *page.View();
    qint64 worst = 0;
    int handled = 0;
    QElapsedTimer clock;
    clock.start();
    struct Filter : QObject {
        qint64* worst;
        int* handled;
        QElapsedTimer* clock;
        qint64 posted = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress) {
                *worst = std::max(*worst, clock->elapsed() - posted);
                ++*handled;
            }
            return false;
        }
    } filter;
    filter.worst = &worst;
    filter.handled = &handled;
    filter.clock = &clock;
    view.installEventFilter(&filter);
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(Seconds(seconds));
    while (Clock::now() < end) {
        if (latency) {
            filter.posted = clock.elapsed();
            QCoreApplication::postEvent(
                &view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier));
        }
        QTest::qWait(20);
    }
    page.Pause();
    QTest::qWait(300);
    const SampleStore& store = page.Store();
    if (store.Size() < 3) {
        std::printf("too few samples at %u Bd: %zu\n", rate, store.Size());
        return false;
    }
    const Seconds perPass((store.Time(store.Size() - 1) - store.Time(0)) /
                          static_cast<double>(store.Size() - 1));
    const Seconds floor = Seconds(WireTime(2 * kFrameSize, rate) + kTurnaround) * kAinReads;
    char what[96];
    std::snprintf(what, sizeof what, "a pass at %u Bd (%.1f vs %.1f per second)", rate,
                  1.0 / perPass.count(), 1.0 / floor.count());
    bool met = PrintRatio(what, perPass, floor, 1.0 / 0.9);
    if (latency) {
        std::printf("  %-44s %6lld ms  (%d key presses, goal <= 50 ms) %s\n",
                    "worst key press delay while sampling", static_cast<long long>(worst), handled,
                    worst <= 50 ? "met" : "NOT met");
        met = met && worst <= 50 && handled > 0;
    }
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    bool met = Drawing();
    std::printf("sampling (rq270-sim keeping line time over UDP):\n");
    met = Sampling(115200, 4, false) && met;
    met = Sampling(9600, 6, true) && met;
    return met ? 0 : 1;
}
