// The studio's one link thread: the worker tells its own thread from any other, a job entered
// from another thread stops a debug build naming the entry, and every job the window posts in
// a session against rq270-sim (link, overview, trend, configuration, report, scan) is entered
// on the worker's thread.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "studio/ConfigPage.h"
#include "studio/LinkWorker.h"
#include "studio/ModulePage.h"
#include "studio/ScanPage.h"
#include "studio/StudioWindow.h"
#include "studio/TrendPage.h"
#include "studio/VerifyJob.h"
#include "studio/VerifyPage.h"
#include "tests/studio/StudioFixture.h"

namespace studio_test {
namespace {

using studio::LinkWorker;
using studio::StudioLink;
using studio::StudioWindow;

constexpr int kWaitMs = 20000;

TEST(StudioWorkerThread, TheWorkerTellsItsOwnThreadFromAnyOther) {
    StudioLink link;
    LinkWorker& worker = *link.Worker();
    EXPECT_FALSE(worker.OnWorkerThread()) << "the window's thread";
    std::atomic<bool> onOther{true};
    std::thread other([&] { onOther = worker.OnWorkerThread(); });
    other.join();
    EXPECT_FALSE(onOther) << "a thread of nobody's";
    std::atomic<int> inJob{-1};
    link.Post([&inJob](LinkWorker& w) { inJob = w.OnWorkerThread() ? 1 : 0; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return inJob != -1; }, kWaitMs));
    EXPECT_EQ(inJob, 1) << "a posted job";
}

// Each entry the window posts, called as a job of the link and named as the check names it.
struct Entry {
    const char* Name;
    std::function<void(LinkWorker&)> Call;
};

const std::vector<Entry>& Entries() {
    static const std::vector<Entry> entries = {
        {"LinkWorker::Open", [](LinkWorker& w) { w.Open(TData()); }},
        {"LinkWorker::Close", [](LinkWorker& w) { w.Close(); }},
        {"LinkWorker::Shutdown", [](LinkWorker& w) { w.Shutdown(); }},
        {"SamplingJob::Start", [](LinkWorker& w) { w.StartSampling(studio::SamplingPlan()); }},
        {"SamplingJob::Stop", [](LinkWorker& w) { w.StopSampling(); }},
        {"ScanJob::Start", [](LinkWorker& w) { w.StartScan(studio::ScanPlan()); }},
        {"ScanJob::Cancel", [](LinkWorker& w) { w.CancelScan(); }},
        {"ConfigJob::Read",
         [](LinkWorker& w) {
             w.ReadConfig({0, 1});
         }},
        {"ConfigJob::Write",
         [](LinkWorker& w) { w.WriteConfig(rqlink::ConfigImage{}, std::vector<uint8_t>{0}); }},
        {"ReportGathering::Make", [](LinkWorker& w) { w.MakeReport(studio::ReportJob()); }},
        {"OverviewJob::Start", [](LinkWorker& w) { w.StartOverview(); }},
        {"OverviewJob::Stop", [](LinkWorker& w) { w.StopOverview(); }},
        {"OverviewJob::WriteOutputs", [](LinkWorker& w) { w.WriteOutputs(0); }},
        {"OverviewJob::ClearStatus", [](LinkWorker& w) { w.ClearStatus(); }},
        {"VerifyJob::Begin", [](LinkWorker& w) { studio::VerifyJob().Begin(w, 0); }},
        {"VerifyJob::Measure", [](LinkWorker& w) { studio::VerifyJob().Measure(w, 0, 1); }},
        {"VerifyJob::Calibrate",
         [](LinkWorker& w) { studio::VerifyJob().Calibrate(w, 0, false, 9.5); }},
    };
    return entries;
}

TEST(StudioWorkerThreadDeathTest, AJobEnteredFromAnotherThreadStopsNamingTheEntry) {
#ifdef QT_NO_DEBUG
    GTEST_SKIP() << "the check stops debug builds only";
#endif
    // The link's thread runs: the child starts afresh rather than as a fork of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    StudioLink link;
    for (const Entry& entry : Entries()) {
        SCOPED_TRACE(entry.Name);
        EXPECT_DEATH(entry.Call(*link.Worker()),
                     std::string("ASSERT failure in ") + entry.Name + ": .*off the link's thread");
    }
}

// The entries heard and the threads they ran on; kept alive by the connection as long as
// the worker may speak.
struct EntriesHeard {
    std::mutex Lock;
    std::vector<std::pair<std::string, QThread*>> Heard;

    static std::shared_ptr<EntriesHeard> On(LinkWorker& worker) {
        auto heard = std::make_shared<EntriesHeard>();
        QObject::connect(
            &worker, &LinkWorker::JobEntered, &worker,
            [heard](const char* entry) {
                const std::lock_guard<std::mutex> hold(heard->Lock);
                heard->Heard.emplace_back(entry, QThread::currentThread());
            },
            Qt::DirectConnection);
        return heard;
    }
    std::vector<std::pair<std::string, QThread*>> Copy() {
        const std::lock_guard<std::mutex> hold(Lock);
        return Heard;
    }
};

class StudioWorkerThreadSession : public StudioBothPaths {
  protected:
    void WaitLinked(StudioWindow& window) {
        STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"), kWaitMs);
    }
    // Two passes of the trend, then paused (the jobs after it wait for the pause).
    static void Sample(studio::TrendPage& trend) {
        QTest::mouseClick(trend.StartButton, Qt::LeftButton);
        STUDIO_WAIT_FOR(trend.Store().Size() >= 2, kWaitMs);
        QTest::mouseClick(trend.StartButton, Qt::LeftButton);
        EXPECT_FALSE(trend.Running());
    }
    // On the Modul page: the outputs written and the register cleared, each asked first;
    // then another page, where the overview stops.
    void Overview(StudioWindow& window) {
        studio::ModulePage& page = *window.Module;
        STUDIO_WAIT_FOR(page.Watching(), kWaitMs);
        QSignalSpy finished(&page, &studio::ModulePage::WriteFinished);
        const auto answer = [&](const char* question, const char* yes) {
            QMessageBox* box = nullptr;
            STUDIO_WAIT_FOR(
                (box = page.findChild<QMessageBox*>(QLatin1String(question))) != nullptr, kWaitMs);
            QTest::mouseClick(box->findChild<QPushButton*>(QLatin1String(yes)), Qt::LeftButton);
        };
        page.AskWriteOutputs();
        answer("OutputsQuestion", "OutputsYes");
        STUDIO_WAIT_FOR(finished.count() == 1, kWaitMs);
        page.AskClearStatus();
        answer("ClearQuestion", "ClearYes");
        STUDIO_WAIT_FOR(finished.count() == 2, kWaitMs);
        window.Views->setCurrentWidget(window.Trend);
        STUDIO_WAIT_FOR(!page.Watching(), kWaitMs);
    }
    // A backup read, then written back.
    void ReadAndWrite(studio::ConfigPage& config) {
        const QString file = QString::fromStdString(dir.File("module.rq270"));
        config.Backup(file);
        STUDIO_WAIT_FOR(!config.Busy(), kWaitMs);
        ASSERT_TRUE(config.LoadFile(file));
        config.Restore();
        STUDIO_WAIT_FOR(!config.Busy(), kWaitMs);
    }
    void Report(StudioWindow& window) {
        QSignalSpy finished(&window, &StudioWindow::ReportFinished);
        studio::ReportJob job;
        job.Path = dir.File("report.html");
        job.Form = ctl::ReportForm::Html;
        job.Language = report::Language::English;
        job.Request.TrendSeconds = 0;
        window.MakeReport(job);
        STUDIO_WAIT_FOR(finished.count() == 1, kWaitMs);
        EXPECT_TRUE(finished.front().front().toBool()) << window.LastReport.toStdString();
    }
    // A scan of the module's own address at its speed, cancelled as it starts; the window
    // links again after it.
    void Scan(StudioWindow& window) {
        studio::ScanPage& scan = *window.Scan;
        for (uint8_t code = 0; code < kBaudCodeCount; ++code)
            scan.SpeedBoxes[code]->setChecked(BaudCodeToRate(code) == 115200);
        scan.FirstSpin->setValue(1);
        scan.LastSpin->setValue(1);
        scan.Start();
        scan.Cancel();
        STUDIO_WAIT_FOR(!scan.Scanning(), kWaitMs);
        WaitLinked(window);
    }
    // A loop check of one point, then a calibration (refused by the module's reading, which
    // leaves the input as it was).
    void Verify(StudioWindow& window) {
        auto& page = *window.findChild<studio::VerifyPage*>(QStringLiteral("VerifyPage"));
        page.Points->setText(QStringLiteral("50"));
        page.Samples->setValue(1);
        page.Records->setText(QString::fromStdString(dir.File("records")));
        QSignalSpy ended(&page, &studio::VerifyPage::RunEnded);
        page.StartAsFound();
        STUDIO_WAIT_FOR(page.Applied->isEnabled(), kWaitMs);
        page.MeasurePoint();
        STUDIO_WAIT_FOR(ended.count() == 1, kWaitMs);
        QSignalSpy calibrated(&page, &studio::VerifyPage::CalibrationEnded);
        page.Applied->setText(QStringLiteral("9.5"));
        page.Calibrate();
        STUDIO_WAIT_FOR(calibrated.count() == 1, kWaitMs);
    }
};

TEST_P(StudioWorkerThreadSession, EveryJobTheWindowPostsIsEnteredOnTheLinksThread) {
    StartModule();
    StudioWindow window(Settings());
    LinkWorker& worker = *window.Link().Worker();
    const std::shared_ptr<EntriesHeard> heard = EntriesHeard::On(worker);
    QThread* const linkThread = worker.thread();
    ASSERT_NE(linkThread, QThread::currentThread());
    window.show();
    WaitLinked(window);
    // Closed and opened again by the user's word (the first open may have run before the
    // entries were heard).
    window.DisconnectAction->trigger();
    STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("nepřipojeno"), kWaitMs);
    window.Retry();
    WaitLinked(window);
    Overview(window);
    Sample(*window.Trend);
    ReadAndWrite(*window.Config);
    Report(window);
    Scan(window);
    Verify(window);

    std::set<std::string> names;
    for (const auto& [name, thread] : heard->Copy()) {
        names.insert(name);
        EXPECT_EQ(thread, linkThread) << name << " ran off the link's thread";
    }
    // Every entry but the worker's end, which the window's going runs once nobody listens.
    std::set<std::string> expected;
    for (const Entry& entry : Entries()) expected.insert(entry.Name);
    expected.erase("LinkWorker::Shutdown");
    EXPECT_EQ(names, expected);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, StudioWorkerThreadSession,
                         testing::Values(Path::Udp, Path::Pty), PathName);

}  // namespace
}  // namespace studio_test
