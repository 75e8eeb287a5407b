// What the digital-input window adds to its request: one tick of TForm11 (the request, 32
// labels, the status bar) against the bare request through the same library, both through the
// real TRQ1417.DLL to rq270-sim on loopback, interleaved in one run. Prints the medians and
// the window's own part of a tick (tick - request). The goal is what a user needs: the window
// ticks every 100 ms and blocks while it does, so its own part must stay within a tenth of
// that period; then it keeps pace and answers clicks in between on any link, since a real
// line's request time adds the same to the bare request and to the tick. Exits 1 when a row
// misses the goal or a request fails.
#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/Samples.h"
#include "link/Dekl.h"
#include "link/Txxx417.h"
#include "live/OkamDIN.h"
#include "tests/support/SimLink.h"
#include "tests/support/SimProcess.h"
#include "ui/StatusPanels.h"

namespace {

constexpr int kWarmUp = 200;
constexpr int kRounds = 20;
constexpr int kPerRound = 100;
constexpr uint32_t kTimeoutMs = 500;
// The window's timer period and the share of it the window's own work may take.
constexpr double kTickPeriodMicros = 100000;
constexpr double kOwnPartGoalMicros = kTickPeriodMicros / 10;

struct Link {
    TData data;
    bool Open(uint16_t port) { return OpenSimLink(data, port, kTimeoutMs) == kResultOk; }
    ~Link() { CloseSimLink(data); }
};

void BareRequests(const TData& data, int count, Samples& samples) {
    for (int i = 0; i < count; ++i) {
        uint8_t b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, result = 0;
        ReplyBuffer reply{};
        const auto start = BenchClock::now();
        ModuleRequest(data.Kind, data.LinkHandle, data.ModuleAddress, ReadChannel, kDigitalChannel,
                      b0, b1, b2, b3, b4, result, reply);
        samples.Add(start, BenchClock::now());
        if (result != 0) ++samples.Failures;
    }
}

// How many labels show another text before each tick, so that the tick sets them anew (the
// module's inputs stay as they are), and whether the tick includes the repaint of what it
// changed.
struct TickMode {
    int newValues;
    bool paint;
};

void Ticks(TForm11& form, const QString& okText, TickMode mode, int count, Samples& samples) {
    QList<QLabel*> values;
    for (int i = 0; i < mode.newValues; ++i) {
        values.append(form.findChild<QLabel*>(QStringLiteral("Label%1").arg(33 + i)));
    }
    auto* bar = form.findChild<QStatusBar*>(QStringLiteral("StatusBar1"));
    for (int i = 0; i < count; ++i) {
        for (QLabel* label : values) label->setText(QStringLiteral("-"));
        QCoreApplication::processEvents();
        const auto start = BenchClock::now();
        form.Timer1Timer();
        if (mode.paint) QCoreApplication::processEvents();
        samples.Add(start, BenchClock::now());
        if (StatusText(bar, 0) != okText) ++samples.Failures;
    }
}

void PrintRow(const char* name, const Samples& samples) {
    std::printf("  %-40s %8.1f %8.1f %8zu %6d\n", name, samples.Median(), samples.Quantile(0.9),
                samples.Micros.size(), samples.Failures);
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    SimProcess sim;
    if (!sim.Start({"--din", "0x8000FF01"})) {
        std::printf("rq270-sim does not start: %s\n", sim.Error().c_str());
        return 1;
    }
    Link link;
    if (!link.Open(sim.Port())) {
        std::printf("the LAN link does not open\n");
        return 1;
    }
    TForm11 form;
    form.Data = &link.data;
    form.findChild<QTimer*>(QStringLiteral("Timer1"))->stop();  // ticks come from here
    form.show();
    QCoreApplication::processEvents();
    const QString okText = QLatin1Char(' ') + QString::fromStdString(rqlink::LinkResultText(
                                                  link.data.Kind, kResultOk));

    struct Row {
        const char* name;
        TickMode mode;
        Samples samples;
    };
    Row rows[] = {
        {"tick, the 32 values unchanged", {0, false}, {}},
        {"tick, one value new", {1, false}, {}},
        {"tick, all 32 values new", {32, false}, {}},
        {"tick, unchanged, with event processing", {0, true}, {}},
        {"tick, one new, with its repaint", {1, true}, {}},
        {"tick, all 32 new, with their repaint", {32, true}, {}},
    };
    Samples warm;
    BareRequests(link.data, kWarmUp, warm);
    Ticks(form, okText, rows[5].mode, kWarmUp, warm);

    Samples bare;
    for (int round = 0; round < kRounds; ++round) {
        BareRequests(link.data, kPerRound, bare);
        for (Row& row : rows) Ticks(form, okText, row.mode, kPerRound, row.samples);
    }

    std::printf(
        "Digital-input tick against its bare request, TRQ1417.DLL + rq270-sim on "
        "loopback (%s), microseconds:\n",
        qPrintable(QApplication::platformName()));
    std::printf("  %-40s %8s %8s %8s %6s\n", "", "median", "p90", "samples", "failed");
    PrintRow("bare ReadChannel 64", bare);
    for (const Row& row : rows) PrintRow(row.name, row.samples);
    const double request = bare.Median();
    std::printf(
        "Window's own part (tick - request), microseconds, goal <= %.0f (a tenth of the "
        "%.0f ms tick):\n",
        kOwnPartGoalMicros, kTickPeriodMicros / 1000);
    int failures = bare.Failures;
    int missed = 0;
    for (const Row& row : rows) {
        const double ownPart = row.samples.Median() - request;
        const bool met = ownPart <= kOwnPartGoalMicros;
        std::printf("  %-40s %8.1f  %s\n", row.name, ownPart, met ? "met" : "NOT met");
        failures += row.samples.Failures;
        if (!met) ++missed;
    }
    if (failures > 0) std::printf("%d requests failed\n", failures);
    return failures > 0 || missed > 0 ? 1 : 0;
}
