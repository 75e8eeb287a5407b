// The libraries' trace and health counters end to end: the program's adapter, a real library
// and rq270-sim, with RQ270_TRACE set as a technician sets it. The counters come from the
// library's optional Stats export, looked up as rq270ctl looks it up.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "drivers/ResultCodes.h"
#include "link/Dekl.h"
#include "platform/DynamicLibrary.h"
#include "protocol/LinkStats.h"
#include "protocol/ModuleCommands.h"
#include "tests/e2e/drivers/AdapterLink.h"
#include "tests/e2e/drivers/SimLinkTest.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

using namespace drivers;

namespace {

constexpr uint32_t kTimeoutMs = 300;

// RQ270_TRACE for the life of one test.
class TraceVariable {
  public:
    // The last argument lets the path replace a value already in the environment. Each test
    // creates this object before it opens its link.
    explicit TraceVariable(const std::string& path) { setenv("RQ270_TRACE", path.c_str(), 1); }
    ~TraceVariable() { unsetenv("RQ270_TRACE"); }
};

// A file that cannot be opened gives no lines, because the first getline fails. A missing trace
// therefore shows up as counts of zero in the checks and not as an error here.
std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// Counts lines, not occurrences: the comparison adds 1 for a line however often the text stands in
// it.
size_t LinesWith(const std::vector<std::string>& lines, const std::string& text) {
    size_t count = 0;
    for (const std::string& line : lines) count += line.find(text) != std::string::npos;
    return count;
}

// The link's counters through the library's Stats export; all zero when it is missing.
std::array<uint32_t, kLinkStatsWords> Stats(const AdapterLink& link) {
    std::array<uint32_t, kLinkStatsWords> words{};
    platform::DynamicLibrary library;
    // The handle belongs to the library that the adapter uses, so the link's kind picks both the
    // file here and the export's prefix below. The tests call this while the link is open.
    if (!library.Load(std::string(RQ_BIN_DIR) + "/" + kInterfaceLibraryFiles[link.Kind()])) {
        return words;
    }
    const auto stats = reinterpret_cast<TStatsFn>(
        library.Symbol(std::string(kInterfaceExportPrefixes[link.Kind()]) + kStatsExportSuffix));
    // The null check must stay first, as it keeps a missing export from being called. A call that
    // reports an error may have written some words already, so they are cleared.
    if (stats == nullptr || stats(link.Handle(), words.data(), kLinkStatsWords) != rcOk) {
        words.fill(0);
    }
    return words;
}

class LibraryTrace : public SimLinkTest {
  protected:
    void Connect(std::vector<std::string> args) {
        SimLinkTest::Connect(std::move(args), kTimeoutMs);
    }

    TempDir directory_;
};

}  // namespace

TEST_P(LibraryTrace, AGarbledLineShowsInTheTraceAndTheCountersAgree) {
    const std::string path = directory_.File("trace.txt");
    TraceVariable trace(path);
    Connect({"--corrupt", "3"});  // every third reply arrives with a spoilt CRC
    int failed = 0;
    for (int n = 0; n < 9; ++n) failed += link_->Ask(ReadIdentity, 0).Result != 0;
    EXPECT_EQ(3, failed);
    const auto stats = Stats(*link_);
    link_->Close();

    const std::vector<std::string> lines = ReadLines(path);
    const std::string link = GetParam().Udp ? "udp 127.0.0.1:" + std::to_string(sim_.Port())
                                            : "serial " + sim_.PtyPath();
    EXPECT_EQ(lines.size(), LinesWith(lines, " " + link + " ")) << "every line names the link";
    EXPECT_EQ(9u, LinesWith(lines, " -> a5 "));
    EXPECT_EQ(3u, LinesWith(lines, "crc=bad | dropped: bad CRC"));
    EXPECT_EQ(3u, LinesWith(lines, " == result 2 (chyba kontrolního součtu (CRC) v odpovědi"));
    EXPECT_EQ(6u, LinesWith(lines, " == result 0 (bez chyby) after "));
    // Each result line counts the drops of its own request only: the spoilt reply of every
    // third, none of the others (and on a serial line the search for a start byte after it).
    std::vector<std::string> tails;
    for (const std::string& line : lines) {
        const size_t result = line.find(" == result ");
        const size_t ms = line.find(" ms", result);
        if (result != std::string::npos && ms != std::string::npos)
            tails.push_back(line.substr(ms + 3));
    }
    // On a serial line the search for a start byte may find one among the spoilt reply's own
    // bytes (its checksum is random), and drop that piece as a frame cut off too.
    const std::regex spoilt(GetParam().Udp
                                ? "; dropped 1 \\(bad CRC 1\\)"
                                : "; dropped (1 \\(bad CRC 1\\); resynchronised 1|2 \\(bad CRC 1, "
                                  "no frame 1\\); resynchronised 2)");
    ASSERT_EQ(tails.size(), 9u);
    for (std::size_t n = 0; n < tails.size(); ++n) {
        SCOPED_TRACE(n);
        if (n % 3 == 2)
            EXPECT_TRUE(std::regex_match(tails[n], spoilt)) << tails[n];
        else
            EXPECT_EQ(tails[n], "; dropped 0");
    }
    EXPECT_EQ(9u, stats[lsRequests]);
    EXPECT_EQ(6u, stats[lsSuccesses]);
    EXPECT_EQ(3u, stats[lsFailures]);
    EXPECT_EQ(0u, stats[lsTimeouts]);
    EXPECT_EQ(3u, stats[lsBadCrcs]);
    EXPECT_EQ(6u, stats[lsRoundTrips]);
    EXPECT_LE(stats[lsRoundTripMedianUs], stats[lsRoundTripP99Us]);
    EXPECT_GT(stats[lsRoundTripMedianUs], 0u);
    if (HasFailure()) {
        for (const std::string& line : lines) std::printf("  trace: %s\n", line.c_str());
    }
}

TEST_P(LibraryTrace, ATraceFileThatCannotBeOpenedIsSaidOnceAndTheLinkWorksOn) {
    // The folder in this path is not created, so opening the trace file fails.
    const std::string path = directory_.File("no such folder/trace.txt");
    TraceVariable trace(path);
    ::testing::internal::CaptureStderr();
    // Capturing has already begun here, so a message written while the first link opens is caught
    // as well.
    Connect({});
    EXPECT_EQ(0, link_->Ask(ReadIdentity, 0).Result);
    link_->Close();
    ASSERT_EQ(0u, link_->Open(9600, kTimeoutMs));  // a second link: not said again
    EXPECT_EQ(0, link_->Ask(ReadIdentity, 0).Result);
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::string expected = "rq270: trace file " + path + " cannot be opened";
    EXPECT_NE(std::string::npos, said.find(expected)) << said;
    // The first and the last occurrence are the same, so there is just one. Both searches would
    // also agree if the text were absent, which is why the check above is needed.
    EXPECT_EQ(said.find(expected), said.rfind(expected)) << said;
    // Two requests were made, one on each opening. The count of 1 shows that the second link
    // starts its counters afresh.
    EXPECT_EQ(1u, Stats(*link_)[lsRequests]) << "the counters run without a trace";
}

INSTANTIATE_TEST_SUITE_P(Media, LibraryTrace,
                         ::testing::Values(Medium{"Udp", true}, Medium{"Terminal", false}),
                         MediumName);

// The module stops and returns at the same path between two requests. The second request must
// succeed on the reopened device, which gives one reopening and two successes, in the trace as in
// the counters.
TEST(LibraryTraceSerial, ADeviceOpenedAgainIsTracedAndCounted) {
    TempDir directory;
    const std::string path = directory.File("trace.txt");
    TraceVariable trace(path);
    const std::string device = directory.File("ttyUSB0");
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--pty-link", device}, false)) << sim.Error();
    SerialPortMap map(device);
    AdapterLink link(ikUsbConverter);
    ASSERT_EQ(0u, link.Open(9600, kTimeoutMs));
    EXPECT_EQ(0, link.Ask(ReadIdentity, 2).Result);
    sim.Stop();                                                            // unplugged
    ASSERT_TRUE(sim.Start({"--pty-link", device}, false)) << sim.Error();  // plugged back
    EXPECT_EQ(0, link.Ask(ReadIdentity, 2).Result);
    const auto stats = Stats(link);
    link.Close();

    const std::vector<std::string> lines = ReadLines(path);
    EXPECT_EQ(1u, LinesWith(lines, " -- reopened " + device));
    EXPECT_EQ(1u, LinesWith(lines, "; reopened 1"));
    EXPECT_EQ(1u, stats[lsReopenings]);
    EXPECT_EQ(2u, stats[lsSuccesses]);
    if (HasFailure()) {
        for (const std::string& line : lines) std::printf("  trace: %s\n", line.c_str());
    }
}
