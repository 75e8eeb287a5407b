// The log of writes: where it lies, appended line by line with its folders made private,
// never written through a link or into a FIFO, a torn last line ended before the next, and
// the lines of writers at the same time never mixed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/WriteLog.h"
#include "tests/support/TempDir.h"

namespace {

// Checks where the log of writes lies and how lines are added to it, using real files in a
// temporary folder. The path test only compares text and touches no files. The others share a log
// path two folders deep, which AppendLogLine makes itself unless the test has prepared it, and
// they read the file back whole, so a missing line end or a mixed line shows.
TEST(WritesLogPath, TheUsersStateFolder) {
    // An absolute state folder wins, and its trailing slash is not doubled. Unset, empty and
    // relative values all fall back to the home folder; with neither, the path is empty.
    const struct {
        std::optional<std::string> state;
        std::optional<std::string> home;
        std::string path;
    } cases[] = {
        {std::string("/var/state"), std::string("/home/jan"), "/var/state/rq270/writes.log"},
        {std::string("/var/state/"), std::nullopt, "/var/state/rq270/writes.log"},
        {std::nullopt, std::string("/home/jan"), "/home/jan/.local/state/rq270/writes.log"},
        {std::string("relative"), std::string("/home/jan/"),
         "/home/jan/.local/state/rq270/writes.log"},
        {std::string(""), std::string("/root"), "/root/.local/state/rq270/writes.log"},
        {std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::WritesLogPath(c.state, c.home), c.path)
            << c.state.value_or("(unset)") << " " << c.home.value_or("(unset)");
}

class WriteLogTest : public testing::Test {
  protected:
    // A fatal failure in SetUp keeps gtest from running the test's body.
    void SetUp() override { ASSERT_TRUE(dir.Valid()); }
    std::string Log() const { return dir.File("state/rq270/writes.log"); }
    TempDir dir;
};

TEST_F(WriteLogTest, LinesAreAppendedInPrivateFolders) {
    std::string error;
    // The first call has to make both folders and the file, the second finds them there. The text
    // is passed without a line end, which the call adds.
    ASSERT_TRUE(platform::AppendLogLine(Log(), "{\"a\": 1}", error)) << error;
    ASSERT_TRUE(platform::AppendLogLine(Log(), "{\"b\": 2}", error)) << error;
    EXPECT_EQ(dir.Read("state/rq270/writes.log"), "{\"a\": 1}\n{\"b\": 2}\n");
    struct stat st {};
    for (const char* folder : {"state", "state/rq270"}) {
        ASSERT_EQ(::stat(dir.File(folder).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }
    ASSERT_EQ(::stat(Log().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // The empty path is what WritesLogPath gives without any home; it must fail with a message.
    EXPECT_FALSE(platform::AppendLogLine("", "x", error));
    EXPECT_FALSE(error.empty());
}

TEST_F(WriteLogTest, ALineATornWriterLeftIsEndedBeforeTheNext) {
    ASSERT_EQ(::mkdir(dir.File("state").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.File("state/rq270").c_str(), 0700), 0);
    dir.Write("state/rq270/writes.log", "{\"whole\": 1}\n{\"cut\": ");
    std::string error;
    ASSERT_TRUE(platform::AppendLogLine(Log(), "{\"next\": 2}", error)) << error;
    // The torn piece is kept and only gets its line end, so the damage stays within one line.
    EXPECT_EQ(dir.Read("state/rq270/writes.log"), "{\"whole\": 1}\n{\"cut\": \n{\"next\": 2}\n");
}

TEST_F(WriteLogTest, ALinkOrAFifoInTheLogsPlaceIsRefused) {
    ASSERT_EQ(::mkdir(dir.File("state").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.File("state/rq270").c_str(), 0700), 0);
    dir.Write("victim", "keep me");
    // The target exists and could be written, so the link itself must be the reason for the
    // refusal.
    ASSERT_EQ(::symlink(dir.File("victim").c_str(), Log().c_str()), 0);
    std::string error;
    EXPECT_FALSE(platform::AppendLogLine(Log(), "{}", error));
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    EXPECT_EQ(dir.Read("victim"), "keep me");

    ASSERT_EQ(::unlink(Log().c_str()), 0);
    ASSERT_EQ(::mkfifo(Log().c_str(), 0600), 0);
    // Opening a FIFO for writing normally waits for a reader, and none ever comes here.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::AppendLogLine(Log(), "{}", error));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "no wait";
}

TEST_F(WriteLogTest, LinesOfWritersAtTheSameTimeNeverMix) {
    // Lines far longer than one write() of a pipe takes at once, from four writers at once.
    constexpr int kWriters = 4;
    constexpr int kLines = 40;
    const std::size_t length = 200000;
    std::vector<std::thread> writers;
    // Sized before the threads start, so each writes only its own element and no lock is needed.
    std::vector<std::string> errors(kWriters);
    for (int w = 0; w < kWriters; ++w) {
        // `w` is copied because the loop changes it; the rest may be captured by reference since
        // the threads are joined before the function goes on. Nobody has made the folders, so the
        // writers also race to create them.
        writers.emplace_back([&, w] {
            const std::string body(length, static_cast<char>('a' + w));
            for (int i = 0; i < kLines; ++i) {
                std::string error;
                if (!platform::AppendLogLine(Log(), std::to_string(w) + ":" + body, error))
                    errors[w] = error;
            }
        });
    }
    for (std::thread& t : writers) t.join();
    for (const std::string& e : errors) EXPECT_TRUE(e.empty()) << e;
    std::istringstream lines(dir.Read("state/rq270/writes.log"));
    std::map<int, int> count;
    for (std::string line; std::getline(lines, line);) {
        // The digit and the colon add 2 to the body: 200002 characters.
        ASSERT_EQ(line.size(), length + 2);
        const int w = line[0] - '0';
        ASSERT_TRUE(w >= 0 && w < kWriters) << line.substr(0, 10);
        // The search starts after the "2:" of writer 2, say, and the rest must be nothing but 'c'.
        ASSERT_EQ(line.find_first_not_of(static_cast<char>('a' + w), 2), std::string::npos)
            << "a line of writer " << w << " holds another's bytes";
        ++count[w];
    }
    // A writer without any line counts as 0 here, so lost lines fail too.
    for (int w = 0; w < kWriters; ++w) EXPECT_EQ(count[w], kLines) << w;
}

}  // namespace
