// The trend on real widgets: samples from rq270-sim arrive and are drawn, the cursor reads
// what the module served, the recording writes rq270ctl's CSV, a single-sample spike in a day
// of samples is drawn, and the view zooms and pans by wheel, drag and keys.
#include <sys/resource.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QWheelEvent>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>

#include "link/AinCsv.h"
#include "protocol/ModuleCommands.h"
#include "studio/LocaleNumber.h"
#include "studio/StudioWindow.h"
#include "studio/TrendPage.h"
#include "studio/TrendView.h"
#include "tests/studio/StudioFixture.h"

namespace studio_test {
namespace {

using studio::Sample;
using studio::SampleStore;
using studio::TrendPage;
using studio::TrendView;

constexpr int kWaitMs = 10000;

// The command and channel of a logged request: "command=0 channel=3".
std::string CommandOf(const std::string& request) {
    const std::size_t at = request.find("command=");
    const std::size_t b = request.find(" b=");
    return request.substr(at, b - at);
}

std::string Command(int command, int channel) {
    return "command=" + std::to_string(command) + " channel=" + std::to_string(channel);
}

// Whether a pixel of `colour` lies in column `x` within `reach` rows of `y`.
bool Drawn(const QImage& image, int x, int y, const QColor& colour, int reach = 2) {
    for (int dy = -reach; dy <= reach; ++dy) {
        if (y + dy < 0 || y + dy >= image.height()) continue;
        if (image.pixelColor(x, y + dy).rgb() == colour.rgb()) return true;
    }
    return false;
}

class StudioTrend : public StudioBothPaths {
  protected:
    void SetUp() override {
        StudioFixture::SetUp();
        // Input 0 on +/- 10 V, 1 on 0-20 mA, 2 on 0-20 mA in percent; the digital inputs
        // not negated.
        dir.Write("memory.txt", "0=0\n1=5\n2=21\n33=0\n36=0\n39=0\n42=0\n");
        StartModule({"--ain", "0=-3.25", "--ain", "1=0.0125", "--ain", "2=0.015", "--ain", "4=1.5",
                     "--din", "0x2"});
    }
    // The window linked and on its trend page.
    void Open(studio::StudioWindow& window) {
        ShowOnPage(window, QStringLiteral("&Trend"));
        STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), kWaitMs);
        window.Views->setCurrentWidget(window.Trend);
    }
    void SampleAtLeast(TrendPage& page, std::size_t count) {
        QTest::mouseClick(page.StartButton, Qt::LeftButton);
        STUDIO_WAIT_FOR(page.Store().Size() >= count, kWaitMs);
        QTest::mouseClick(page.StartButton, Qt::LeftButton);  // pause
        // Passes on their way still arrive; then nothing more.
        QTest::qWait(100);
    }
};

TEST_P(StudioTrend, DrawsTheSamplesAndTheCursorReadsWhatTheModuleServed) {
    studio::StudioWindow window(Settings());
    Open(window);
    TrendPage& page = *window.Trend;
    page.LanesEdit->setText(QStringLiteral("0-1"));
    SampleAtLeast(page, 10);
    const std::size_t samples = page.Store().Size();
    EXPECT_FALSE(page.Running());
    EXPECT_EQ(page.StartButton->text(), QStringLiteral("&Pokračovat"));

    // Identity, the six inputs' configuration bytes, then passes of six analog reads and the
    // digital word.
    const std::vector<std::string> requests = Requests();
    ASSERT_GE(requests.size(), 3 + 6 + 7 * samples);
    for (int i = 0; i < 6; ++i) {
        const std::string a = "0" + std::to_string(i);
        EXPECT_EQ(requests[3 + i],
                  "address=1 command=102 channel=0 b=00 " + a + " " + a + " 00 00");
    }
    for (std::size_t pass = 0; pass < samples; ++pass) {
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(CommandOf(requests[9 + pass * 7 + i]),
                      Command(ReadChannel, i < 6 ? i : kDigitalChannel))
                << "pass " << pass;
        }
    }

    // Only AIN0 drawn, on the input's full range; the cursor on a sample in the middle.
    for (int i = 1; i < 6; ++i) page.InputBoxes[i]->setChecked(false);
    page.ScaleCombo->setCurrentIndex(1);
    TrendView& view = *page.View();
    view.ShowAll();
    const double middle = page.Store().Time(samples / 2);
    view.SetCursorTime(middle);
    const Sample atCursor = view.CursorSample();
    EXPECT_EQ(atCursor.Time, middle);
    EXPECT_FLOAT_EQ(atCursor.Ain[0], -3.25f);
    EXPECT_FLOAT_EQ(atCursor.Ain[1], 12.5f);
    EXPECT_FLOAT_EQ(atCursor.Ain[2], 75.0f);
    EXPECT_FLOAT_EQ(atCursor.Ain[4], 1.5f);
    page.InputBoxes[1]->setChecked(true);
    // Each value with the decimals the module gave it: volts with two, milliamperes with three.
    EXPECT_TRUE(page.CursorLabel->text().contains(
        QStringLiteral("AIN0\u00a0-3.25\u00a0V   AIN1\u00a012.500\u00a0mA")))
        << page.CursorLabel->text().toStdString();
    EXPECT_TRUE(page.CursorLabel->text().contains(QStringLiteral("DIN0\u00a00   DIN1\u00a01")))
        << page.CursorLabel->text().toStdString();
    page.InputBoxes[1]->setChecked(false);

    const QImage image = view.grab().toImage();
    const QRect plot = view.PlotRect(view.rect());
    const TrendView::ValueBand* band = view.DrawnBandOf(0);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->Range.Low, -10);
    EXPECT_EQ(band->Range.High, 10);
    // Beside the cursor's own line.
    const int x = view.XAtTime(middle, plot) + 2;
    const QColor colour = TrendView::InputColour(0, false);
    EXPECT_TRUE(Drawn(image, x, view.YAtValue(-3.25, *band), colour));
    EXPECT_FALSE(Drawn(image, x, view.YAtValue(3.25, *band), colour));

    // The statistics of the constant input over the span: the module's values with its two
    // decimals, the mean and the deviation with one more.
    ASSERT_EQ(page.StatsTable->rowCount(), 1);
    EXPECT_EQ(page.StatsTable->item(0, 0)->text(), QStringLiteral("AIN0 [V]"));
    EXPECT_EQ(page.StatsTable->item(0, 1)->text(), QStringLiteral("-3.25"));
    EXPECT_EQ(page.StatsTable->item(0, 2)->text(), QStringLiteral("-3.25"));
    EXPECT_EQ(page.StatsTable->item(0, 3)->text(), QStringLiteral("-3.250"));
    EXPECT_EQ(page.StatsTable->item(0, 4)->text(), QStringLiteral("0.000"));
    EXPECT_EQ(page.StatsTable->item(0, 5)->text(), QStringLiteral("0.00"));

    // Resumed, the times go on from where they were.
    SampleAtLeast(page, samples + 3);
    for (std::size_t i = 1; i < page.Store().Size(); ++i)
        ASSERT_GT(page.Store().Time(i), page.Store().Time(i - 1));
}

TEST_P(StudioTrend, RecordsTheColumnsAndRowsOfRq270ctlRead) {
    studio::StudioWindow window(Settings());
    Open(window);
    TrendPage& page = *window.Trend;
    SampleAtLeast(page, 1);  // the units are known from the first start on
    page.Clear();
    QString error;
    ASSERT_TRUE(page.StartRecording(QString::fromStdString(dir.File("trend.csv")), error))
        << error.toStdString();
    SampleAtLeast(page, 5);
    page.StopRecording();
    const std::vector<std::string> rows = Lines(dir.Read("trend.csv"));

    // rq270ctl read of the same module, for its header and values.
    const std::string ctl =
        SimProcess::ProgramPath().substr(0, SimProcess::ProgramPath().rfind('/')) + "/rq270ctl";
    const std::string command = ctl + " --lan 127.0.0.1:" + std::to_string(sim.Port()) +
                                " --address 1 --baud 115200 read ain --csv - 2>&1";
    std::string output;
    test_support::RunCommand(command, output);
    const std::vector<std::string> ctlRows = Lines(output);
    ASSERT_EQ(ctlRows.size(), 2u) << output;
    // The module's line, the header, a row a sample, and the pause's row: its time, no values.
    ASSERT_EQ(rows.size(), page.Store().Size() + 3);
    EXPECT_EQ(rows[0],
              "# module: " + window.State().Identity.toStdString() + "; address: 1; site: ");
    EXPECT_EQ(rows[1], ctlRows[0]);
    EXPECT_EQ(rows[1], "time,seconds,AIN0 [V],AIN1 [mA],AIN2 [%],AIN3 [V],AIN4 [V],AIN5 [V]");
    // After the time and the seconds.
    const auto values = [](const std::string& row) {
        return row.substr(row.find(',', row.find(',') + 1));
    };
    EXPECT_EQ(values(rows.back()), ",,,,,,");
    EXPECT_EQ(rows.back().find(','), ctlRows[1].find(','));
    // rq270ctl's one reading is its first: 0 s.
    EXPECT_EQ(ctlRows[1].substr(ctlRows[1].find(','), 3), ",0,") << ctlRows[1];
    for (std::size_t i = 2; i + 1 < rows.size(); ++i) {
        EXPECT_EQ(values(rows[i]), values(ctlRows[1])) << rows[i];
        // The time column as rq270ctl writes it: 2027-01-02T09:19:34.514+00:00.
        EXPECT_EQ(rows[i].find(','), ctlRows[1].find(',')) << rows[i];
        // The seconds since the recording's first row: its sample's time in the trend, less
        // the first's, to the last digit.
        const std::size_t from = rows[i].find(',') + 1;
        const double seconds = std::stod(rows[i].substr(from, rows[i].find(',', from) - from));
        EXPECT_EQ(seconds, page.Store().Time(i - 2) - page.Store().Time(0)) << rows[i];
    }
}

// The rate counts the time sampled only: a pause between two runs adds nothing. "Vymazat"
// takes the cursor with the samples it read.
TEST_P(StudioTrend, TheRateCountsTheSamplingTimeOnlyAndClearingDropsTheCursor) {
    studio::StudioWindow window(Settings());
    Open(window);
    TrendPage& page = *window.Trend;
    SampleAtLeast(page, 20);
    const std::size_t first = page.Store().Size();
    QTest::qWait(1500);
    SampleAtLeast(page, first + 20);
    const SampleStore& store = page.Store();
    double seconds = 0;
    for (std::size_t i = 1; i < store.Size(); ++i)
        if (i != first) seconds += store.Time(i) - store.Time(i - 1);
    // The pause is in the times, not in the rate.
    ASSERT_GT(store.Time(first) - store.Time(first - 1), 1.4);
    const QString rate =
        studio::LocaleNumber(static_cast<double>(store.Size() - 2) / seconds, 'f', 1);
    EXPECT_TRUE(page.StateLabel->text().endsWith(QStringLiteral(", %1 vzorků/s").arg(rate)))
        << page.StateLabel->text().toStdString() << " against " << rate.toStdString();

    TrendView& view = *page.View();
    view.SetCursorTime(store.Time(store.Size() / 2));
    ASSERT_TRUE(view.HasCursor());
    EXPECT_FALSE(page.CursorLabel->text().isEmpty());
    QTest::mouseClick(page.ClearButton, Qt::LeftButton);
    EXPECT_FALSE(view.HasCursor());
    EXPECT_TRUE(page.CursorLabel->text().isEmpty());
    EXPECT_FALSE(page.StateLabel->text().contains(QStringLiteral("vzorků/s")));
    // The new trend's samples are not read by a cursor nobody set.
    SampleAtLeast(page, 5);
    EXPECT_FALSE(view.HasCursor());
    EXPECT_TRUE(page.CursorLabel->text().isEmpty());
}

// A recording whose file cannot grow (the process's file size limit, as a full disk does
// without a mount) stops at the first failed write: the state line and a message say why and
// how many rows the file holds, and those rows are whole. A file that cannot be written at
// all (/dev/full) is refused at the start.
TEST_P(StudioTrend, ARecordingThatCannotWriteStopsAndSaysHowManyWholeRowsTheFileHolds) {
    studio::StudioWindow window(Settings());
    Open(window);
    TrendPage& page = *window.Trend;
    SampleAtLeast(page, 1);
    page.Clear();

    QString error;
    EXPECT_FALSE(page.StartRecording(QStringLiteral("/dev/full"), error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Soubor /dev/full nelze zapsat: ")))
        << error.toStdString();
    EXPECT_FALSE(page.Recording());

    const std::string path = dir.File("full.csv");
    ASSERT_TRUE(page.StartRecording(QString::fromStdString(path), error)) << error.toStdString();
    // Room for the header and a few batches of rows, then a batch cut in a row.
    constexpr rlim_t kLimit = 20000;
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    limited.rlim_cur = kLimit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    QTest::mouseClick(page.StartButton, Qt::LeftButton);
    const bool stopped = QTest::qWaitFor([&] { return !page.Recording(); }, kWaitMs);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldSignal);
    ASSERT_TRUE(stopped);
    QTest::mouseClick(page.StartButton, Qt::LeftButton);  // pause

    const std::string text = dir.Read("full.csv");
    EXPECT_LE(text.size(), kLimit);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const std::vector<std::string> rows = Lines(text);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0].rfind("# module: ", 0), 0u) << rows[0];
    EXPECT_EQ(rows[1], "time,seconds,AIN0 [V],AIN1 [mA],AIN2 [%],AIN3 [V],AIN4 [V],AIN5 [V]");
    // Whole rows only: each has all its columns (the seconds' digits vary).
    std::size_t longest = 0;
    for (std::size_t i = 2; i < rows.size(); ++i) {
        EXPECT_EQ(std::count(rows[i].begin(), rows[i].end(), ','), 7) << rows[i];
        EXPECT_EQ(rows[i].substr(rows[i].rfind(',')), rows[2].substr(rows[2].rfind(',')))
            << rows[i];
        longest = std::max(longest, rows[i].size());
    }
    // Every row that fit is kept: less than one more row would have (a row of the seconds'
    // longest text and one more digit).
    EXPECT_GT(text.size() + longest + 2, kLimit);
    // More rows were sampled than fit.
    EXPECT_GT(page.Store().Size(), rows.size() - 2);
    const QString why = QStringLiteral("Záznam do %1 ukončen: ").arg(QString::fromStdString(path));
    const QString count = QStringLiteral("; v souboru je %1 celých řádků.").arg(rows.size() - 2);
    const QString state = page.StateLabel->text();
    EXPECT_TRUE(state.contains(why)) << state.toStdString();
    EXPECT_TRUE(state.endsWith(count)) << state.toStdString();
    EXPECT_EQ(page.RecordButton->text(), QStringLiteral("&Záznam CSV…"));
    auto* notice = page.findChild<QMessageBox*>(QStringLiteral("RecordingNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->text().startsWith(why)) << notice->text().toStdString();
    EXPECT_TRUE(notice->text().endsWith(count)) << notice->text().toStdString();
}

// A day of samples at 10 Hz with one sample of AIN3 far above the rest: drawn.
TEST(StudioTrendView, ASingleSampleSpikeInADayIsDrawn) {
    SampleStore store;
    constexpr std::size_t kDay = 864000;
    constexpr std::size_t kSpikeAt = 431234;
    for (std::size_t i = 0; i < kDay; ++i) {
        Sample s;
        s.Time = static_cast<double>(i) * 0.1;
        s.Ain[3] = i == kSpikeAt ? 9.0f : 1.0f;
        store.Append(s);
    }
    TrendView view(store);
    for (int i = 0; i < 6; ++i) view.SetInputShown(i, i == 3);
    view.SetAutoscale(false);  // +/- 10 V
    view.resize(1000, 400);
    view.SetView(static_cast<double>(kDay) * 0.1, static_cast<double>(kDay) * 0.1);
    const QImage image = view.grab().toImage();
    const QRect plot = view.PlotRect(view.rect());
    const TrendView::ValueBand* band = view.DrawnBandOf(3);
    ASSERT_NE(band, nullptr);
    const QColor colour = TrendView::InputColour(3, false);
    const int spikeY = view.YAtValue(9.0, *band);
    const int baseY = view.YAtValue(1.0, *band);
    const int spikeX = view.XAtTime(static_cast<double>(kSpikeAt) * 0.1, plot);
    int columnsAtSpike = 0;
    for (int x = plot.left(); x <= plot.right(); ++x)
        if (Drawn(image, x, spikeY, colour, 1)) ++columnsAtSpike;
    EXPECT_TRUE(Drawn(image, spikeX, spikeY, colour, 1));
    EXPECT_LE(columnsAtSpike, 3);
    EXPECT_TRUE(Drawn(image, plot.left() + 10, baseY, colour, 1));
    EXPECT_TRUE(Drawn(image, plot.right() - 10, baseY, colour, 1));
}

// A lane shows the digital word only where it was read: samples taken while no lane was
// shown leave it blank there, and their samples say that they did not read it.
TEST(StudioTrendView, ALaneIsBlankWhereTheWordWasNotRead) {
    SampleStore store;
    for (int i = 0; i < 200; ++i) {
        Sample s;
        s.Time = i;
        s.Din = i < 100 ? 0xFFFFFFFFu : 0u;
        s.DinRead = i >= 100;
        store.Append(s);
    }
    TrendView view(store);
    view.SetLanes({0});
    view.resize(800, 400);
    view.SetView(200, 200);
    const QImage image = view.grab().toImage();
    const QRect plot = view.PlotRect(view.rect());
    const QRect lane = view.LaneRect(0, plot);
    const QColor colour = TrendView::InputColour(0, false);
    const auto laneDrawn = [&](double time) {
        const int x = view.XAtTime(time, plot);
        return Drawn(image, x, lane.top(), colour, 1) || Drawn(image, x, lane.bottom(), colour, 1);
    };
    EXPECT_FALSE(laneDrawn(50));
    EXPECT_TRUE(laneDrawn(150));
    EXPECT_TRUE(Drawn(image, view.XAtTime(150, plot), lane.bottom(), colour, 1));
    EXPECT_FALSE(store.At(50).DinRead);
    EXPECT_TRUE(store.At(150).DinRead);
}

// A day of samples at 10 Hz at 6 V with one sample of AIN3 dropped out to 0 V: the dip is
// drawn in its column, the line elsewhere stays at 6 V.
TEST(StudioTrendView, AOneSampleDipInADayIsDrawn) {
    SampleStore store;
    constexpr std::size_t kDay = 864000;
    constexpr std::size_t kDipAt = 523456;
    for (std::size_t i = 0; i < kDay; ++i) {
        Sample s;
        s.Time = static_cast<double>(i) * 0.1;
        s.Ain[3] = i == kDipAt ? 0.0f : 6.0f;
        store.Append(s);
    }
    TrendView view(store);
    for (int i = 0; i < 6; ++i) view.SetInputShown(i, i == 3);
    view.SetAutoscale(false);  // +/- 10 V
    view.resize(1000, 400);
    view.SetView(static_cast<double>(kDay) * 0.1, static_cast<double>(kDay) * 0.1);
    const QImage image = view.grab().toImage();
    const QRect plot = view.PlotRect(view.rect());
    const TrendView::ValueBand* band = view.DrawnBandOf(3);
    ASSERT_NE(band, nullptr);
    const QColor colour = TrendView::InputColour(3, false);
    const int dipY = view.YAtValue(0.0, *band);
    const int baseY = view.YAtValue(6.0, *band);
    ASSERT_GT(dipY - baseY, 20);
    const int dipX = view.XAtTime(static_cast<double>(kDipAt) * 0.1, plot);
    int columnsAtDip = 0;
    for (int x = plot.left(); x <= plot.right(); ++x)
        if (Drawn(image, x, dipY, colour, 1)) ++columnsAtDip;
    EXPECT_TRUE(Drawn(image, dipX, dipY, colour, 1));
    EXPECT_GE(columnsAtDip, 1);
    EXPECT_LE(columnsAtDip, 3);
    EXPECT_TRUE(Drawn(image, plot.left() + 10, baseY, colour, 1));
    EXPECT_TRUE(Drawn(image, plot.right() - 10, baseY, colour, 1));
}

// A day of samples at 10 Hz, zoomed out to the whole day (about 1200 samples a column, read
// from the summaries): DIN0 toggles every sample and is drawn at both levels in every column,
// DIN1 stays high and is drawn only high, DIN2 stays low and is drawn only low.
TEST(StudioTrendView, ALaneThatTogglesIsDrawnAtBothLevelsAndASteadyOneAtItsOwn) {
    SampleStore store;
    constexpr std::size_t kDay = 864000;
    for (std::size_t i = 0; i < kDay; ++i) {
        Sample s;
        s.Time = static_cast<double>(i) * 0.1;
        s.Din = 0x2u | static_cast<uint32_t>(i % 2);
        s.DinRead = true;
        store.Append(s);
    }
    TrendView view(store);
    view.SetLanes({0, 1, 2});
    view.resize(800, 400);
    view.SetView(static_cast<double>(kDay) * 0.1, static_cast<double>(kDay) * 0.1);
    const QImage image = view.grab().toImage();
    const QRect plot = view.PlotRect(view.rect());
    struct Lane {
        int lane;
        bool high, low;
    };
    const Lane lanes[] = {{0, true, true}, {1, true, false}, {2, false, true}};
    for (const Lane& l : lanes) {
        SCOPED_TRACE(l.lane);
        const QRect rect = view.LaneRect(l.lane, plot);
        const QColor colour = TrendView::InputColour(l.lane, false);
        int high = 0;
        int low = 0;
        for (int x = plot.left() + 2; x <= plot.right() - 2; ++x) {
            high += image.pixelColor(x, rect.top()).rgb() == colour.rgb() ? 1 : 0;
            low += image.pixelColor(x, rect.bottom()).rgb() == colour.rgb() ? 1 : 0;
        }
        const int columns = plot.width() - 4;
        EXPECT_EQ(high, l.high ? columns : 0);
        EXPECT_EQ(low, l.low ? columns : 0);
    }
}

TEST(StudioTrendView, ZoomsAndPansByWheelDragAndKeys) {
    SampleStore store;
    for (int i = 0; i <= 1000; ++i) {
        Sample s;
        s.Time = i;
        store.Append(s);
    }
    TrendView view(store);
    view.resize(700, 300);
    view.show();
    view.SetView(1000, 100);
    const QRect plot = view.PlotRect(view.rect());

    QTest::keyClick(&view, Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(view.ViewSpan(), 125);
    QTest::keyClick(&view, Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(view.ViewSpan(), 100);
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_DOUBLE_EQ(view.ViewEnd(), 990);
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(view.ViewEnd(), 1000);
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_DOUBLE_EQ(view.ViewEnd() - view.ViewSpan(), 0);
    EXPECT_GE(view.ViewEnd(), 1000);
    // End follows the newest sample with the span kept.
    view.SetView(500, 100);
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_TRUE(view.Following());
    EXPECT_DOUBLE_EQ(view.ViewEnd(), 1000);
    EXPECT_DOUBLE_EQ(view.ViewSpan(), 100);

    // The wheel zooms about the time under the mouse.
    view.SetView(1000, 100);
    const int x = plot.left() + plot.width() / 2;
    const double under = view.TimeAtX(x, plot);
    QWheelEvent wheel(QPointF(x, plot.center().y()), view.mapToGlobal(QPointF(x, 50)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    EXPECT_DOUBLE_EQ(view.ViewSpan(), 80);
    EXPECT_NEAR(view.TimeAtX(x, plot), under, 80.0 / plot.width());

    // A drag to the right by a tenth of the plot shows what lies a tenth earlier, and the
    // press set the cursor on the sample under it; Ctrl+Right moves it on.
    const double end = view.ViewEnd();
    const int step = plot.width() / 10;
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(x, 100));
    const double cursor = view.CursorTime();
    EXPECT_NEAR(cursor, under, 0.5);
    QTest::mouseMove(&view, QPoint(x + step, 100));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(x + step, 100));
    EXPECT_NEAR(view.ViewEnd(), end - 80.0 * step / plot.width(), 1e-9);
    view.SetView(1000, 10000);  // ten samples a pixel: Ctrl+Right reaches the next samples
    QTest::keyClick(&view, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_GT(view.CursorTime(), cursor);
}

// The values on screen take the user's decimal separator, and never a thousands' one that
// would read as two numbers.
TEST(StudioNumbers, ShowTheLocalesDecimalSeparatorWithoutGrouping) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
    EXPECT_EQ(studio::LocaleNumber(1.25, 'f', 4), QStringLiteral("1,2500"));
    EXPECT_EQ(studio::LocaleNumber(12345.678, 'f', 2), QStringLiteral("12345,68"));
    EXPECT_EQ(studio::LocaleNumber(-0.5, 'g', 6), QStringLiteral("-0,5"));
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(studio::LocaleNumber(1.25, 'f', 4), QStringLiteral("1.2500"));
    QLocale::setDefault(before);
}

// Each unit shown has a band of its own, one under the other, with its own value scale:
// volts and milliamperes never share one.
TEST(StudioTrendView, EachUnitShownHasABandWithAScaleOfItsOwn) {
    SampleStore store;
    for (int i = 0; i <= 100; ++i) {
        Sample s;
        s.Time = i;
        s.Ain = {-5.0f, 0, 12.0f, 50.0f, 0, 12.0f};
        store.Append(s);
    }
    TrendView view(store);
    const auto unitsOf = [](const std::vector<TrendView::ValueBand>& bands) {
        QStringList units;
        for (const TrendView::ValueBand& band : bands)
            units << QStringLiteral("%1:%2").arg(band.Unit).arg(band.Inputs, 0, 2);
        return units.join(QLatin1Char(' '));
    };
    EXPECT_EQ(unitsOf(view.BandsShown()), QStringLiteral(":111111"))
        << "one band while the units are not known";
    const std::array<QString, studio::kTrendInputs> units = {
        QStringLiteral("V"), QStringLiteral("V"), QStringLiteral("mA"),
        QStringLiteral("%"), QStringLiteral("V"), QStringLiteral("mA")};
    const std::array<studio::ValueRange, studio::kTrendInputs> ranges = {
        {{-10, 10}, {-10, 10}, {4, 20}, {0, 100}, {-10, 10}, {4, 20}}};
    view.SetUnits(units, ranges);
    const struct {
        std::array<bool, studio::kTrendInputs> shown;
        const char* bands;  // unit:inputs (AIN5 first) of each band, top down
    } cases[] = {
        {{true, true, true, true, true, true}, "V:10011 mA:100100 %:1000"},
        {{true, false, false, false, true, false}, "V:10001"},
        {{false, false, false, false, false, true}, "mA:100000"},
        {{false, false, false, false, false, false}, ""},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < studio::kTrendInputs; ++i) view.SetInputShown(i, c.shown[i]);
        EXPECT_EQ(unitsOf(view.BandsShown()), QString::fromUtf8(c.bands));
    }

    // Drawn on the inputs' full ranges: AIN0 in the volts' band, AIN2 in the milliamperes'.
    for (int i = 0; i < studio::kTrendInputs; ++i) view.SetInputShown(i, i == 0 || i == 2);
    view.SetAutoscale(false);
    view.resize(800, 400);
    view.SetView(100, 100);
    const QImage image = view.grab().toImage();
    const TrendView::ValueBand* volts = view.DrawnBandOf(0);
    const TrendView::ValueBand* amps = view.DrawnBandOf(2);
    ASSERT_NE(volts, nullptr);
    ASSERT_NE(amps, nullptr);
    EXPECT_EQ(volts->Range.Low, -10);
    EXPECT_EQ(volts->Range.High, 10);
    EXPECT_EQ(amps->Range.Low, 4);
    EXPECT_EQ(amps->Range.High, 20);
    EXPECT_LT(volts->Rect.bottom(), amps->Rect.top());
    const int x = view.XAtTime(50, view.PlotRect(view.rect()));
    EXPECT_TRUE(Drawn(image, x, view.YAtValue(-5, *volts), TrendView::InputColour(0, false)));
    EXPECT_TRUE(Drawn(image, x, view.YAtValue(12, *amps), TrendView::InputColour(2, false)));
}

INSTANTIATE_TEST_SUITE_P(BothPaths, StudioTrend, testing::Values(Path::Udp, Path::Pty), PathName);

}  // namespace
}  // namespace studio_test
