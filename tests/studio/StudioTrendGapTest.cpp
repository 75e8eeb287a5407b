// Gaps in the trend on real widgets (offscreen): where sampling paused or the module did not
// answer, no pixel of any input or lane is drawn, on the screen, in the PNG and in the SVG, in
// a light and a dark palette; the cursor in a gap says there is no sample; the statistics say
// how many gaps the span holds; the recording marks a gap with a row of its time and empty
// values. Against rq270-sim on both paths: a pause and an outage leave such gaps. And the time
// axis keeps one format along its length.
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTableWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "studio/LocaleNumber.h"
#include "studio/StudioWindow.h"
#include "studio/TrendExport.h"
#include "studio/TrendPage.h"
#include "studio/TrendStatsTable.h"
#include "studio/TrendView.h"
#include "tests/studio/StudioFixture.h"

namespace studio_test {
namespace {

using studio::kTrendInputs;
using studio::LocaleNumber;
using studio::Sample;
using studio::SampleStore;
using studio::TrendPage;
using studio::TrendView;

constexpr int kWaitMs = 10000;

// Pixels within `rect` and columns [x0, x1] of one of the inputs' colours (both palettes'),
// exactly as the screen's cosmetic strokes draw them; `smoothed` (an SVG drawn with smoothing,
// a stroke blended with the background): any pixel of colour, since the background, the grid
// and the text are all grey.
int InputPixels(const QImage& image, const QRect& rect, int x0, int x1, bool smoothed = false) {
    std::vector<QRgb> colours;
    for (int input = 0; input < kTrendInputs; ++input)
        for (const bool dark : {false, true})
            colours.push_back(TrendView::InputColour(input, dark).rgb());
    int count = 0;
    for (int x = std::max(x0, rect.left()); x <= std::min(x1, rect.right()); ++x) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            const QColor pixel = image.pixelColor(x, y);
            if (smoothed ? pixel.hsvSaturation() >= 40 && pixel.value() >= 40
                         : std::find(colours.begin(), colours.end(), pixel.rgb()) != colours.end())
                ++count;
        }
    }
    return count;
}

QPalette Palette(bool dark) {
    if (!dark) return QPalette(QColor(0xef, 0xef, 0xef), QColor(0xff, 0xff, 0xff));
    QPalette palette(QColor(0x35, 0x35, 0x35), QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
    palette.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    palette.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    return palette;
}

// 0-10 s at 10 Hz at 2 V, DIN0 high; an 8 s pause; 18-30 s at 8 V, DIN0 low; between the
// last two samples 0.1 s apart a failed pass. Values with two decimals, as the module gives
// volts.
void FillWithGaps(SampleStore& store) {
    const auto run = [&](int from, int to, float value, uint32_t din) {
        for (int i = from; i < to; ++i) {
            Sample s;
            s.Time = i * 0.1;
            s.Ain.fill(value);
            s.Din = din;
            s.DinRead = true;
            s.Decimals.fill(2);
            store.Append(s);
        }
    };
    run(0, 100, 2, 1);  // up to 9.9 s
    store.MarkGap();
    run(180, 299, 8, 0);  // 18.0 to 29.8 s
    store.MarkGap();
    run(299, 301, 8, 0);  // 29.9 and 30.0 s
}

class StudioTrendGapDrawing : public testing::TestWithParam<bool> {};

TEST_P(StudioTrendGapDrawing, NothingIsDrawnAcrossAGapOnScreenInPngOrSvg) {
    const bool dark = GetParam();
    SampleStore store;
    FillWithGaps(store);
    TrendView view(store);
    view.setPalette(Palette(dark));
    view.SetLanes({0});
    view.resize(900, 400);
    view.SetView(31, 31);
    const QRect plot = view.PlotRect(view.rect());
    // The gap's pixel columns, a pixel clear of the samples at its ends.
    const int gapFrom = view.XAtTime(9.9, plot) + 2;
    const int gapTo = view.XAtTime(18.0, plot) - 2;
    ASSERT_GT(gapTo - gapFrom, 100);

    TempDir dir;
    const studio::ExportTitle title;
    ASSERT_TRUE(studio::ExportPng(view, title, QString::fromStdString(dir.File("trend.png"))));
    ASSERT_TRUE(studio::ExportSvg(view, title, QString::fromStdString(dir.File("trend.svg"))));
    // The exports' plot lies under their heading, at the view's own size.
    const QRect area = studio::ExportPlotArea(view, title);
    ASSERT_EQ(area.size(), view.size());
    QImage png(QString::fromStdString(dir.File("trend.png")));
    ASSERT_FALSE(png.isNull());
    ASSERT_EQ(png.size(), QSize(view.width(), area.bottom() + 1));
    png = png.copy(area);
    QSvgRenderer svg(QString::fromStdString(dir.File("trend.svg")));
    ASSERT_TRUE(svg.isValid());
    QImage drawnSvg(QSize(view.width(), area.bottom() + 1), QImage::Format_ARGB32);
    drawnSvg.fill(Palette(dark).color(QPalette::Base));
    {
        QPainter painter(&drawnSvg);
        svg.render(&painter);
    }
    drawnSvg = drawnSvg.copy(area);
    struct Picture {
        const char* what;
        QImage image;
        bool smoothed;
    };
    const Picture pictures[] = {
        {"screen", view.grab().toImage(), false}, {"png", png, false}, {"svg", drawnSvg, true}};
    const QRect lane = view.LaneRect(0, plot);
    const TrendView::ValueBand* band = view.DrawnBandOf(0);
    ASSERT_NE(band, nullptr);
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(picture.what);
        const QImage& image = picture.image;
        EXPECT_EQ(InputPixels(image, band->Rect, gapFrom, gapTo, picture.smoothed), 0);
        EXPECT_EQ(InputPixels(image, lane, gapFrom, gapTo, picture.smoothed), 0);
        // The samples on both sides are drawn, in the band and in the lane.
        const int before = view.XAtTime(5, plot);
        const int after = view.XAtTime(24, plot);
        EXPECT_GT(InputPixels(image, band->Rect, before - 3, before + 3, picture.smoothed), 0);
        EXPECT_GT(InputPixels(image, band->Rect, after - 3, after + 3, picture.smoothed), 0);
        EXPECT_GT(InputPixels(image, lane, before - 3, before + 3, picture.smoothed), 0);
        EXPECT_GT(InputPixels(image, lane, after - 3, after + 3, picture.smoothed), 0);
    }
}

// Zoomed in so that the failed pass between 29.8 s and 29.9 s spans columns of its own: no
// stroke across them either, while the samples 0.1 s apart elsewhere are joined.
TEST_P(StudioTrendGapDrawing, AFailedPassBetweenTwoSamplesLeavesAGap) {
    SampleStore store;
    FillWithGaps(store);
    TrendView view(store);
    view.setPalette(Palette(GetParam()));
    view.SetLanes({0});
    view.resize(900, 400);
    view.SetView(30.05, 0.6);  // 29.45 to 30.05 s
    const QImage image = view.grab().toImage();
    const QRect plot = view.PlotRect(view.rect());
    const TrendView::ValueBand* band = view.DrawnBandOf(0);
    ASSERT_NE(band, nullptr);
    const QRect lane = view.LaneRect(0, plot);
    const int gapFrom = view.XAtTime(29.8, plot) + 2;
    const int gapTo = view.XAtTime(29.9, plot) - 2;
    ASSERT_GT(gapTo - gapFrom, 50);
    EXPECT_EQ(InputPixels(image, band->Rect, gapFrom, gapTo), 0);
    EXPECT_EQ(InputPixels(image, lane, gapFrom, gapTo), 0);
    // Between 29.6 and 29.7 s there is no gap: the line runs on.
    const int joinedFrom = view.XAtTime(29.6, plot) + 2;
    const int joinedTo = view.XAtTime(29.7, plot) - 2;
    for (int x = joinedFrom; x <= joinedTo; ++x) {
        EXPECT_GT(InputPixels(image, band->Rect, x, x), 0) << "x " << x;
        EXPECT_GT(InputPixels(image, lane, x, x), 0) << "x " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, StudioTrendGapDrawing, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Dark" : "Light");
                         });

// The cursor put into a gap stays there and says there is no sample, and between which
// samples the gap lies; put beside a sample it reads the sample with the module's decimals.
TEST(StudioTrendGap, TheCursorInAGapSaysThereIsNoSample) {
    SampleStore store;
    FillWithGaps(store);
    TrendView view(store);
    view.resize(900, 400);
    view.SetView(31, 31);
    view.SetCursorTime(14);
    EXPECT_TRUE(view.CursorInGap());
    EXPECT_EQ(view.CursorTime(), 14);
    const QString inGap = view.CursorReadout();
    EXPECT_TRUE(inGap.contains(QStringLiteral("mezera, žádný vzorek"))) << inGap.toStdString();
    EXPECT_TRUE(inGap.contains(LocaleNumber(9.9, 'f', 3))) << inGap.toStdString();
    EXPECT_TRUE(inGap.contains(LocaleNumber(18.0, 'f', 3))) << inGap.toStdString();
    EXPECT_FALSE(inGap.contains(QStringLiteral("AIN0"))) << inGap.toStdString();
    // Just past the last sample before the gap: still the gap, not that sample.
    view.SetCursorTime(9.95);
    EXPECT_TRUE(view.CursorInGap());
    // Beside a sample with no gap between: the sample.
    view.SetCursorTime(5.02);
    EXPECT_FALSE(view.CursorInGap());
    EXPECT_NEAR(view.CursorTime(), 5.0, 1e-9);
    const QString onSample = view.CursorReadout();
    EXPECT_TRUE(onSample.contains(QStringLiteral("AIN0\u00a0") + LocaleNumber(2.0, 'f', 2) +
                                  QStringLiteral("\u00a0")))
        << onSample.toStdString();
    EXPECT_FALSE(onSample.contains(LocaleNumber(2.0, 'f', 3))) << onSample.toStdString();
}

// Over a span with the pause and the failed pass the statistics are those of the samples, in
// their decimals, and a line says there are two gaps and how long they are.
TEST(StudioTrendGap, TheStatisticsSayHowManyGapsTheSpanHolds) {
    SampleStore store;
    FillWithGaps(store);
    TrendView view(store);
    view.resize(900, 400);
    for (int input = 1; input < kTrendInputs; ++input) view.SetInputShown(input, false);
    view.SetView(31, 31);
    (void)view.grab();
    studio::TrendStatsTable table;
    table.ShowStats(view, false);
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.item(0, 1)->text(), LocaleNumber(2.0, 'f', 2));
    EXPECT_EQ(table.item(0, 2)->text(), LocaleNumber(8.0, 'f', 2));
    EXPECT_EQ(table.item(0, 5)->text(), LocaleNumber(6.0, 'f', 2));
    const QString note = table.item(1, 0)->text();
    EXPECT_TRUE(note.contains(QStringLiteral("2 mezery"))) << note.toStdString();
    EXPECT_TRUE(note.contains(LocaleNumber(8.2, 'f', 1) + QStringLiteral(" s")))
        << note.toStdString();
    EXPECT_EQ(table.columnSpan(1, 0), table.columnCount());

    // A span inside the pause: no sample, said so, and the one gap.
    view.SetView(16, 4);
    (void)view.grab();
    table.ShowStats(view, false);
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.item(0, 1)->text(), QStringLiteral("žádný vzorek"));
    EXPECT_TRUE(table.item(1, 0)->text().contains(QStringLiteral("1 mezera")));
    // Without a gap in the span, no such line.
    view.SetView(9, 8);
    (void)view.grab();
    table.ShowStats(view, false);
    EXPECT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.columnSpan(0, 0), 1);
}

// Each axis keeps one format: seconds while it stays under a minute, minutes and seconds
// once it reaches one, hours too once it reaches an hour.
TEST(StudioTrendGap, TheTimeAxisKeepsOneFormat) {
    SampleStore store;
    for (int i = 0; i <= 8000; ++i) {
        Sample s;
        s.Time = i;
        store.Append(s);
    }
    TrendView view(store);
    view.resize(900, 400);
    struct Case {
        double end, span;
        std::vector<QString> some;  // labels the axis must have
        QString absent;             // a mark no label of the axis may have
    };
    const Case cases[] = {
        {50, 50, {QStringLiteral("10 s"), QStringLiteral("40 s")}, QStringLiteral(":")},
        {90,
         80,
         {QStringLiteral("0:20"), QStringLiteral("0:40"), QStringLiteral("1:20")},
         QStringLiteral(" s")},
        {3700, 200, {QStringLiteral("0:58:20"), QStringLiteral("1:00:00")}, QStringLiteral(" s")},
        {63, 6, {QStringLiteral("0:58"), QStringLiteral("1:02")}, QStringLiteral(" s")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        view.SetView(c.end, c.span);
        (void)view.grab();
        const QStringList& labels = view.AxisLabels();
        ASSERT_FALSE(labels.isEmpty());
        for (const QString& label : c.some)
            EXPECT_TRUE(labels.contains(label)) << labels.join(QLatin1Char('|')).toStdString();
        for (const QString& label : labels)
            EXPECT_FALSE(label.contains(c.absent)) << label.toStdString();
    }
    // Under a second a step: the decimals of the step, in the same format.
    view.SetView(60.8, 0.8);
    (void)view.grab();
    EXPECT_TRUE(
        view.AxisLabels().contains(QStringLiteral("1:00") + LocaleNumber(0.2, 'f', 1).mid(1)))
        << view.AxisLabels().join(QLatin1Char('|')).toStdString();
}

class StudioTrendOutage : public StudioBothPaths {
  protected:
    void SetUp() override {
        StudioBothPaths::SetUp();
        dir.Write("memory.txt", "0=0\n1=5\n2=21\n33=0\n36=0\n39=0\n42=0\n");
        StartModule({"--ain", "0=-3.25", "--din", "0x2"});
    }
};

// Sampling, a pause, sampling, the module silent for a while, sampling again: the store holds
// the two gaps, the plot draws nothing across either, the cursor in one says so, and the
// recording has a row of empty values at each gap (and at the last pause) between the rows of
// the samples.
TEST_P(StudioTrendOutage, APauseAndAnOutageLeaveGaps) {
    studio::StudioWindow window(Settings());
    window.show();
    STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), kWaitMs);
    window.Views->setCurrentWidget(window.Trend);
    TrendPage& page = *window.Trend;
    page.LanesEdit->setText(QStringLiteral("1"));
    QString error;
    ASSERT_TRUE(page.StartRecording(QString::fromStdString(dir.File("trend.csv")), error))
        << error.toStdString();
    const SampleStore& store = page.Store();

    page.Start();
    STUDIO_WAIT_FOR(store.Size() >= 15, kWaitMs);
    page.Pause();
    QTest::qWait(600);
    std::size_t count = store.Size();
    page.Start();
    STUDIO_WAIT_FOR(store.Size() >= count + 15, kWaitMs);
    ASSERT_TRUE(sim.Console("silent"));
    STUDIO_WAIT_FOR(page.StateLabel->text().contains(QStringLiteral("spojení ztraceno")), kWaitMs);
    QTest::qWait(700);
    ASSERT_TRUE(sim.Console("answer"));
    count = store.Size();
    STUDIO_WAIT_FOR(store.Size() >= count + 15, kWaitMs);
    page.Pause();
    QTest::qWait(200);
    page.StopRecording();

    ASSERT_EQ(store.GapCount(), 2u);
    std::vector<std::size_t> after;  // the samples after the gaps
    for (std::size_t i = 1; i < store.Size(); ++i)
        if (store.GapBefore(i)) after.push_back(i);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_GT(store.Time(after[0]) - store.Time(after[0] - 1), 0.5);  // the pause
    EXPECT_GT(store.Time(after[1]) - store.Time(after[1] - 1), 0.5);  // the outage

    TrendView& view = *page.View();
    view.ShowAll();
    const QImage image = view.grab().toImage();
    const QRect plot = view.PlotRect(view.rect());
    const TrendView::ValueBand* band = view.DrawnBandOf(0);
    ASSERT_NE(band, nullptr);
    const QRect lane = view.LaneRect(0, plot);
    for (const std::size_t i : after) {
        SCOPED_TRACE(i);
        const int gapFrom = view.XAtTime(store.Time(i - 1), plot) + 2;
        const int gapTo = view.XAtTime(store.Time(i), plot) - 2;
        ASSERT_GT(gapTo - gapFrom, 10);
        EXPECT_EQ(InputPixels(image, band->Rect, gapFrom, gapTo), 0);
        EXPECT_EQ(InputPixels(image, lane, gapFrom, gapTo), 0);
        EXPECT_GT(InputPixels(image, band->Rect, gapFrom - 6, gapFrom - 2), 0);
        EXPECT_GT(InputPixels(image, band->Rect, gapTo + 2, gapTo + 6), 0);
    }
    view.SetCursorTime((store.Time(after[1] - 1) + store.Time(after[1])) / 2);
    EXPECT_TRUE(page.CursorLabel->text().contains(QStringLiteral("žádný vzorek")))
        << page.CursorLabel->text().toStdString();

    // The recording: the module's line, the header, the samples' rows in order, and a row of
    // empty values where each gap began and where sampling last stopped; the seconds since
    // the first row never go back, across the gaps too.
    const std::vector<std::string> rows = Lines(dir.Read("trend.csv"));
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0].rfind("# module: ", 0), 0u) << rows[0];
    std::vector<std::size_t> gapRows;  // how many samples' rows came before each empty one
    std::size_t samples = 0;
    double lastSeconds = 0;
    for (std::size_t r = 2; r < rows.size(); ++r) {
        const std::size_t secondsAt = rows[r].find(',') + 1;
        const std::size_t valuesAt = rows[r].find(',', secondsAt);
        const std::string values = rows[r].substr(valuesAt);
        if (values == ",,,,,,") {
            gapRows.push_back(samples);
        } else {
            ++samples;
        }
        const double seconds = std::stod(rows[r].substr(secondsAt, valuesAt - secondsAt));
        if (r > 2) {
            EXPECT_LE(rows[r - 1].substr(0, rows[r - 1].find(',')),
                      rows[r].substr(0, rows[r].find(',')));
            EXPECT_LE(lastSeconds, seconds) << rows[r];
        } else {
            EXPECT_EQ(seconds, 0) << rows[r];
        }
        lastSeconds = seconds;
    }
    EXPECT_EQ(samples, store.Size());
    ASSERT_EQ(gapRows.size(), 3u);
    EXPECT_EQ(gapRows[0], after[0]);
    EXPECT_EQ(gapRows[1], after[1]);
    EXPECT_EQ(gapRows[2], store.Size());
}

INSTANTIATE_TEST_SUITE_P(BothPaths, StudioTrendOutage, testing::Values(Path::Udp, Path::Pty),
                         PathName);

}  // namespace
}  // namespace studio_test
