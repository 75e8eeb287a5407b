// rq270ctl against rq270-sim, over UDP (the LAN converter library) and over a pseudo-terminal
// (the COM port library through a port map): each case on both paths. What a signal, a
// failure or a hostile file does to a write is in CtlWriteSafetyTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/CtlFixture.h"
#include "tests/support/NumericLocale.h"

namespace {

using namespace ctl_test;

TEST_P(CtlTest, InfoShowsIdentityAddressAndSpeed) {
    StartModule();
    const CtlResult text = Ctl({"info"});
    ASSERT_EQ(text.ExitCode, 0) << text.Err;
    EXPECT_TRUE(Contains(text.Out, "module   RQ-270   v.1.03\n")) << text.Out;
    EXPECT_TRUE(Contains(text.Out, "address  7\n")) << text.Out;
    EXPECT_TRUE(Contains(text.Out, "speed    19200 Bd\n")) << text.Out;
    const CtlResult json = Ctl({"--json", "info"});
    ASSERT_EQ(json.ExitCode, 0) << json.Err;
    EXPECT_TRUE(Contains(json.Out,
                         "\"name\": \"RQ-270\", \"version\": \"1.03\", \"address\": 7, "
                         "\"baud\": 19200"))
        << json.Out;
}

TEST_P(CtlTest, ALinkThatGetsNoAnswerFailsWithTheLibrarysText) {
    StartModule();
    // On the pseudo-terminal the module ignores another speed; over UDP, another address.
    for (const bool json : {false, true}) {
        const std::vector<std::string> info =
            json ? std::vector<std::string>{"--json", "info"} : std::vector<std::string>{"info"};
        std::vector<std::string> lan = {"--lan",         "127.0.0.1:" + std::to_string(sim.Port()),
                                        "--udp-timeout", "100",
                                        "--address",     "8"};
        lan.insert(lan.end(), info.begin(), info.end());
        const CtlResult r =
            GetParam() == Path::Pty ? Ctl(info, 9600) : CtlProcess::Run(lan, Environment());
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_TRUE(Contains(r.Err, "the module did not answer within the time set")) << r.Err;
        EXPECT_EQ(r.Err.rfind(json ? "{\"error\": \"no identity" : "rq270ctl: no identity", 0), 0u)
            << r.Err;
        EXPECT_EQ(Contains(r.Err, "\", \"exit\": 1}\n"), json) << r.Err;
        EXPECT_TRUE(r.Out.empty()) << r.Out;
    }
}

TEST_P(CtlTest, TraceAndStatsShowTheLinkAtTheRightAndAtTheWrongSpeed) {
    StartModule();
    const std::string trace = dir.File("trace.txt");
    const CtlResult good = Ctl({"--trace", trace, "--stats", "info"});
    ASSERT_EQ(good.ExitCode, 0) << good.Err;
    EXPECT_TRUE(Contains(good.Err, "link statistics (")) << good.Err;
    EXPECT_TRUE(Contains(good.Err, "  requests 3, successes 3, timeouts 0, other failures 0\n"))
        << good.Err;
    EXPECT_TRUE(Contains(good.Err, "(3 timed)\n")) << good.Err;
    EXPECT_TRUE(Contains(good.Err, "  retries 0 (reads asked once more after a timeout)\n"))
        << good.Err;
    std::vector<std::string> lines = Lines(dir.Read("trace.txt"));
    ASSERT_EQ(lines.size(), 9u) << dir.Read("trace.txt");  // request, reply, outcome each
    EXPECT_TRUE(Contains(lines[0], " -> a5 ")) << lines[0];
    EXPECT_TRUE(Contains(lines[0], "addr=7 cmd=200 ReadIdentity ch=0")) << lines[0];
    EXPECT_TRUE(Contains(lines[1], " <- 5a ")) << lines[1];
    EXPECT_TRUE(Contains(lines[1], "crc=good | taken")) << lines[1];
    EXPECT_TRUE(Contains(lines[2], " == result 0 (bez chyby) after ")) << lines[2];
    const CtlResult json = Ctl({"--json", "--stats", "info"});
    ASSERT_EQ(json.ExitCode, 0) << json.Err;
    EXPECT_TRUE(Contains(json.Err, "{\"link_stats\": {\"library\": \"")) << json.Err;
    EXPECT_TRUE(Contains(json.Err, "\"requests\": 3, \"successes\": 3, \"timeouts\": 0, "))
        << json.Err;
    EXPECT_TRUE(Contains(json.Err, ", \"retries\": 0}}\n")) << json.Err;

    // On the pseudo-terminal the module ignores another speed; over UDP, another address. The
    // first identity request times out and is asked once more before the module is failed.
    // The trace goes on in the same file.
    std::vector<std::string> wrong = {"--trace", trace, "--stats", "--timeout", "100", "info"};
    std::vector<std::string> lan = {"--lan",         "127.0.0.1:" + std::to_string(sim.Port()),
                                    "--udp-timeout", "100",
                                    "--address",     "8"};
    lan.insert(lan.end(), wrong.begin(), wrong.end());
    const CtlResult bad =
        GetParam() == Path::Pty ? Ctl(wrong, 9600) : CtlProcess::Run(lan, Environment());
    EXPECT_EQ(bad.ExitCode, 1);
    EXPECT_TRUE(Contains(bad.Err, "  requests 2, successes 0, timeouts 2, other failures 0\n"))
        << bad.Err;
    EXPECT_TRUE(Contains(bad.Err, "  retries 1 (reads asked once more after a timeout)\n"))
        << bad.Err;
    lines = Lines(dir.Read("trace.txt"));
    ASSERT_EQ(lines.size(), 13u) << dir.Read("trace.txt");
    for (const std::size_t k : {9, 11})
        EXPECT_TRUE(Contains(lines[k], "addr=" + std::string(GetParam() == Path::Pty ? "7" : "8") +
                                           " cmd=200 ReadIdentity ch=0"))
            << lines[k];
    for (const std::size_t k : {10, 12})
        EXPECT_TRUE(Contains(lines[k], " == result 1 (modul neodpověděl v nastaveném čase) after "))
            << lines[k];
}

TEST_P(CtlTest, ScanFindsTheModuleAtItsAddressAndSpeedOnly) {
    StartModule();
    std::vector<std::string> args = LinkArgs();
    // Over UDP the converter carries the link's speed; on a serial line every speed is tried.
    // The probes wait 60 ms, not the few ms over the line time a probe waits by default, so a
    // module slowed by a loaded machine (or a sanitizer) still answers in time.
    args.insert(args.end(), {"--timeout", "60", "--json", "scan", "--addresses", "5-8"});
    const CtlResult r = CtlProcess::Run(args, Environment());
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const std::size_t probes = GetParam() == Path::Pty ? 36 : 4;
    EXPECT_TRUE(Contains(r.Out,
                         "{\"modules\": [{\"address\": 7, \"baud\": 19200, \"identity\": "
                         "\"RQ-270   v.1.03\", \"name\": \"RQ-270\", \"version\": \"1.03\"}], "
                         "\"probes\": " +
                             std::to_string(probes)))
        << r.Out;
    // The module understood only the probes at its own speed, one an address, and the two
    // requests for the rest of its identity; on the pseudo-terminal it ignored the others.
    EXPECT_EQ(Requests().size(), 4u + 2u);
    if (GetParam() == Path::Pty) {
        std::set<std::string> ignored;
        const std::regex at("ignored at (\\d+) Bd");
        for (const std::string& line : Lines(dir.Read("traffic.log"))) {
            std::smatch m;
            if (std::regex_search(line, m, at)) ignored.insert(m[1]);
        }
        EXPECT_EQ(ignored, (std::set<std::string>{"600", "1200", "2400", "4800", "9600", "38400",
                                                  "57600", "115200"}));
    }
    const CtlResult text = CtlProcess::Run(
        [&] {
            std::vector<std::string> a = LinkArgs();
            a.insert(a.end(), {"--timeout", "60", "scan", "--addresses", "5-8"});
            return a;
        }(),
        Environment());
    EXPECT_EQ(Lines(text.Out),
              (std::vector<std::string>{"address   7   19200 Bd  RQ-270   v.1.03"}));
    EXPECT_TRUE(Contains(text.Err, "1 module found")) << text.Err;
}

TEST_P(CtlTest, ScanWithoutAnswerExitsOne) {
    StartModule();
    std::vector<std::string> args = LinkArgs();
    args.insert(args.end(), {"scan", "--addresses", "0-2", "--bauds", "9600,19200"});
    const CtlResult r = CtlProcess::Run(args, Environment());
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_TRUE(r.Out.empty()) << r.Out;
    EXPECT_TRUE(Contains(r.Err, "0 modules found")) << r.Err;
}

// A module slower to answer than a probe waits is found only when --timeout lets the probe
// wait longer; the scan says what it waited.
TEST_P(CtlTest, ScanWaitsForASlowModuleOnlyWithTimeout) {
    StartModule({"--delay-ms", "60"});
    const auto scan = [&](std::vector<std::string> options) {
        std::vector<std::string> args = LinkArgs(19200, false);
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"--json", "scan", "--addresses", "7", "--bauds", "19200"});
        return CtlProcess::Run(args, Environment());
    };
    const CtlResult quick = scan({});
    EXPECT_EQ(quick.ExitCode, 1) << quick.Err;
    // What a reply at 19200 Bd needs, through the converter with the network's margin.
    const std::string quickWait = GetParam() == Path::Udp ? "24" : "19";
    EXPECT_TRUE(Contains(quick.Out,
                         "\"modules\": [], \"probes\": 1, \"probes_planned\": 1, "
                         "\"probe_waits\": [{\"baud\": 19200, \"ms\": " +
                             quickWait + ", \"probes\": 1}]"))
        << quick.Out;
    EXPECT_TRUE(Contains(quick.Err, "each waiting up to " + quickWait + " ms")) << quick.Err;

    const CtlResult patient = scan({"--timeout", "300"});
    ASSERT_EQ(patient.ExitCode, 0) << patient.Err;
    EXPECT_TRUE(
        Contains(patient.Out, "\"probe_waits\": [{\"baud\": 19200, \"ms\": 300, \"probes\": 1}]"))
        << patient.Out;
    EXPECT_TRUE(Contains(patient.Out, "{\"address\": 7, \"baud\": 19200")) << patient.Out;
    // The first scan gave up after the first request; the second read the whole identity.
    // The extra byte the later requests carry back counts the module's replies, the first
    // scan's late one among them only when it still reached the line before that scan
    // closed it: it is not what this test is about.
    std::vector<std::string> requests = Requests();
    for (std::string& r : requests)
        if (r.size() > 36 && r.compare(0, 34, "address=7 command=200 channel=0 b=") != 0)
            r.replace(34, 2, "..");
    EXPECT_EQ(requests, (std::vector<std::string>{
                            "address=7 command=200 channel=0 b=00 00 00 00 00",
                            "address=7 command=200 channel=0 b=00 00 00 00 00",
                            "address=7 command=200 channel=1 b=.. 00 00 00 00",
                            "address=7 command=200 channel=2 b=.. 00 00 00 00",
                        }));
}

TEST_P(CtlTest, CtrlCEndsAScanAndSaysHowFarItGot) {
    StartModule();
    std::vector<std::string> args = LinkArgs();
    args.insert(args.end(), {"--json", "scan"});
    CtlProcess scan;
    ASSERT_TRUE(scan.Start(args, Environment()));
    // Over UDP 256 addresses at the link's speed; on the pseudo-terminal at all nine. Ended
    // once the module has seen a few probes (logged, understood or not).
    const std::string planned = GetParam() == Path::Udp ? "256" : "2304";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Lines(dir.Read("traffic.log")).size() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    scan.Interrupt();
    const CtlResult r = scan.Wait();
    EXPECT_EQ(r.ExitCode, 130) << r.Err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        r.Err, m, std::regex("scan interrupted after (\\d+) of " + planned + " probes \\(")))
        << r.Err;
    const int probes = std::stoi(m[1]);
    EXPECT_GE(probes, 1);
    EXPECT_LT(probes, std::stoi(planned));
    EXPECT_TRUE(Contains(r.Err, "0 modules found")) << r.Err;
    EXPECT_TRUE(Contains(r.Out, "\"probes\": " + m[1].str() + ", \"probes_planned\": " + planned))
        << r.Out;
    EXPECT_TRUE(Contains(r.Out, "\"complete\": false}")) << r.Out;
}

TEST_P(CtlTest, BackupSetDiffRestoreDiff) {
    StartModule();
    const std::string file = dir.File("module7.txt");
    const CtlResult backup = Ctl({"config", "backup", file});
    ASSERT_EQ(backup.ExitCode, 0) << backup.Err;
    const std::string saved = dir.Read("module7.txt");
    EXPECT_TRUE(Contains(saved, "# module:  RQ-270   v.1.03\n")) << saved;
    EXPECT_TRUE(
        std::regex_search(saved, std::regex("# read:    \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d")));
    EXPECT_TRUE(Contains(saved, "\naddress = 7\n"));
    EXPECT_TRUE(Contains(saved, "\nbaud = 19200\n"));
    EXPECT_TRUE(Contains(saved, "\nain.3.range = 10V\n"));
    EXPECT_TRUE(Contains(saved, "\ndin.negation = 0xFFFFFFFF\n"));

    EXPECT_EQ(Ctl({"config", "diff", file}).ExitCode, 0);
    const CtlResult set = Ctl({"config", "set", "ain.3.range=4-20mA", "cal.3.voltage=-11"});
    ASSERT_EQ(set.ExitCode, 0) << set.Err;
    const CtlResult diff = Ctl({"config", "diff", file});
    EXPECT_EQ(diff.ExitCode, 1);
    EXPECT_EQ(Lines(diff.Out), (std::vector<std::string>{"ain.3.range: module 4-20mA, file 10V",
                                                         "cal.3.voltage: module -11, file 0"}));
    const CtlResult restore = Ctl({"config", "restore", file});
    ASSERT_EQ(restore.ExitCode, 0) << restore.Err;
    const CtlResult after = Ctl({"config", "diff", file});
    EXPECT_EQ(after.ExitCode, 0) << after.Out << after.Err;
    EXPECT_TRUE(after.Out.empty()) << after.Out;
}

TEST_P(CtlTest, SetWritesEachByteAndReadsItBack) {
    StartModule();
    const CtlResult r =
        Ctl({"config", "set", "ain.2.unit=%", "dout.initial=0x80000001", "mem.45=9"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // Every byte to be written is read first (the log of writes gets the old values; the
    // unit shares its byte with the range, whose half is kept), then written and read back.
    const std::vector<std::string> expected = {
        "address=7 command=102 channel=0 b=00 02 02 00 00",
        "address=7 command=102 channel=0 b=00 20 20 00 00",
        "address=7 command=102 channel=0 b=00 23 23 00 00",
        "address=7 command=102 channel=0 b=00 26 26 00 00",
        "address=7 command=102 channel=0 b=00 29 29 00 00",
        "address=7 command=102 channel=0 b=00 2d 2d 00 00",
        "address=7 command=103 channel=0 b=00 02 02 10 10",
        "address=7 command=102 channel=0 b=00 02 02 00 00",
        "address=7 command=103 channel=0 b=00 20 20 01 01",
        "address=7 command=102 channel=0 b=00 20 20 00 00",
        "address=7 command=103 channel=0 b=00 23 23 00 00",
        "address=7 command=102 channel=0 b=00 23 23 00 00",
        "address=7 command=103 channel=0 b=00 26 26 00 00",
        "address=7 command=102 channel=0 b=00 26 26 00 00",
        "address=7 command=103 channel=0 b=00 29 29 80 80",
        "address=7 command=102 channel=0 b=00 29 29 00 00",
        "address=7 command=103 channel=0 b=00 2d 2d 09 09",
        "address=7 command=102 channel=0 b=00 2d 2d 00 00",
        // Once all are written, every byte is read again: the module still holds them.
        "address=7 command=102 channel=0 b=00 02 02 00 00",
        "address=7 command=102 channel=0 b=00 20 20 00 00",
        "address=7 command=102 channel=0 b=00 23 23 00 00",
        "address=7 command=102 channel=0 b=00 26 26 00 00",
        "address=7 command=102 channel=0 b=00 29 29 00 00",
        "address=7 command=102 channel=0 b=00 2d 2d 00 00",
    };
    EXPECT_EQ(Requests(), expected);
}

TEST_P(CtlTest, AHandEditedInvalidValueIsRefusedBeforeAnythingIsSent) {
    StartModule();
    const std::string file = dir.File("edited.txt");
    ASSERT_EQ(Ctl({"config", "backup", file}).ExitCode, 0);
    std::string text = dir.Read("edited.txt");
    const std::string good = "\nain.4.range = 10V\n";
    ASSERT_TRUE(Contains(text, good));
    text.replace(text.find(good), good.size(), "\nain.4.range = 12V\n");
    dir.Write("edited.txt", text);
    const std::size_t before = Requests().size();
    const CtlResult r = Ctl({"config", "restore", file});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_TRUE(Contains(r.Err, "ain.4.range = 12V: must be one of")) << r.Err;
    EXPECT_TRUE(std::regex_search(r.Err, std::regex("line \\d+: ain\\.4\\.range"))) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "nothing was sent")) << r.Err;
    EXPECT_EQ(Requests().size(), before) << "the module received nothing";
}

TEST_P(CtlTest, RestoreStopsAtTheItemThatFailsVerification) {
    // Configuration address 36 (DIN8-DIN15 of the input negation) always reads back 0x12.
    StartModule({"--stuck-config", "36=18"});
    const std::string file = dir.File("good.txt");
    ASSERT_EQ(Ctl({"config", "backup", file}).ExitCode, 0);
    std::string text = dir.Read("good.txt");
    const std::string stuck = "\ndin.negation = 0xFFFF12FF\n";
    ASSERT_TRUE(Contains(text, stuck)) << text;
    text.replace(text.find(stuck), stuck.size(), "\ndin.negation = 0xFFFFFFFF\n");
    dir.Write("good.txt", text);
    const std::size_t before = Requests().size();
    const CtlResult r = Ctl({"config", "restore", file});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(Contains(r.Err, "verification failed at din.negation (configuration address 36)"))
        << r.Err;
    EXPECT_TRUE(Contains(r.Err, "wrote 255, the module read back 18")) << r.Err;
    const std::vector<std::string> all = Requests();
    ASSERT_GE(all.size(), before);
    const std::vector<std::string> sent(all.begin() + static_cast<long>(before), all.end());
    ASSERT_FALSE(sent.empty());
    // The 33 bytes read first (the old values of the log of writes); then address, speed,
    // six inputs, their number, then DIN0-7: ten bytes verified, the eleventh written and read
    // back, nothing written after it; then the four bytes of the word it stopped inside are
    // read, to say what the module holds of it.
    EXPECT_EQ(sent.size(), 33u + 26u);
    for (std::size_t k = 0; k < 33; ++k) EXPECT_TRUE(Contains(sent[k], " command=102 ")) << sent[k];
    EXPECT_EQ(sent[33 + 20], "address=7 command=103 channel=0 b=00 24 24 ff ff");
    EXPECT_EQ(sent[33 + 21], "address=7 command=102 channel=0 b=00 24 24 00 00");
    EXPECT_EQ(std::vector<std::string>(sent.begin() + 33 + 22, sent.end()),
              (std::vector<std::string>{"address=7 command=102 channel=0 b=00 21 21 00 00",
                                        "address=7 command=102 channel=0 b=00 24 24 00 00",
                                        "address=7 command=102 channel=0 b=00 27 27 00 00",
                                        "address=7 command=102 channel=0 b=00 2a 2a 00 00"}));
    EXPECT_TRUE(Contains(r.Err,
                         "din.negation is half written: the module holds 0xFFFF12FF "
                         "instead of 0xFFFFFFFF"))
        << r.Err;
}

// The CSV file is the same in every locale: a point as the decimal separator, and DIN n in
// the column headed DIN n. The display follows the locale (which shows that it took effect).
TEST_P(CtlTest, ReadWritesACsvHeaderAndOneRowPerReadingInEveryLocale) {
    ASSERT_TRUE(NumericLocale(kCommaLocale).Ok()) << kCommaLocale << " is missing: scripts/setup";
    StartModule({"--ain", "0=4.5", "--ain", "1=-1.25", "--din", "0x00000003"});
    ASSERT_EQ(Ctl({"config", "set", "din.negation=0"}).ExitCode, 0);
    // The local time, then the seconds since the first reading to the last digit they hold.
    const std::string time = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d,(0|\d+\.\d+))";
    std::string dinHeader = "time,seconds,DIN word";
    std::string dinRow = time + ",0x00000003,1,1";
    for (int n = 0; n < 32; ++n) dinHeader += ",DIN" + std::to_string(n);
    for (int n = 2; n < 32; ++n) dinRow += ",0";
    const struct {
        std::string what, header, row;
        const char* shown[2];  // on the display in C and in the comma locale
    } cases[] = {
        {"ain",
         "time,seconds,AIN0 [V],AIN1 [V],AIN2 [V],AIN3 [V],AIN4 [V],AIN5 [V]",
         time + R"(,4\.50*,-1\.250*,0\.0*,0\.0*,0\.0*,0\.0*)",
         {"AIN0 4.50 V  AIN1 -1.25 V", "AIN0 4,50 V  AIN1 -1,25 V"}},
        {"din", dinHeader, dinRow, {"0x00000003", "0x00000003"}},
    };
    const char* const locales[] = {"C", kCommaLocale};
    for (const auto& c : cases) {
        for (int l = 0; l < 2; ++l) {
            SCOPED_TRACE(c.what + " in " + locales[l]);
            const std::string csv = dir.File(c.what + std::to_string(l) + ".csv");
            const CtlResult r = CtlProcess::Run(
                Args({"read", c.what, "--count", "3", "--csv", csv}),
                {"RQ270_PORT_MAP=" + dir.File("ports.map"), std::string("LC_ALL=") + locales[l]});
            ASSERT_EQ(r.ExitCode, 0) << r.Err;
            const std::vector<std::string> lines = Lines(ReadFileBytes(csv));
            ASSERT_EQ(lines.size(), 4u);
            EXPECT_EQ(lines[0], c.header);
            double seconds = -1;
            for (std::size_t i = 1; i < lines.size(); ++i) {
                EXPECT_TRUE(std::regex_match(lines[i], std::regex(c.row))) << lines[i];
                // From 0 at the first reading on, never back.
                const std::size_t from = lines[i].find(',') + 1;
                const double now =
                    std::stod(lines[i].substr(from, lines[i].find(',', from) - from));
                EXPECT_TRUE(i == 1 ? now == 0 : now > seconds) << lines[i];
                seconds = now;
            }
            EXPECT_EQ(Lines(r.Out).size(), 3u) << r.Out;
            EXPECT_TRUE(Contains(r.Out, c.shown[l])) << r.Out;
        }
    }
}

TEST_P(CtlTest, ReadShowsValuesWithTheirUnitsAsTheWindows) {
    StartModule({"--ain", "5=0.0184", "--din", "0x0000FF01", "--status", "0x72"});
    ASSERT_EQ(Ctl({"config", "set", "ain.5.range=4-20mA", "din.negation=0"}).ExitCode, 0);
    const CtlResult ain = Ctl({"read", "ain"});
    ASSERT_EQ(ain.ExitCode, 0) << ain.Err;
    EXPECT_TRUE(Contains(ain.Out, "AIN5  18.400 mA\n")) << ain.Out;
    const CtlResult din = Ctl({"read", "din"});
    EXPECT_EQ(din.Out, "DIN  0x0000FF01  bits 31..0: 00000000 00000000 11111111 00000001\n");
    const CtlResult status = Ctl({"--json", "read", "status"});
    EXPECT_TRUE(Contains(status.Out, "\"status\": 114, \"bits\": [0, 1, 0, 0, 1, 1, 1, 0, 0"))
        << status.Out;
    ASSERT_EQ(Ctl({"clear-status"}).ExitCode, 0);
    EXPECT_TRUE(Contains(Ctl({"read", "status"}).Out, "status  0x00000000"));
    ASSERT_EQ(Ctl({"write", "dout", "0x00000105"}).ExitCode, 0);
    EXPECT_EQ(Requests().back(), "address=7 command=1 channel=64 b=00 05 01 00 00");
}

// Ctrl+C ends a watch after its last whole row: the normal end of one without a count, an
// early end (said, exit code 130) of one with a count.
TEST_P(CtlTest, CtrlCEndsAWatchAfterItsLastWholeRow) {
    StartModule();
    const struct {
        std::vector<std::string> count;
        int exit;
    } cases[] = {{{}, 0}, {{"--count", "100000"}, 130}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exit);
        const std::string csv = dir.File("watch" + std::to_string(c.exit) + ".csv");
        std::vector<std::string> command = {"read", "din", "--interval", "0.05", "--csv", csv};
        command.insert(command.end(), c.count.begin(), c.count.end());
        CtlProcess watch;
        ASSERT_TRUE(watch.Start(Args(command), Environment()));
        // Wait for the rows to appear, not for a fixed time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Lines(ReadFileBytes(csv)).size() < 3 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        watch.Interrupt();
        const CtlResult r = watch.Wait();
        EXPECT_EQ(r.ExitCode, c.exit) << r.Err;
        const std::string text = ReadFileBytes(csv);
        const std::vector<std::string> lines = Lines(text);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_TRUE(Contains(lines[0], "time,seconds,DIN word,DIN0,DIN1"));
        for (std::size_t i = 1; i < lines.size(); ++i)
            EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), ','), 34) << lines[i];
        EXPECT_EQ(text.back(), '\n') << "the last row is whole";
        if (c.exit == 0) {
            EXPECT_TRUE(r.Err.empty()) << r.Err;
        } else {
            EXPECT_EQ(r.Err, "rq270ctl: interrupted after " + std::to_string(lines.size() - 1) +
                                 " of 100000 readings\n");
        }
    }
}

TEST_P(CtlTest, CalibrateStoresTheConstantOfTheWindowsArithmetic) {
    StartModule({"--ain", "2=9.4"});
    const CtlResult r = Ctl({"calibrate", "2", "voltage", "9.5"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(Contains(r.Out, "cal.2.voltage = 11 (configuration address 22)")) << r.Out;
    // The range and the constant are read first, to be put back should it not finish.
    const std::vector<std::string> expected = {
        "address=7 command=102 channel=0 b=00 02 02 00 00",
        "address=7 command=102 channel=0 b=00 16 16 00 00",
        "address=7 command=103 channel=0 b=00 02 02 00 00",
        "address=7 command=102 channel=0 b=00 02 02 00 00",
        "address=7 command=103 channel=0 b=00 16 16 00 00",
        "address=7 command=102 channel=0 b=00 16 16 00 00",
        "address=7 command=0 channel=2 b=00 00 00 00 00",
        "address=7 command=103 channel=0 b=00 16 16 0b 0b",
        "address=7 command=102 channel=0 b=00 16 16 00 00",
    };
    EXPECT_EQ(Requests(), expected);
    const CtlResult far = Ctl({"calibrate", "2", "voltage", "7"});
    EXPECT_EQ(far.ExitCode, 1);
    EXPECT_TRUE(Contains(far.Err, "more than 12 % apart")) << far.Err;
}

TEST_P(CtlTest, UsageErrorsExitTwoNameTheFaultAndSendNothing) {
    StartModule();
    const struct {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{}, "no command given"},
        {{"bogus"}, "unknown command \"bogus\""},
        {{"config"}, "config needs show"},
        {{"info", "extra"}, "unexpected \"extra\""},
        {{"scan", "--addresses", "9-5"}, "--addresses"},
        {{"scan", "--bauds", "1234"}, "--bauds must be one of"},
        // A margin for the network only through a converter, and only when no option fixes
        // the wait (over UDP the test's links give --udp-timeout).
        {{"scan", "--net-margin", "10"},
         GetParam() == Path::Udp ? "--udp-timeout set the whole wait instead"
                                 : "--net-margin is for a LAN converter"},
        {{"config", "set", "ain.9.range=10V"}, "unknown key \"ain.9.range\""},
        {{"config", "set", "address=7", "ain.count=7"}, "ain.count=7: must be a number 1-6"},
        {{"config", "set", "mem.64=1"}, "the address of mem.64"},
        {{"config", "restore"}, "missing the FILE"},
        {{"config", "diff", "/nonexistent/file"}, "cannot read /nonexistent/file"},
        {{"read", "ain", "--count", "0"}, "--count must be a number"},
        {{"read", "aout"}, "\"aout\" is not ain, din or status"},
        {{"read", "ain", "--speed", "1"}, "read: unknown option \"--speed\"\n"},
        {{"read", "ain", "--csv", dir.File("exists.csv")}, "exists; give --force to overwrite it"},
        {{"--adress", "7", "info"}, "unknown option \"--adress\", did you mean \"--address\"?"},
        {{"info", "--jsno"}, "info: unknown option \"--jsno\", did you mean \"--json\"?"},
        {{"read", "ain", "--cuont", "3"}, "unknown option \"--cuont\", did you mean \"--count\"?"},
        {{"calibrat"}, "unknown command \"calibrat\", did you mean \"calibrate\"?"},
        {{"config", "shwo"}, "unknown command \"config shwo\", did you mean \"config show\"?"},
        {{"info\x01"}, "unknown command \"info\\x01\""},
        {{"config", "set", "mem.45=300"}, "mem.45=300: must be a byte 0-255"},
        {{"write", "dout", "0x1FFFFFFFF"}, "is not a 32-bit word"},
        {{"calibrate", "6", "voltage", "9.5"}, "N (the input) must be a number 0-5"},
        {{"calibrate", "0", "current", "26"}, "VALUE must be 1-25 mA"},
        {{"--baud", "1234", "info"}, "--baud must be one of"},
        {{"info", "--address"}, "option --address needs a value"},
    };
    dir.Write("exists.csv", "kept\n");
    for (const auto& c : cases) {
        const CtlResult r = Ctl(c.args);
        EXPECT_EQ(r.ExitCode, 2) << c.named;
        EXPECT_TRUE(Contains(r.Err, c.named)) << r.Err;
        // Under --json the same error is one JSON object on standard error, nothing else.
        std::vector<std::string> json = {"--json"};
        json.insert(json.end(), c.args.begin(), c.args.end());
        const CtlResult j = Ctl(json);
        EXPECT_EQ(j.ExitCode, 2) << c.named;
        EXPECT_TRUE(std::regex_match(j.Err, std::regex(R"(\{"error": "[^\n]*", "exit": 2\}\n)")))
            << j.Err;
    }
    EXPECT_EQ(dir.Read("exists.csv"), "kept\n");
    EXPECT_TRUE(Requests().empty());
}

TEST_P(CtlTest, EveryCommandHasItsHelp) {
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{},
                                               {"info"},
                                               {"scan"},
                                               {"config", "show"},
                                               {"config", "backup"},
                                               {"config", "restore"},
                                               {"config", "diff"},
                                               {"config", "set"},
                                               {"read"},
                                               {"write"},
                                               {"clear-status"},
                                               {"calibrate"}}) {
        std::vector<std::string> args = command;
        args.push_back("--help");
        const CtlResult r = CtlProcess::Run(args);
        EXPECT_EQ(r.ExitCode, 0);
        const std::string usage =
            "Usage: rq270ctl [link options]" +
            (command.empty() ? std::string(" COMMAND")
                             : " " + command[0] + (command.size() > 1 ? " " + command[1] : ""));
        EXPECT_EQ(r.Out.rfind(usage, 0), 0u) << r.Out;
        EXPECT_TRUE(Contains(r.Out, "Exit codes: 0 success"));
    }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, CtlTest, ::testing::Values(Path::Udp, Path::Pty), PathName);

// Through the LAN converter, whose bus keeps its line time (the virtual module with wire time
// over UDP): each probe waits what a reply at the link's speed needs and the network's margin,
// not the UDP timeout of the settings (2000 ms by default), and the module is found.
class CtlLanScan : public CtlTest {};

TEST_P(CtlLanScan, ProbesWaitTheLineTimeAndFindTheModule) {
    StartModule({"--wire-time"});
    const auto scan = [&](std::vector<std::string> options) {
        std::vector<std::string> args = LinkArgs(19200, false);
        args.insert(args.end(), {"--json", "scan"});
        args.insert(args.end(), options.begin(), options.end());
        return CtlProcess::Run(args, Environment());
    };
    const CtlResult r = scan({"--addresses", "5-8"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(Contains(r.Out,
                         "{\"modules\": [{\"address\": 7, \"baud\": 19200, \"identity\": "
                         "\"RQ-270   v.1.03\", \"name\": \"RQ-270\", \"version\": \"1.03\"}], "
                         "\"probes\": 4, \"probes_planned\": 4, "
                         "\"probe_waits\": [{\"baud\": 19200, \"ms\": 24, \"probes\": 3}, "))
        << r.Out;
    // Once the module at 7 has answered, its round trips give the network's margin: the probe
    // of 8 waits the line time with its 5 %, the turnaround and that margin (at least 1 ms), to
    // the tenth of a millisecond: 16.1 ms at 19200 Bd on loopback, more on a loaded machine.
    std::smatch measured;
    ASSERT_TRUE(
        std::regex_search(r.Out, measured,
                          std::regex("\\{\"baud\": 19200, \"ms\": ([0-9.]+), \"probes\": 1\\}\\], "
                                     "\"net_margin_ms\": ([0-9.]+), \"round_trips\": 3,")))
        << r.Out;
    EXPECT_GE(std::stod(measured[1]), 16.1);
    EXPECT_LT(std::stod(measured[1]), 24.0);
    EXPECT_GE(std::stod(measured[2]), 1.0);
    EXPECT_TRUE(Contains(r.Err, "each waiting up to " + measured[1].str() +
                                    "-24 ms, the network's "
                                    "margin "))
        << r.Err;
    const std::vector<std::string> probes = {
        "address=5 command=200 channel=0 b=00 00 00 00 00",
        "address=6 command=200 channel=0 b=00 00 00 00 00",
        "address=7 command=200 channel=0 b=00 00 00 00 00",
        "address=7 command=200 channel=1 b=01 00 00 00 00",
        "address=7 command=200 channel=2 b=02 00 00 00 00",
        "address=8 command=200 channel=0 b=00 00 00 00 00",
    };
    EXPECT_EQ(Requests(), probes);

    // A range of one address, and a wider margin for a slower network.
    const CtlResult one = scan({"--addresses", "7-7", "--net-margin", "40"});
    ASSERT_EQ(one.ExitCode, 0) << one.Err;
    EXPECT_TRUE(Contains(one.Out,
                         "\"probes\": 1, \"probes_planned\": 1, "
                         "\"probe_waits\": [{\"baud\": 19200, \"ms\": 59, \"probes\": 1}]"))
        << one.Out;
    EXPECT_EQ(Requests().size(), probes.size() + 3);

    // Each speed its own wait, set with the speed.
    const CtlResult two = scan({"--addresses", "6", "--bauds", "9600,19200"});
    EXPECT_EQ(two.ExitCode, 1) << two.Err;
    EXPECT_TRUE(Contains(two.Out,
                         "\"probes\": 2, \"probes_planned\": 2, \"probe_waits\": [{\"baud\": "
                         "9600, \"ms\": 37, \"probes\": 1}, {\"baud\": 19200, \"ms\": 24, "
                         "\"probes\": 1}]"))
        << two.Out;
    EXPECT_TRUE(Contains(two.Err, "each waiting up to 24-37 ms")) << two.Err;
    EXPECT_EQ(Requests().size(), probes.size() + 3 + 2);
}

INSTANTIATE_TEST_SUITE_P(Udp, CtlLanScan, ::testing::Values(Path::Udp), PathName);

// Without link options rq270ctl takes the link from the program's settings file beside it;
// options override single values. A copy of the program and the LAN library in a directory
// of their own, with a settings file there.
TEST(CtlSettings, TheLinkComesFromTheProgramsSettingsFileAndOptionsOverrideIt) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--address", "7"})) << sim.Error();
    namespace fs = std::filesystem;
    const fs::path from = fs::path(CtlProcess::ProgramPath()).parent_path();
    for (const char* file : {"rq270ctl", "TRQ1417.DLL"})
        fs::copy_file(from / file, fs::path(dir.Path()) / file);
    // Windows-1250: "Připojení", "Rozhraní".
    dir.Write("W_rq270.ini",
              "[P\xF8ipojen\xED]\r\nRozhran\xED=RQ-1417\r\nAdresa=7\r\n"
              "Rychlost=19200\r\n[RQ-1417]\r\nIP adresa=127.0.0.1\r\nUDP port=" +
                  std::to_string(sim.Port()) + "\r\nUDP timeout=300\r\n");
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), dir.File("rq270ctl"));
        return CtlProcess::RunProgram(args);
    };
    const CtlResult info = run({"info"});
    ASSERT_EQ(info.ExitCode, 0) << info.Err;
    EXPECT_TRUE(Contains(info.Out, "address  7\nspeed    19200 Bd\nlink     RQ-1417 127.0.0.1:"))
        << info.Out;
    const CtlResult other = run({"--address", "8", "--udp-timeout", "100", "info"});
    EXPECT_EQ(other.ExitCode, 1);
    EXPECT_TRUE(Contains(other.Err, "address 8")) << other.Err;
}

}  // namespace
