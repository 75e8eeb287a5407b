// The configuration page as one writer among others, against rq270-sim on both paths: its
// restore is refused while another program writes to the module (rq270ctl config set over UDP;
// on the pseudo-terminal, which the window's link holds, a lock taken as rq270ctl would), the
// page naming that program and nothing written; afterwards the restore leaves the module as
// its file, and every write of the page is in the log of writes.
#include <unistd.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <chrono>
#include <string>
#include <vector>

#include "link/ConfigMemory.h"
#include "platform/ModuleLock.h"
#include "service/JsonReader.h"
#include "service/ModuleWrite.h"
#include "studio/ConfigPage.h"
#include "studio/StudioWindow.h"
#include "tests/cli/CtlProcess.h"
#include "tests/studio/ConfigPageFixture.h"

namespace studio_test {
namespace {

using studio::ConfigPage;
using studio::StudioWindow;

constexpr int kWaitMs = 20000;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class StudioWriteLock : public ConfigPageFixture {
  protected:
    std::string LockFile() const {
        return dir.File("run/rq270/" + ctl::ModuleLockName(Settings()));
    }
    // Who holds the module's lock now, as its file says (empty: no one).
    std::string Holder() const {
        platform::LockHolder holder;
        return platform::ParseLockHolder(ReadFileBytes(LockFile()), holder)
                   ? holder.Program + " " + std::to_string(holder.Pid)
                   : std::string();
    }
    static bool WritesAddress63(const std::vector<std::string>& requests, std::size_t from) {
        for (std::size_t k = from; k < requests.size(); ++k)
            if (Contains(requests[k], "command=103 channel=0 b=00 3f 3f")) return true;
        return false;
    }
};

TEST_P(StudioWriteLock, ARestoreWhileAnotherProgramWritesIsRefusedNamingItAndWritesNothing) {
    StartModule({"--delay-ms", "10"});
    StudioWindow window(Settings());
    Open(window);
    ConfigPage& page = *window.Config;
    const QString file = QString::fromStdString(dir.File("module.rq270"));
    page.Backup(file);
    Done(page);
    ASSERT_TRUE(page.LoadFile(file));

    // The other writer: rq270ctl config set of a dozen settings over UDP; on the
    // pseudo-terminal the test itself holds the lock as rq270ctl would.
    CtlProcess ctl;
    platform::ModuleLock held;
    long other = 0;
    if (path == Path::Udp) {
        std::vector<std::string> args = {"--lan",     "127.0.0.1:" + std::to_string(sim.Port()),
                                         "--address", "1",
                                         "--baud",    "115200",
                                         "config",    "set"};
        for (int n = 0; n < 6; ++n) {
            args.push_back("cal." + std::to_string(n) + ".voltage=" + std::to_string(n + 1));
            args.push_back("cal." + std::to_string(n) + ".current=-" + std::to_string(n + 1));
        }
        ASSERT_TRUE(ctl.Start(args));
        other = ctl.Pid();
        const std::string expected = "rq270ctl " + std::to_string(other);
        STUDIO_WAIT_FOR(Holder() == expected, kWaitMs);
    } else {
        platform::LockHolder holder;
        std::string error;
        ASSERT_EQ(held.Take(platform::ModuleLockFolder(), ctl::ModuleLockName(Settings()),
                            "rq270ctl", std::chrono::milliseconds(0), {}, holder, error),
                  platform::ModuleLock::Outcome::Taken)
            << error;
        other = ::getpid();
    }
    const std::size_t before = Requests().size();
    RestoreAsked(page);
    Done(page);
    const std::string said = page.StateLabel->text().toStdString();
    EXPECT_TRUE(Contains(said, "rq270ctl (")) << said;
    EXPECT_TRUE(Contains(said, std::to_string(other) + ")")) << said;
    EXPECT_FALSE(WritesAddress63(Requests(), before)) << "the restore wrote nothing";
    for (const ctl::JsonValue& record : Records())
        EXPECT_NE(record.StringAt("program"), "rq270-studio") << "a refused write is no record";

    // Once the other writer is done, the restore goes through and leaves the module as its
    // file.
    if (path == Path::Udp) {
        const CtlResult r = ctl.Wait();
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
    } else {
        held.Release();
    }
    page.Restore();
    Done(page);
    EXPECT_TRUE(page.StateLabel->text().startsWith(QStringLiteral("Zapsáno a ověřeno")))
        << page.StateLabel->text().toStdString();
    EXPECT_TRUE(WritesAddress63(Requests(), before));
    std::string out;
    EXPECT_EQ(CtlBeside(window, "config diff " + file.toStdString(), &out), 0) << out;
    const std::vector<ctl::JsonValue> records = Records();
    ASSERT_FALSE(records.empty());
    const ctl::JsonValue& restore = records.back();
    EXPECT_EQ(restore.StringAt("program"), "rq270-studio");
    EXPECT_EQ(restore.StringAt("command"), "config restore");
    EXPECT_EQ(restore.StringAt("outcome"), "done");
    ASSERT_NE(restore.Find("items"), nullptr);
    EXPECT_EQ(restore.Find("items")->Items.size(), rqlink::ConfigSettings().size());
    if (path == Path::Udp) {
        // The settings rq270ctl had written are put back to the file's, and say so.
        bool found = false;
        for (const ctl::JsonValue& item : restore.Find("items")->Items) {
            if (item.StringAt("key") != "cal.0.voltage") continue;
            found = true;
            EXPECT_EQ(item.StringAt("old"), "1");
            EXPECT_EQ(item.StringAt("new"), "0");
        }
        EXPECT_TRUE(found);
    }
}

TEST_P(StudioWriteLock, ASettingAndAStoppedRestoreAreRecordedAsThePageSaysThem) {
    StartModule({"--delay-ms", "15"});
    StudioWindow window(Settings());
    Open(window);
    ConfigPage& page = *window.Config;
    page.Backup(QString::fromStdString(dir.File("module.rq270")));
    Done(page);
    const int row = RowOf(page, "ain.0.range");
    ASSERT_GE(row, 0);
    page.Table->setCurrentCell(row, ConfigPage::KeyColumn);
    page.SetSelected(QStringLiteral("5V"));
    Done(page);
    std::vector<ctl::JsonValue> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].StringAt("program"), "rq270-studio");
    EXPECT_EQ(records[0].StringAt("command"), "config set");
    EXPECT_EQ(records[0].StringAt("outcome"), "done");
    const ctl::JsonValue* items = records[0].Find("items");
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->Items.size(), 2u);
    EXPECT_EQ(items->Items[0].StringAt("key"), "ain.0.range");
    EXPECT_EQ(items->Items[0].StringAt("old"), "10V");
    EXPECT_EQ(items->Items[0].StringAt("new"), "5V");
    EXPECT_EQ(Holder(), "") << "the lock is let go after the write";

    ASSERT_TRUE(page.LoadFile(QString::fromStdString(dir.File("module.rq270"))));
    page.Restore();
    STUDIO_WAIT_FOR(page.Progress->value() >= 2, kWaitMs);
    QTest::mouseClick(page.StopButton, Qt::LeftButton);
    Done(page);
    records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].StringAt("command"), "config restore");
    EXPECT_EQ(records[1].StringAt("outcome"), "interrupted");
    EXPECT_TRUE(page.StateLabel->text().toStdString().find(records[1].StringAt("message")) !=
                std::string::npos)
        << records[1].StringAt("message") << " / " << page.StateLabel->text().toStdString();
    EXPECT_EQ(Holder(), "");
}

INSTANTIATE_TEST_SUITE_P(BothPaths, StudioWriteLock, testing::Values(Path::Udp, Path::Pty),
                         PathName);

}  // namespace
}  // namespace studio_test
