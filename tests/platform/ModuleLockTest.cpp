// The module's write lock: where its files lie, what they say of their holder, that a second
// taker is refused naming the holder or waits for it, that a holder that died blocks no one,
// and that a link planted in the lock's place is refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "platform/ModuleLock.h"
#include "tests/support/TempDir.h"

namespace {

using platform::LockFolder;
using platform::LockHolder;
using platform::ModuleLock;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The table feeds the runtime folder in as an argument, so the test need not touch the
// environment. An absolute path gives a private folder (Shared false), and a trailing slash must
// not end up doubled in the result. Unset, empty and relative values all fall back to the shared
// folder.
TEST(ModuleLockFolder, TheUsersRuntimeFolderOrTheSystemsShared) {
    const struct {
        std::optional<std::string> xdg;
        LockFolder folder;
    } cases[] = {
        {std::string("/run/user/1000"), {"/run/user/1000/rq270", false}},
        {std::string("/run/user/1000/"), {"/run/user/1000/rq270", false}},
        {std::nullopt, {"/run/lock/rq270", true}},
        {std::string(""), {"/run/lock/rq270", true}},
        {std::string("relative/run"), {"/run/lock/rq270", true}},
    };
    for (const auto& c : cases) {
        const LockFolder folder = platform::ModuleLockFolder(c.xdg);
        EXPECT_EQ(folder.Path, c.folder.Path) << c.xdg.value_or("(unset)");
        EXPECT_EQ(folder.Shared, c.folder.Shared) << c.xdg.value_or("(unset)");
    }
}

// The texts are chosen to collide under a careless encoding. "%2Fdev%2FttyS0" is what
// percent-escaping makes of "/dev/ttyS0", so the percent sign must itself be escaped or both would
// share one lock file. The pairs with '-', '_' and ':' would likewise merge if odd characters were
// simply replaced by one substitute.
TEST(ModuleLockNames, DifferentTextsNeverShareAName) {
    const std::string texts[] = {
        "/dev/ttyS0",     "%2Fdev%2FttyS0", "/dev/tty-S0", "/dev/tty_S0", "127.0.0.1:5000",
        "127.0.0.1-5000", "[::1]:5000",     "a b",         "a\nb"};
    std::set<std::string> names;
    for (const std::string& text : texts) {
        const std::string name = platform::LockNamePart(text);
        EXPECT_TRUE(names.insert(name).second) << text << " gives " << name << " twice";
        // The names may hold letters, digits, '.' and '%', so even '-' and '_' have to be escaped.
        // The cast matters because isalnum is undefined for a negative char.
        for (const char c : name)
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '%')
                << name;
    }
    EXPECT_EQ(platform::LockNamePart("127.0.0.1:5000"), "127.0.0.1%3A5000");
}

TEST(ModuleLockHolder, TheFileSaysWhoHoldsItOnlyWhenWhole) {
    const LockHolder holder{"rq270ctl", 1234, "2027-01-02T12:01:05.123+01:00"};
    const std::string text = platform::LockHolderText(holder);
    LockHolder read;
    ASSERT_TRUE(platform::ParseLockHolder(text, read));
    EXPECT_EQ(read.Program, "rq270ctl");
    EXPECT_EQ(read.Pid, 1234);
    EXPECT_EQ(read.Since, "2027-01-02T12:01:05.123+01:00");
    // Cut short, as a reader may find it while the holder writes it, it names no one.
    for (std::size_t size = 0; size < text.size(); ++size) {
        LockHolder partial;
        EXPECT_FALSE(platform::ParseLockHolder(text.substr(0, size), partial)) << size;
    }
    EXPECT_FALSE(platform::ParseLockHolder("program=x\npid=twelve\nsince=now\n", read));
}

class ModuleLockTest : public testing::Test {
  protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on an unusable
    // folder.
    void SetUp() override { ASSERT_TRUE(dir.Valid()); }
    LockFolder Folder() const { return {dir.File("run/rq270"), false}; }
    // Fixes the folder and the file name, so that two ModuleLock objects in one test compete for
    // the same lock. Without keepWaiting the bound alone ends a wait; note that it stands last
    // here but directly after the wait in ModuleLock::Take.
    ModuleLock::Outcome Take(ModuleLock& lock, const std::string& program, milliseconds wait,
                             LockHolder& holder, std::string& error,
                             const std::function<bool(const LockHolder&)>& keepWaiting = {}) {
        return lock.Take(Folder(), "lan-m-a7.lock", program, wait, keepWaiting, holder, error);
    }
    std::string LockFile() const { return dir.Read("run/rq270/lan-m-a7.lock"); }

    TempDir dir;
};

// Both locks live in one process, so they must conflict per object. Classic fcntl record locks
// belong to the process and would let the second taker in.
TEST_F(ModuleLockTest, ASecondTakerIsRefusedNamingTheHolderUntilItLetsGo) {
    ModuleLock first;
    ModuleLock second;
    LockHolder holder;
    std::string error;
    ASSERT_EQ(Take(first, "rq270ctl", milliseconds(0), holder, error), ModuleLock::Outcome::Taken)
        << error;
    EXPECT_TRUE(first.Held());
    // The folder is the user's alone (the run folder above it was missing and is made too).
    struct stat st {};
    ASSERT_EQ(::stat(Folder().Path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat(dir.File("run").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    const auto start = Clock::now();
    EXPECT_EQ(Take(second, "rq270-studio", milliseconds(0), holder, error),
              ModuleLock::Outcome::Held);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1)) << "refused at once";
    EXPECT_FALSE(second.Held());
    EXPECT_EQ(holder.Program, "rq270ctl");
    EXPECT_EQ(holder.Pid, static_cast<long>(::getpid()));
    // The moment itself cannot be predicted, so its length is compared: 29 characters, with
    // milliseconds and a numeric zone offset.
    EXPECT_EQ(holder.Since.size(), std::string("2027-01-02T09:19:34.514+01:00").size())
        << holder.Since;

    first.Release();
    EXPECT_FALSE(first.Held());
    EXPECT_EQ(LockFile(), "") << "a lock let go names no holder";
    ASSERT_EQ(Take(second, "rq270-studio", milliseconds(0), holder, error),
              ModuleLock::Outcome::Taken)
        << error;
    // A fresh holder is parsed from the file, so nothing left over from the earlier calls can
    // satisfy the check.
    LockHolder written;
    ASSERT_TRUE(platform::ParseLockHolder(LockFile(), written));
    EXPECT_EQ(written.Program, "rq270-studio");
}

TEST_F(ModuleLockTest, AWaitingTakerGetsTheLockWhenItIsLetGo) {
    ModuleLock first;
    LockHolder holder;
    std::string error;
    ASSERT_EQ(Take(first, "rq270ctl", milliseconds(0), holder, error), ModuleLock::Outcome::Taken);
    std::thread release([&] {
        std::this_thread::sleep_for(milliseconds(300));
        first.Release();
    });
    ModuleLock second;
    int asked = 0;
    const auto start = Clock::now();
    // The outcome is stored and checked after the join. A fatal assertion here would return while
    // the thread is still joinable, and its destructor would then end the whole test program.
    const ModuleLock::Outcome taken =
        Take(second, "rq270ctl", milliseconds(20000), holder, error, [&](const LockHolder& h) {
            ++asked;
            EXPECT_EQ(h.Pid, static_cast<long>(::getpid()));
            return true;
        });
    const auto waited = Clock::now() - start;
    release.join();
    EXPECT_EQ(taken, ModuleLock::Outcome::Taken) << error;
    // The lower bound is 50 ms under the thread's 300 ms sleep because that sleep may begin before
    // start is read. The upper bound lies well below the 20 s wait, which shows that the release
    // ended the wait and not the timeout.
    EXPECT_GE(waited, milliseconds(250));
    EXPECT_LT(waited, milliseconds(10000));
    EXPECT_GE(asked, 1);
}

TEST_F(ModuleLockTest, AWaitEndsAtItsBoundOrWhenTheWaiterGivesUp) {
    ModuleLock first;
    LockHolder holder;
    std::string error;
    ASSERT_EQ(Take(first, "rq270ctl", milliseconds(0), holder, error), ModuleLock::Outcome::Taken);
    ModuleLock second;
    auto start = Clock::now();
    EXPECT_EQ(Take(second, "rq270ctl", milliseconds(400), holder, error),
              ModuleLock::Outcome::Held);
    EXPECT_GE(Clock::now() - start, milliseconds(400));
    EXPECT_LT(Clock::now() - start, milliseconds(5000));
    int asked = 0;
    start = Clock::now();
    // The callback answers true at its first and second call and false at the third. An exact
    // count of 3 shows that it is not asked again after declining, and finishing within 5 s rules
    // out the 60 s bound as the cause.
    EXPECT_EQ(Take(second, "rq270ctl", milliseconds(60000), holder, error,
                   [&](const LockHolder&) { return ++asked < 3; }),
              ModuleLock::Outcome::Held);
    EXPECT_EQ(asked, 3);
    EXPECT_LT(Clock::now() - start, milliseconds(5000));
}

TEST_F(ModuleLockTest, AHolderThatDiedBlocksNoOneWhateverItsFileSays) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit or the signal, so it does not return into gtest or run the
    // destructors of its copy of the fixture. Exit status 1 means that the lock was not taken,
    // which the parent sees as an exit without a signal.
    if (child == 0) {
        ModuleLock lock;
        LockHolder holder;
        std::string error;
        if (lock.Take(Folder(), "lan-m-a7.lock", "rq270ctl", milliseconds(0), {}, holder, error) !=
            ModuleLock::Outcome::Taken)
            ::_exit(1);
        ::raise(SIGKILL);  // killed while it holds the lock: nothing of its own is run
        ::_exit(2);
    }
    int status = 0;
    // Reaping the child first ensures that it is dead before the lock is tried below with no
    // waiting time.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not take the lock";
    LockHolder stale;
    ASSERT_TRUE(platform::ParseLockHolder(LockFile(), stale)) << "the dead holder's file stays";
    // The file still names the dead child, so the Take below succeeds only if the lock itself
    // decides and not the file's text.
    EXPECT_EQ(stale.Pid, static_cast<long>(child));

    ModuleLock lock;
    LockHolder holder;
    std::string error;
    const auto start = Clock::now();
    EXPECT_EQ(Take(lock, "rq270ctl", milliseconds(0), holder, error), ModuleLock::Outcome::Taken)
        << error;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    LockHolder now;
    ASSERT_TRUE(platform::ParseLockHolder(LockFile(), now));
    EXPECT_EQ(now.Pid, static_cast<long>(::getpid()));
}

TEST_F(ModuleLockTest, ALinkOrAFolderInTheLocksPlaceIsRefused) {
    ASSERT_EQ(::mkdir(dir.File("run").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(Folder().Path.c_str(), 0700), 0);
    // The link's target has known content, so following the link and emptying or writing the file
    // would show.
    dir.Write("victim", "keep me");
    ASSERT_EQ(::symlink(dir.File("victim").c_str(), dir.File("run/rq270/lan-m-a7.lock").c_str()),
              0);
    ModuleLock lock;
    LockHolder holder;
    std::string error;
    EXPECT_EQ(Take(lock, "rq270ctl", milliseconds(0), holder, error), ModuleLock::Outcome::Failed);
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    EXPECT_EQ(dir.Read("victim"), "keep me");

    // The link has to go first, since mkdir fails on a name that exists. The same ModuleLock is
    // then used again after its failed attempt.
    ASSERT_EQ(::unlink(dir.File("run/rq270/lan-m-a7.lock").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.File("run/rq270/lan-m-a7.lock").c_str(), 0700), 0);
    EXPECT_EQ(Take(lock, "rq270ctl", milliseconds(0), holder, error), ModuleLock::Outcome::Failed);
    EXPECT_FALSE(lock.Held());

    // The lock folder itself as a link is refused as well.
    const LockFolder linked{dir.File("linked"), false};
    // The link leads to an existing 0700 folder of the same user, so being a link is what sets it
    // apart from an acceptable folder.
    ASSERT_EQ(::symlink(dir.File("run").c_str(), linked.Path.c_str()), 0);
    EXPECT_EQ(lock.Take(linked, "x.lock", "rq270ctl", milliseconds(0), {}, holder, error),
              ModuleLock::Outcome::Failed);
}

TEST_F(ModuleLockTest, TheSharedFolderAndItsFilesAreEveryUsers) {
    const LockFolder shared{dir.File("lock"), true};
    ModuleLock lock;
    LockHolder holder;
    std::string error;
    ASSERT_EQ(lock.Take(shared, "lan-m-a7.lock", "rq270ctl", milliseconds(0), {}, holder, error),
              ModuleLock::Outcome::Taken)
        << error;
    struct stat st {};
    ASSERT_EQ(::stat(shared.Path.c_str(), &st), 0);
    // The sticky bit lets every user create files here while keeping them from removing those of
    // others. Both modes are compared exactly: under a common umask of 022, plain creation would
    // give 0755 for the folder and 0644 for the file, which would shut other users out.
    EXPECT_EQ(st.st_mode & 07777, 01777u);
    ASSERT_EQ(::stat((shared.Path + "/lan-m-a7.lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
}

}  // namespace
