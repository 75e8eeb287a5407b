// The trend's markers and alarms on real widgets (offscreen) against rq270-sim on both paths:
// markers set by a key and by the mouse give Δt, Δy and the statistics between them of a
// known signal; an input that crosses its limit raises an alarm that the list shows, the
// statistics' row takes the alarm look, the recording gets its comment line beside the row
// that raised it and the log of alarms its line; the user acknowledges it; a watched bit's
// change does the same, its word read for the watch alone. A log that cannot be written is
// said; the limits, watches and markers come back with the trend's choices.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "protocol/ModuleCommands.h"
#include "service/ModuleWrite.h"
#include "studio/AlarmList.h"
#include "studio/AlarmLook.h"
#include "studio/LocaleNumber.h"
#include "studio/ModuleSessions.h"
#include "studio/StudioWindow.h"
#include "studio/TrendAlarms.h"
#include "studio/TrendLimits.h"
#include "studio/TrendPage.h"
#include "studio/TrendStatsTable.h"
#include "studio/TrendView.h"
#include "tests/studio/StudioFixture.h"

namespace studio_test {
namespace {

using studio::AlarmList;
using studio::DinWatch;
using studio::SampleStore;
using studio::TrendLimits;
using studio::TrendPage;
using studio::TrendView;

constexpr int kWaitMs = 10000;

class StudioTrendAlarms : public StudioBothPaths {
  protected:
    void SetUp() override {
        StudioBothPaths::SetUp();
        // Input 0 on +/- 10 V (volts with two decimals), the digital inputs not negated.
        dir.Write("memory.txt", "0=0\n1=0\n2=0\n3=0\n4=0\n5=0\n33=0\n36=0\n39=0\n42=0\n");
        StartModule({"--ain", "0=1"});
    }
    // On the trend page from the start: the Modul page's overview would read the module too.
    void Open(studio::StudioWindow& window) {
        ShowOnPage(window, QStringLiteral("&Trend"));
        STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), kWaitMs);
    }
    static void Pause(TrendPage& page) {
        QTest::mouseClick(page.StartButton, Qt::LeftButton);
        // Passes on their way still arrive; then nothing more.
        QTest::qWait(100);
    }
    // The samples whose AIN0 is `value` from the end of the store back.
    static std::size_t TrailingAt(const SampleStore& store, float value) {
        std::size_t count = 0;
        while (count < store.Size() && store.Ain(0, store.Size() - 1 - count) == value) ++count;
        return count;
    }
    std::string AlarmsLog() const { return dir.File("state/rq270/alarms.log"); }
    // The line the log ends an alarm of the test's module with.
    std::string ModuleField() const { return ",\"" + ctl::ModuleDescription(Settings()) + "\""; }
};

double Shown(const QTableWidgetItem* item) {
    bool ok = false;
    const double value = QLocale().toDouble(item->text(), &ok);
    EXPECT_TRUE(ok) << item->text().toStdString();
    return value;
}

TEST_P(StudioTrendAlarms, MarkersByKeyAndMouseGiveTheDeltaAndStatisticsOfAKnownSignal) {
    studio::StudioWindow window(Settings());
    Open(window);
    TrendPage& page = *window.Trend;
    for (int i = 1; i < studio::kTrendInputs; ++i) page.InputBoxes[i]->setChecked(false);
    // Samples some pixels apart, so that a click lands nearest to the sample under it.
    page.IntervalSpin->setValue(20);
    // The known signal: AIN0 at 1.00 V, then at 3.00 V.
    QTest::mouseClick(page.StartButton, Qt::LeftButton);
    STUDIO_WAIT_FOR(page.Store().Size() >= 10, kWaitMs);
    ASSERT_TRUE(sim.Console("ain 0 3"));
    STUDIO_WAIT_FOR(TrailingAt(page.Store(), 3.0f) >= 10, kWaitMs);
    Pause(page);
    const SampleStore& store = page.Store();
    const std::size_t n = store.Size();
    std::size_t ones = 0;
    std::size_t threes = 0;
    for (std::size_t i = 0; i < n; ++i) (store.Ain(0, i) == 1.0f ? ones : threes) += 1;
    ASSERT_EQ(ones + threes, n);
    ASSERT_EQ(TrailingAt(store, 3.0f), threes) << "a 1 V sample after the 3 V ones";
    ASSERT_GE(ones, 10u);

    // A by its key at the cursor on the first sample, B by Shift+click on the last.
    TrendView& view = *page.View();
    view.ShowAll();
    view.setFocus();
    view.SetCursorTime(store.Time(0));
    QTest::keyClick(&view, Qt::Key_A);
    const QRect plot = view.PlotRect(view.rect());
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ShiftModifier,
                      QPoint(view.XAtTime(store.Time(n - 1), plot), plot.center().y()));
    ASSERT_TRUE(view.Markers().Both());
    EXPECT_EQ(*view.Markers().A, store.Time(0));
    EXPECT_EQ(*view.Markers().B, store.Time(n - 1));

    const QTableWidget& stats = *page.StatsTable;
    ASSERT_EQ(stats.rowCount(), 1);
    EXPECT_FALSE(stats.isColumnHidden(studio::TrendStatsTable::kDeltaColumn));
    EXPECT_EQ(stats.item(0, 1)->text(), QStringLiteral("1.00"));
    EXPECT_EQ(stats.item(0, 2)->text(), QStringLiteral("3.00"));
    const double mean = (1.0 * ones + 3.0 * threes) / n;
    const double deviation = 2.0 * std::sqrt(static_cast<double>(ones * threes)) / n;
    EXPECT_NEAR(Shown(stats.item(0, 3)), mean, 0.0006);
    EXPECT_NEAR(Shown(stats.item(0, 4)), deviation, 0.0006);
    EXPECT_EQ(stats.item(0, 5)->text(), QStringLiteral("2.00"));
    EXPECT_EQ(stats.item(0, studio::TrendStatsTable::kDeltaColumn)->text(), QStringLiteral("2.00"));
    const QString dt = studio::LocaleNumber(store.Time(n - 1) - store.Time(0), 'f', 3);
    EXPECT_TRUE(page.MarkerLabel->text().contains(QStringLiteral("Δt = %1 s").arg(dt)))
        << page.MarkerLabel->text().toStdString();

    // B dragged back to the last 1 V sample: between the markers only 1 V, Δy 0.
    const int bx = view.XAtTime(store.Time(n - 1), plot);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(bx, plot.center().y()));
    const int to = view.XAtTime(store.Time(ones - 1), plot);
    QTest::mouseMove(&view, QPoint(to, plot.center().y()));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(to, plot.center().y()));
    EXPECT_EQ(*view.Markers().B, store.Time(ones - 1));
    EXPECT_EQ(stats.item(0, 2)->text(), QStringLiteral("1.00"));
    EXPECT_EQ(stats.item(0, 4)->text(), QStringLiteral("0.000"));
    EXPECT_EQ(stats.item(0, studio::TrendStatsTable::kDeltaColumn)->text(), QStringLiteral("0.00"));
    EXPECT_FALSE(view.HasCursor() && view.CursorTime() != store.Time(0))
        << "dragging a marker moves neither the cursor nor the view";

    // Delete takes both away: the statistics are the visible span's again, without Δy.
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_FALSE(view.Markers().Any());
    EXPECT_TRUE(stats.isColumnHidden(studio::TrendStatsTable::kDeltaColumn));
    EXPECT_EQ(stats.item(0, 2)->text(), QStringLiteral("3.00"));
    EXPECT_FALSE(page.ClearMarkersButton->isEnabled());
}

TEST_P(StudioTrendAlarms, AnInputThatCrossesItsLimitIsListedRecordedLoggedAndAcknowledged) {
    studio::StudioWindow window(Settings());
    Open(window);
    TrendPage& page = *window.Trend;
    AlarmList& alarms = *page.AlarmPanel;
    QTest::mouseClick(page.StartButton, Qt::LeftButton);  // the units are known from a start on
    STUDIO_WAIT_FOR(page.Store().Size() >= 1, kWaitMs);
    Pause(page);
    page.Clear();
    TrendLimits limits;
    limits.Ain[0].Low = -5;
    limits.Ain[0].High = 2;
    page.SetLimits(limits);
    QString error;
    const std::string csv = dir.File("alarm.csv");
    ASSERT_TRUE(page.StartRecording(QString::fromStdString(csv), error)) << error.toStdString();
    QTest::mouseClick(page.StartButton, Qt::LeftButton);
    STUDIO_WAIT_FOR(page.Store().Size() >= 5, kWaitMs);
    EXPECT_EQ(alarms.Lines(), 0) << "inside its band";

    ASSERT_TRUE(sim.Console("ain 0 2.5"));
    STUDIO_WAIT_FOR(alarms.Lines() == 1, kWaitMs);
    // Back inside: no second alarm, the line stays until it is acknowledged.
    ASSERT_TRUE(sim.Console("ain 0 1"));
    STUDIO_WAIT_FOR(TrailingAt(page.Store(), 1.0f) >= 3, kWaitMs);
    Pause(page);
    EXPECT_EQ(alarms.Lines(), 1);

    const QTableWidget& list = *alarms.Table;
    EXPECT_EQ(list.item(0, 1)->text(), QStringLiteral("AIN0"));
    EXPECT_EQ(list.item(0, 2)->text(), QStringLiteral("2.50 V"));
    EXPECT_EQ(list.item(0, 3)->text(), QStringLiteral("nad horní mezí 2 V"));
    EXPECT_EQ(list.item(0, 4)->text(), QStringLiteral("ne"));
    const studio::AlarmColours look = studio::AlarmLook(false);
    EXPECT_EQ(list.item(0, 0)->background().color(), look.Background);
    EXPECT_EQ(page.StatsTable->item(0, 0)->text(), QStringLiteral("AIN0 [V]"));
    EXPECT_EQ(page.StatsTable->item(0, 0)->background().color(), look.Background);
    EXPECT_EQ(page.StatsTable->item(0, 0)->foreground().color(), look.Text);
    EXPECT_NE(page.StatsTable->item(1, 0)->background().color(), look.Background);

    // The log: the alarm's line and the module, the file the user's own.
    const std::vector<std::string> logged = Lines(dir.Read("state/rq270/alarms.log"));
    ASSERT_EQ(logged.size(), 1u);
    const std::string suffix = ",AIN0,2.50,V,upper,2" + ModuleField();
    ASSERT_GT(logged[0].size(), suffix.size());
    EXPECT_EQ(logged[0].substr(logged[0].size() - suffix.size()), suffix) << logged[0];
    EXPECT_EQ(std::filesystem::status(AlarmsLog()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string line = logged[0].substr(0, logged[0].size() - ModuleField().size());
    // Its time is the reading's, as the recording's row gives it.
    EXPECT_EQ(line.substr(0, line.find(',')).size(),
              std::string("2027-01-03T15:12:27.125+00:00").size());

    // The recording: the module's line, the columns as before, and the alarm's comment line
    // right after the row of the reading that raised it, with the same line.
    page.StopRecording();
    const std::vector<std::string> rows = Lines(dir.Read("alarm.csv"));
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[0].rfind("# module: RQ-270", 0), 0u) << rows[0];
    EXPECT_EQ(rows[1], "time,seconds,AIN0 [V],AIN1 [V],AIN2 [V],AIN3 [V],AIN4 [V],AIN5 [V]");
    const auto field = [](const std::string& row, std::size_t n) {
        std::size_t from = 0;
        for (std::size_t k = 0; k < n; ++k) from = row.find(',', from) + 1;
        return row.substr(from, row.find(',', from) - from);
    };
    std::size_t at = 0;
    for (std::size_t i = 2; i < rows.size(); ++i) {
        if (rows[i].rfind("# ", 0) != 0) {
            EXPECT_EQ(std::count(rows[i].begin(), rows[i].end(), ','), 7) << rows[i];
            continue;
        }
        EXPECT_EQ(at, 0u) << "one alarm line";
        at = i;
    }
    ASSERT_GT(at, 3u);
    EXPECT_EQ(rows[at], "# alarm," + line);
    EXPECT_EQ(field(rows[at - 1], 0), field(line, 0));
    EXPECT_EQ(field(rows[at - 1], 2), "2.50");
    EXPECT_EQ(field(rows[at - 2], 2), "1.00");

    // Acknowledged: the line says when; the row, back inside, leaves the alarm look.
    QTest::mouseClick(alarms.AckAllButton, Qt::LeftButton);
    EXPECT_TRUE(alarms.Acknowledged(0));
    EXPECT_NE(list.item(0, 4)->text(), QStringLiteral("ne"));
    EXPECT_NE(list.item(0, 0)->background().color(), look.Background);
    EXPECT_NE(page.StatsTable->item(0, 0)->background().color(), look.Background);
    EXPECT_FALSE(alarms.AckAllButton->isEnabled());

    // Below the lower limit: a second alarm, logged after the first.
    QTest::mouseClick(page.StartButton, Qt::LeftButton);
    ASSERT_TRUE(sim.Console("ain 0 -6"));
    STUDIO_WAIT_FOR(alarms.Lines() == 2, kWaitMs);
    Pause(page);
    EXPECT_EQ(list.item(0, 2)->text(), QStringLiteral("-6.00 V"));
    EXPECT_EQ(list.item(0, 3)->text(), QStringLiteral("pod dolní mezí -5 V"));
    EXPECT_FALSE(alarms.Acknowledged(0));
    EXPECT_TRUE(alarms.Acknowledged(1));
    const std::vector<std::string> both = Lines(dir.Read("state/rq270/alarms.log"));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], logged[0]);
    const std::string lower = ",AIN0,-6.00,V,lower,-5" + ModuleField();
    EXPECT_EQ(both[1].substr(both[1].size() - lower.size()), lower) << both[1];
    // Outside and not acknowledged: the row in the alarm look while the value stays out.
    EXPECT_EQ(page.StatsTable->item(0, 0)->background().color(), look.Background);
    QTest::mouseClick(alarms.AckAllButton, Qt::LeftButton);
    EXPECT_EQ(page.StatsTable->item(0, 0)->background().color(), look.Background)
        << "still outside its band";
}

TEST_P(StudioTrendAlarms, AWatchedBitsChangeIsAnAlarmAndItsWordIsReadForTheWatch) {
    studio::StudioWindow window(Settings());
    Open(window);
    TrendPage& page = *window.Trend;
    AlarmList& alarms = *page.AlarmPanel;
    TrendLimits limits;
    limits.Din[3] = DinWatch::Rise;
    limits.Din[4] = DinWatch::Any;
    page.SetLimits(limits);
    ASSERT_TRUE(page.LanesEdit->text().isEmpty()) << "no lane shown";
    QTest::mouseClick(page.StartButton, Qt::LeftButton);
    STUDIO_WAIT_FOR(page.Store().Size() >= 3, kWaitMs);
    // Each pass reads the digital word after the six inputs, for the watch.
    const std::vector<std::string> requests = Requests();
    ASSERT_GE(requests.size(), 3u + 6 + 7 * 3);
    for (int i = 0; i < 7; ++i) {
        const std::string& request = requests[9 + 7 + i];
        EXPECT_NE(request.find("command=0 channel=" +
                               std::to_string(i < 6 ? i : int{kDigitalChannel}) + " "),
                  std::string::npos)
            << request;
    }

    // DIN3 rises: an alarm; then DIN3 falls (watched for 0→1 only) while DIN4 rises, and
    // DIN4 falls: an alarm each for DIN4.
    ASSERT_TRUE(sim.Console("din 0x8"));
    STUDIO_WAIT_FOR(alarms.Lines() == 1, kWaitMs);
    ASSERT_TRUE(sim.Console("din 0x10"));
    STUDIO_WAIT_FOR(alarms.Lines() == 2, kWaitMs);
    ASSERT_TRUE(sim.Console("din 0x0"));
    STUDIO_WAIT_FOR(alarms.Lines() == 3, kWaitMs);
    Pause(page);
    EXPECT_EQ(alarms.Lines(), 3);
    const QTableWidget& list = *alarms.Table;
    const struct {
        int row;
        const char* input;
        const char* value;
        const char* limit;
        const char* logged;
    } expected[] = {{2, "DIN3", "1", "změna 0→1", ",DIN3,1,,rise,"},
                    {1, "DIN4", "1", "změna 0→1", ",DIN4,1,,rise,"},
                    {0, "DIN4", "0", "změna 1→0", ",DIN4,0,,fall,"}};
    const std::vector<std::string> logged = Lines(dir.Read("state/rq270/alarms.log"));
    ASSERT_EQ(logged.size(), 3u);
    for (const auto& e : expected) {
        SCOPED_TRACE(e.input);
        EXPECT_EQ(list.item(e.row, 1)->text(), QString::fromUtf8(e.input));
        EXPECT_EQ(list.item(e.row, 2)->text(), QString::fromUtf8(e.value));
        EXPECT_EQ(list.item(e.row, 3)->text(), QString::fromUtf8(e.limit));
        const std::string& line = logged[static_cast<std::size_t>(2 - e.row)];
        const std::string suffix = e.logged + ModuleField();
        ASSERT_GT(line.size(), suffix.size());
        EXPECT_EQ(line.substr(line.size() - suffix.size()), suffix) << line;
    }

    // The lanes of the inputs with a line not acknowledged show their names in the alarm
    // look; acknowledging DIN3's line takes it from its lane.
    page.LanesEdit->setText(QStringLiteral("3-4"));
    emit page.LanesEdit->editingFinished();
    TrendView& view = *page.View();
    EXPECT_EQ(view.AlarmedLanes(), (1u << 3) | (1u << 4));
    const auto laneLook = [&](int lane) {
        const QImage image = view.grab().toImage();
        const QRect rect = view.LaneRect(lane, view.PlotRect(view.rect()));
        return image.pixelColor(4, rect.center().y()) == studio::AlarmLook(false).Background;
    };
    EXPECT_TRUE(laneLook(0));
    EXPECT_TRUE(laneLook(1));
    list.selectionModel()->clearSelection();
    alarms.Table->selectRow(2);
    QTest::mouseClick(alarms.AckButton, Qt::LeftButton);
    EXPECT_TRUE(alarms.Acknowledged(2));
    EXPECT_FALSE(alarms.Acknowledged(1));
    EXPECT_EQ(view.AlarmedLanes(), 1u << 4);
    EXPECT_FALSE(laneLook(0));
    EXPECT_TRUE(laneLook(1));
}

INSTANTIATE_TEST_SUITE_P(BothPaths, StudioTrendAlarms, testing::Values(Path::Udp, Path::Pty),
                         PathName);

// A log of alarms that cannot be written (a folder where the file should be) is said under
// the list and once in a message; the alarm is still listed; once the log can be written
// again, the next alarm goes into it and the note goes.
class StudioAlarmLog : public StudioFixture {};

TEST_F(StudioAlarmLog, ALogThatCannotBeWrittenIsSaid) {
    dir.Write("memory.txt", "0=0\n");
    StartModule({"--ain", "0=1"});
    studio::StudioWindow window(Settings());
    window.show();
    STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), kWaitMs);
    TrendPage& page = *window.Trend;
    AlarmList& alarms = *page.AlarmPanel;
    const std::string log = dir.File("state/rq270/alarms.log");
    std::filesystem::create_directories(log);
    TrendLimits limits;
    limits.Ain[0].High = 2;
    page.SetLimits(limits);
    QTest::mouseClick(page.StartButton, Qt::LeftButton);
    STUDIO_WAIT_FOR(page.Store().Size() >= 2, kWaitMs);
    ASSERT_TRUE(sim.Console("ain 0 3"));
    STUDIO_WAIT_FOR(alarms.Lines() == 1, kWaitMs);
    const QString why = QStringLiteral("Alarm nelze zapsat do záznamu alarmů %1: ")
                            .arg(QString::fromStdString(log));
    EXPECT_TRUE(alarms.Note->text().startsWith(why)) << alarms.Note->text().toStdString();
    EXPECT_FALSE(alarms.Note->isHidden());
    EXPECT_EQ(page.Alarms().LogFailure(), alarms.Note->text());
    EXPECT_EQ(page.findChildren<QMessageBox*>(QStringLiteral("AlarmLogNotice")).size(), 1);
    // A second failure in a row says it under the list only.
    ASSERT_TRUE(sim.Console("ain 0 1"));
    STUDIO_WAIT_FOR(page.Store().Ain(0, page.Store().Size() - 1) == 1.0f, kWaitMs);
    ASSERT_TRUE(sim.Console("ain 0 3"));
    STUDIO_WAIT_FOR(alarms.Lines() == 2, kWaitMs);
    EXPECT_EQ(page.findChildren<QMessageBox*>(QStringLiteral("AlarmLogNotice")).size(), 1);
    std::filesystem::remove(log);
    ASSERT_TRUE(sim.Console("ain 0 1"));
    STUDIO_WAIT_FOR(page.Store().Ain(0, page.Store().Size() - 1) == 1.0f, kWaitMs);
    ASSERT_TRUE(sim.Console("ain 0 3"));
    STUDIO_WAIT_FOR(alarms.Lines() == 3, kWaitMs);
    QTest::mouseClick(page.StartButton, Qt::LeftButton);
    EXPECT_TRUE(alarms.Note->isHidden());
    EXPECT_TRUE(page.Alarms().LogFailure().isEmpty());
    EXPECT_EQ(Lines(dir.Read("state/rq270/alarms.log")).size(), 1u);
}

// The limits, the watches and the markers are among the trend's choices: saved, they come
// back on a page made anew, every digit kept.
TEST(StudioTrendChoices, LimitsWatchesAndMarkersComeBack) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    QSettings kept(QString::fromStdString(dir.File("studio.conf")), QSettings::IniFormat);
    const QString key = QStringLiteral("RQ-1417 127.0.0.1:5000 #1");
    TrendLimits limits;
    limits.Ain[0].Low = -0.125;
    limits.Ain[0].High = 9.87654321;
    limits.Ain[5].High = 20;
    limits.Din[0] = DinWatch::Fall;
    limits.Din[31] = DinWatch::Any;
    studio::TrendMarkers markers;
    markers.A = 1.0 / 3;
    markers.B = 12.5;
    {
        studio::StudioLink link;
        TrendPage page(link);
        page.SetLimits(limits);
        page.View()->SetMarkers(markers);
        studio::ModuleSessions sessions(&kept);
        page.SaveChoices(sessions.Session(key));
        sessions.Keep(key);
    }
    kept.sync();
    // Read back from the file by a store made anew.
    studio::ModuleSessions sessions(&kept);
    studio::ModuleSession& settings = sessions.Session(key);
    studio::StudioLink link;
    TrendPage page(link);
    EXPECT_FALSE(page.Limits() == limits);
    page.RestoreChoices(settings);
    EXPECT_TRUE(page.Limits() == limits);
    EXPECT_TRUE(page.View()->Markers() == markers);
    // One marker alone, and none: absent ones stay absent.
    page.View()->SetMarkers({std::nullopt, 4.0});
    page.SetLimits(TrendLimits());
    page.SaveChoices(settings);
    TrendPage again(link);
    again.SetLimits(limits);
    again.RestoreChoices(settings);
    EXPECT_TRUE(again.Limits() == TrendLimits());
    EXPECT_FALSE(again.View()->Markers().A.has_value());
    EXPECT_EQ(again.View()->Markers().B, 4.0);
}

}  // namespace
}  // namespace studio_test
