// A recording looked at again, on real widgets against rq270-sim: what the studio recorded
// reopens with the same values at the cursor and sends nothing to the module; rq270ctl's CSV
// opens; a file of another form is refused with its line and why; and the exports, from the
// live trend and from a reopened recording, carry the module's title, the span in local time
// and the legend of the inputs shown.
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <cmath>
#include <functional>
#include <memory>

#include "studio/RecordingStart.h"
#include "studio/RecordingView.h"
#include "studio/StudioWindow.h"
#include "studio/TrendExport.h"
#include "studio/TrendPage.h"
#include "studio/TrendView.h"
#include "tests/studio/StudioFixture.h"

namespace studio_test {
namespace {

using studio::RecordingView;
using studio::TrendPage;
using studio::TrendView;

constexpr int kWaitMs = 10000;

// What the cursor's line says of the values, after its time: "   AIN0 1,25 V   AIN1 ...".
QString ValuesOf(const QString& readout) {
    return readout.mid(readout.indexOf(QStringLiteral("   AIN")));
}

class StudioRecording : public StudioBothPaths {
  protected:
    void SetUp() override {
        StudioBothPaths::SetUp();
        // Input 0 on +/- 10 V, 1 on 0-20 mA, 2 on 0-20 mA in percent; 0 and 1 change all the
        // time, so that each sample's values are its own.
        dir.Write("memory.txt", "0=0\n1=5\n2=21\n33=0\n36=0\n39=0\n42=0\n");
        StartModule({"--ain", "0=ramp:5:2", "--ain", "1=sine:0.004:1:0.012", "--ain", "2=0.015",
                     "--ain", "4=1.5"});
    }
    void Open(studio::StudioWindow& window) {
        window.show();
        STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), kWaitMs);
        window.Views->setCurrentWidget(window.Trend);
    }
    void SampleAtLeast(TrendPage& page, std::size_t count) {
        QTest::mouseClick(page.StartButton, Qt::LeftButton);
        STUDIO_WAIT_FOR(page.Store().Size() >= count, kWaitMs);
        QTest::mouseClick(page.StartButton, Qt::LeftButton);  // pause
        QTest::qWait(100);
    }
    // A recording of at least `count` samples of the page into `file`.
    void Record(TrendPage& page, const std::string& file, std::size_t count) {
        SampleAtLeast(page, 1);  // the units are known from the first start on
        page.Clear();
        QString error;
        ASSERT_TRUE(page.StartRecording(QString::fromStdString(dir.File(file)), error))
            << error.toStdString();
        SampleAtLeast(page, count);
        page.StopRecording();
    }
};

TEST_P(StudioRecording, ARecordingReopenedShowsTheSameValuesAtTheCursorAndAsksNothing) {
    studio::StudioWindow window(Settings());
    Open(window);
    TrendPage& page = *window.Trend;
    Record(page, "trend.csv", 30);
    const std::size_t requests = Requests().size();

    RecordingView* reopened =
        studio::OpenRecordingFor(window, QString::fromStdString(dir.File("trend.csv")));
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(reopened->isVisible());
    const studio::SampleStore& live = page.Store();
    const studio::SampleStore& read = reopened->Data().Store;
    ASSERT_EQ(read.Size(), live.Size());
    EXPECT_EQ(reopened->Data().Module.Identity, "RQ-270   v.1.03");
    EXPECT_EQ(reopened->Data().Module.Address, 1);
    // The pause's row ends it: a gap after the last sample, none before it.
    EXPECT_EQ(reopened->Data().GapRows, 1u);
    EXPECT_EQ(read.GapCount(), 0u);
    for (int input = 0; input < studio::kTrendInputs; ++input)
        EXPECT_EQ(reopened->View()->Unit(input), page.View()->Unit(input)) << input;
    // The whole recording is shown.
    EXPECT_FALSE(reopened->View()->Following());
    EXPECT_LE(reopened->View()->ViewEnd() - reopened->View()->ViewSpan(), read.Time(0));
    EXPECT_GE(reopened->View()->ViewEnd(), read.Time(read.Size() - 1));

    // The cursor on the same samples, first, in between and last: the same values in the
    // same decimals, at the same seconds since the recording's first row.
    const double zero = live.Time(0);
    for (const std::size_t k : {std::size_t{0}, live.Size() / 3, live.Size() - 1}) {
        SCOPED_TRACE(k);
        page.View()->SetCursorTime(live.Time(k));
        reopened->View()->SetCursorTime(live.Time(k) - zero);
        EXPECT_EQ(read.Time(k), live.Time(k) - zero);
        const QString liveValues = ValuesOf(page.CursorLabel->text());
        ASSERT_FALSE(liveValues.isEmpty());
        EXPECT_EQ(ValuesOf(reopened->CursorLabel->text()), liveValues)
            << reopened->CursorLabel->text().toStdString() << " against "
            << page.CursorLabel->text().toStdString();
        // The file holds each value in the module's decimals, as it is shown.
        for (int input = 0; input < studio::kTrendInputs; ++input) {
            EXPECT_EQ(read.Decimals(input, k), live.Decimals(input, k)) << input;
            EXPECT_NEAR(read.Ain(input, k), live.Ain(input, k),
                        0.5 * std::pow(10.0, -live.Decimals(input, k)) + 1e-5)
                << input;
        }
        // The reopened cursor says its sample's local time too.
        EXPECT_TRUE(reopened->CursorLabel->text().contains(QRegularExpression(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}   "
                           "Kurzor: t = "))))
            << reopened->CursorLabel->text().toStdString();
    }
    // The samples differ from one another: the cursor read each its own.
    EXPECT_NE(read.Ain(0, 0), read.Ain(0, live.Size() / 3));
    // The statistics of the span shown, one row an input.
    QTest::qWait(50);
    EXPECT_EQ(reopened->StatsTable->rowCount(), studio::kTrendInputs);
    // A reopened recording is the file's alone: nothing more went to the module.
    QTest::qWait(200);
    EXPECT_EQ(Requests().size(), requests);
    reopened->close();
}

TEST_P(StudioRecording, AnRq270ctlCsvOpensAndAFileOfAnotherFormIsRefusedWithItsLine) {
    std::string out;
    ASSERT_EQ(Ctl("read ain --count 4 --interval 0.05 --csv " + dir.File("ctl.csv"), &out), 0)
        << out;
    ASSERT_EQ(Ctl("read din --count 2 --csv " + dir.File("din.csv"), &out), 0) << out;
    studio::StudioWindow window(Settings());
    Open(window);

    QString error;
    std::unique_ptr<RecordingView> view =
        RecordingView::Open(QString::fromStdString(dir.File("ctl.csv")), error);
    ASSERT_NE(view, nullptr) << error.toStdString();
    const studio::SampleStore& store = view->Data().Store;
    ASSERT_EQ(store.Size(), 4u);
    EXPECT_EQ(store.Time(0), 0);
    for (std::size_t i = 1; i < store.Size(); ++i) EXPECT_GT(store.Time(i), store.Time(i - 1));
    EXPECT_FLOAT_EQ(store.Ain(4, 0), 1.5f);
    EXPECT_EQ(view->View()->Unit(1), QStringLiteral("mA"));
    EXPECT_EQ(view->View()->Unit(2), QStringLiteral("%"));
    EXPECT_FALSE(view->Data().Module.Known());
    EXPECT_TRUE(view->InfoLabel->text().contains(QStringLiteral("modul neuveden")))
        << view->InfoLabel->text().toStdString();

    // The window's way: the refusal in a message box, with the line and why.
    const QString din = QString::fromStdString(dir.File("din.csv"));
    EXPECT_EQ(studio::OpenRecordingFor(window, din), nullptr);
    auto* refused = window.findChild<QMessageBox*>(QStringLiteral("RecordingRefused"));
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->text(),
              QStringLiteral("Záznam %1 nelze otevřít: řádek 1: sloupec 3 hlavičky je „DIN word“, "
                             "ne „AIN0 [jednotka]“: soubor není záznam analogových vstupů "
                             "(time,seconds,AIN0 [V],…,AIN5 [V])")
                  .arg(din));
    refused->close();
}

// A picture's pixels of `colour` inside `area`.
int PixelsOf(const QImage& image, const QRect& area, const QColor& colour) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb()) ++count;
    return count;
}

int PixelsOtherThan(const QImage& image, const QRect& area, const QColor& colour) {
    return area.width() * area.height() - PixelsOf(image, area, colour);
}

TEST_P(StudioRecording, ExportsCarryTheTitleTheSpanInLocalTimeAndTheLegend) {
    studio::StudioWindow window(Settings());
    Open(window);
    TrendPage& page = *window.Trend;
    window.Trend->InputBoxes[3]->setChecked(false);
    Record(page, "trend.csv", 20);
    std::unique_ptr<RecordingView> reopened;
    {
        QString error;
        reopened = RecordingView::Open(QString::fromStdString(dir.File("trend.csv")), error);
        ASSERT_NE(reopened, nullptr) << error.toStdString();
        reopened->InputBoxes[3]->setChecked(false);
        reopened->show();
    }
    struct From {
        const char* what;
        TrendView* view;
        std::function<bool(const QString&)> png;
        std::function<bool(const QString&)> svg;
    };
    const From froms[] = {
        {"the live trend", page.View(), [&](const QString& p) { return page.ExportPng(p); },
         [&](const QString& p) { return page.ExportSvg(p); }},
        {"a reopened recording", reopened->View(),
         [&](const QString& p) { return reopened->ExportPng(p); },
         [&](const QString& p) { return reopened->ExportSvg(p); }},
    };
    const QString legend[] = {QStringLiteral("AIN0 [V]"), QStringLiteral("AIN1 [mA]"),
                              QStringLiteral("AIN2 [%]"), QStringLiteral("AIN3 [V]"),
                              QStringLiteral("AIN4 [V]"), QStringLiteral("AIN5 [V]")};
    const QRegularExpression span(
        QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d(\\.\\d{3})? – "
                       "\\d\\d:\\d\\d:\\d\\d(\\.\\d{3})? \\("));
    for (const From& from : froms) {
        SCOPED_TRACE(from.what);
        TrendView& view = *from.view;
        view.ShowAll();
        const QString svgPath = QString::fromStdString(dir.File("export.svg"));
        const QString pngPath = QString::fromStdString(dir.File("export.png"));
        ASSERT_TRUE(from.svg(svgPath));
        ASSERT_TRUE(from.png(pngPath));

        // The SVG's texts: the title with the module and its address, the span, the legend of
        // the inputs shown and of no other.
        QFile svgFile(svgPath);
        ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
        const QString svg = QString::fromUtf8(svgFile.readAll());
        EXPECT_TRUE(svg.contains(QStringLiteral(">RQ-270 v.1.03 – adresa 1<")))
            << svg.left(3000).toStdString();
        EXPECT_TRUE(svg.contains(span)) << svg.left(3000).toStdString();
        for (int input = 0; input < studio::kTrendInputs; ++input)
            EXPECT_EQ(svg.contains(QStringLiteral(">%1<").arg(legend[input])), input != 3) << input;

        // The PNG: its heading above the plot holds the title's text and each shown input's
        // swatch in its colour, none of the hidden one's.
        const QImage png(pngPath);
        ASSERT_FALSE(png.isNull());
        const QRect plot = studio::ExportPlotArea(view, studio::ExportTitle());
        ASSERT_EQ(png.height(), plot.bottom() + 1);
        const QRect heading(0, 0, png.width(), plot.top());
        const QColor base = view.palette().color(QPalette::Base);
        const int line = view.fontMetrics().height();
        EXPECT_GT(PixelsOtherThan(png, QRect(0, 0, png.width(), line + 8), base), 50);
        const bool dark = view.palette().color(QPalette::Window).lightness() < 128;
        for (int input = 0; input < studio::kTrendInputs; ++input) {
            const int swatch = PixelsOf(png, heading, TrendView::InputColour(input, dark));
            if (input == 3)
                EXPECT_EQ(swatch, 0);
            else
                EXPECT_GE(swatch, 100) << input;  // a swatch of 12 by 12 pixels
        }
    }
}

TEST(StudioRecordingStart, TheFilesOfTheCommandLine) {
    const struct {
        QStringList arguments;
        QStringList files;
    } cases[] = {
        {{"rq270-studio"}, {}},
        {{"rq270-studio", "a.csv"}, {"a.csv"}},
        {{"rq270-studio", "a.csv", "b.csv"}, {"a.csv", "b.csv"}},
        {{"rq270-studio", "--verbose", "a.csv"}, {"a.csv"}},
        {{"rq270-studio", "--", "-odd.csv"}, {"-odd.csv"}},
        {{"rq270-studio", "--inventory", "plant.ini", "a.csv"}, {"a.csv"}},
        {{"rq270-studio", "--inventory=plant.ini"}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(studio::RecordingArguments(c.arguments), c.files)
            << c.arguments.join(' ').toStdString();
}

// The window's menu offers the recording (Ctrl+O) beside the link; the window is not shown, so
// it links to nothing.
TEST(StudioRecordingStart, TheLinkMenuOpensARecording) {
    TData settings;
    SetDefaults(&settings);
    studio::StudioWindow window(settings);
    ASSERT_NE(window.OpenRecordingAction, nullptr);
    EXPECT_EQ(window.OpenRecordingAction->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_EQ(window.OpenRecordingAction->text(), QStringLiteral("O&tevřít záznam trendu…"));
    auto* menu = qobject_cast<QMenu*>(window.OpenRecordingAction->associatedObjects().value(0));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("&Spojení"));
}

INSTANTIATE_TEST_SUITE_P(BothPaths, StudioRecording, testing::Values(Path::Udp, Path::Pty),
                         PathName);

}  // namespace
}  // namespace studio_test
