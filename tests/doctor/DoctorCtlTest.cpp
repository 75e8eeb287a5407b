// rq270ctl doctor on the real system against rq270-sim: a good link on both paths, a module
// at another address or speed found by the short scan, a silent UDP port, and the bundle with
// its files and without the key planted in the home folder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "doctor/TarGz.h"
#include "link/ConfigMemory.h"
#include "platform/Cp1250.h"
#include "platform/ProgramDirectory.h"
#include "service/BackupFile.h"
#include "tests/cli/CtlFixture.h"
#include "tests/support/FileBytes.h"

namespace {

using ctl_test::Contains;
using ctl_test::CtlTest;
using test_support::Path;

const char* const kKey =
    "-----BEGIN OPENSSH PRIVATE KEY-----\n"
    "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW\n"
    "-----END OPENSSH PRIVATE KEY-----\n";
const char* const kKeyBody = "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQ";

class Doctor : public CtlTest {
  protected:
    // The test's own home folder, with a key in it that must never leave it.
    std::vector<std::string> Env() const {
        std::vector<std::string> env = Environment();
        env.push_back("HOME=" + dir.File("home"));
        env.push_back("XDG_CONFIG_HOME=" + dir.File("home/.config"));
        return env;
    }
    void PlantKey() {
        std::filesystem::create_directories(dir.File("home/.ssh"));
        dir.Write("home/.ssh/id_ed25519", kKey);
    }
    CtlResult Doc(std::vector<std::string> args) const {
        return CtlProcess::Run(args, Env(), 120000);
    }
    // The requests to the module at 7: an identity request without its bytes ("address=7
    // command=200 channel=0", the extra byte of the reply before goes out in them), any other
    // whole.
    std::vector<std::string> Asked() const {
        std::vector<std::string> asked;
        for (const std::string& r : RequestsTo(7))
            asked.push_back(Contains(r, "command=200 ") ? r.substr(0, r.find(" b=")) : r);
        return asked;
    }
    // The identity's three requests, then the round trip's twenty.
    static std::vector<std::string> IdentityAndRoundTrip() {
        std::vector<std::string> asked;
        for (int ch = 0; ch < 3; ++ch)
            asked.push_back("address=7 command=200 channel=" + std::to_string(ch));
        for (int k = 0; k < 20; ++k) asked.push_back("address=7 command=200 channel=0");
        return asked;
    }
};

std::vector<std::string> OutLines(const std::string& out) {
    return test_support::Lines(out);
}

// The real system: the pseudo-terminal's own checks, or the LAN's, all good, then the module.
TEST_P(Doctor, AGoodLinkIsAllWell) {
    StartModule();
    const CtlResult r = Doc(Args({"doctor"}));
    ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    for (const std::string& line : OutLines(r.Out)) EXPECT_EQ(line.rfind("✓ ", 0), 0u) << line;
    EXPECT_TRUE(Contains(r.Out, "answers at address 7, 19200 Bd")) << r.Out;
    EXPECT_TRUE(Contains(r.Out, "✓ round trip: 20 of 20 identity requests answered")) << r.Out;
    if (GetParam() == Path::Pty) {
        EXPECT_TRUE(Contains(r.Out, "✓ device: " + sim.PtyPath() + " exists")) << r.Out;
        EXPECT_TRUE(Contains(r.Out, "named by RQ270_PORT_MAP; COM1 is " + sim.PtyPath())) << r.Out;
        EXPECT_TRUE(Contains(r.Out, "the other end of the pseudo-terminal is rq270-sim (" +
                                        std::to_string(sim.Pid()) + ")"))
            << r.Out;
    } else {
        EXPECT_TRUE(Contains(r.Out, "✓ route: to 127.0.0.1 from 127.0.0.1")) << r.Out;
    }
    EXPECT_EQ(Asked(), IdentityAndRoundTrip());
}

TEST_P(Doctor, JsonForTools) {
    StartModule();
    const CtlResult r = Doc(Args({"--json", "doctor"}));
    ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    EXPECT_EQ(r.Out.rfind("{\"checks\": [{\"check\": \"settings\", \"mark\": \"good\"", 0), 0u)
        << r.Out;
    EXPECT_TRUE(Contains(r.Out, "{\"check\": \"module\", \"mark\": \"good\"")) << r.Out;
    EXPECT_TRUE(Contains(r.Out, "\"problems\": 0, \"exit\": 0}\n")) << r.Out;
    EXPECT_FALSE(Contains(r.Out, "✓")) << r.Out;
}

// Settings for address 3: silent there; the scan asks the other speeds at 3, then the
// addresses at 19200 Bd from 0, and stops at the module at 7.
TEST_P(Doctor, AModuleAtAnotherAddressIsFoundByTheShortScan) {
    StartModule();
    const CtlResult r = CtlProcess::Run(
        [&] {
            std::vector<std::string> args = Args({"doctor"});
            *(std::find(args.begin(), args.end(), "--address") + 1) = "3";
            return args;
        }(),
        Env(), 120000);
    EXPECT_EQ(r.ExitCode, 1) << r.Out << r.Err;
    EXPECT_TRUE(Contains(r.Out, "✗ module: no identity at address 3, 19200 Bd")) << r.Out;
    EXPECT_TRUE(Contains(r.Out, "answers at address 7, the settings say 3 → rq270ctl --address 7"))
        << r.Out;
    // The module was asked only by the probe that found it.
    EXPECT_EQ(Asked(), (std::vector<std::string>{"address=7 command=200 channel=0",
                                                 "address=7 command=200 channel=1",
                                                 "address=7 command=200 channel=2"}));
}

TEST_P(Doctor, QuickLeavesTheScanOut) {
    StartModule();
    std::vector<std::string> args = Args({"doctor", "--quick"});
    *(std::find(args.begin(), args.end(), "--address") + 1) = "3";
    const CtlResult r = Doc(args);
    EXPECT_EQ(r.ExitCode, 1) << r.Out << r.Err;
    EXPECT_TRUE(Contains(r.Out, "! scan: not made (--quick)")) << r.Out;
    EXPECT_TRUE(RequestsTo(7).empty());
}

// The bundle: its list of files, what each holds, and nothing of the key in the home folder.
TEST_P(Doctor, TheBundleHoldsWhatSupportNeedsAndNoKey) {
    PlantKey();
    std::filesystem::create_directories(dir.File("state/rq270"));
    dir.Write("state/rq270/writes.log", "{\"record\": 1}\n{\"record\": 2}\n");
    StartModule();
    const std::string file = dir.File("support.tar.gz");
    const CtlResult r = Doc(Args({"doctor", "--bundle", file}));
    ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    std::string tar;
    ASSERT_TRUE(doctor::Gunzip(ReadFileBytes(file), tar));
    std::vector<std::string> names;
    std::vector<std::string> contents;
    ASSERT_TRUE(doctor::TarNames(tar, names, &contents));
    std::vector<std::string> files;
    for (const std::string& name : names) {
        ASSERT_EQ(name.rfind("rq270-doctor-", 0), 0u) << name;
        files.push_back(name.substr(name.find('/') + 1));
    }
    std::vector<std::string> expected = {"report.txt", "report.json", "versions.txt"};
    if (std::filesystem::exists(platform::ProgramDirectory() + "W_rq270.ini"))
        expected.push_back("W_rq270.ini");
    if (GetParam() == Path::Pty) expected.push_back("ports.map");
    expected.insert(expected.end(),
                    {"link-stats.txt", "trace.pcapng", "config-backup.txt", "writes-log.txt"});
    EXPECT_EQ(files, expected);
    for (std::size_t k = 0; k < contents.size(); ++k) {
        EXPECT_FALSE(Contains(contents[k], kKeyBody)) << files[k];
        EXPECT_FALSE(Contains(contents[k], "PRIVATE KEY")) << files[k];
    }
    const auto content = [&](const std::string& name) {
        const auto at = std::find(files.begin(), files.end(), name);
        return at == files.end() ? std::string() : contents[at - files.begin()];
    };
    // The report as printed, the capture of the doctor's own frames, a backup that reads back.
    EXPECT_EQ(
        content("report.txt") + "bundle " + file + ": " +
            [&] {
                std::string list;
                for (const std::string& f : files) list += (list.empty() ? "" : ", ") + f;
                return list;
            }() +
            "\n",
        r.Out);
    EXPECT_EQ(content("trace.pcapng").substr(0, 4), std::string("\x0a\x0d\x0d\x0a", 4));
    rqlink::ConfigImage image{};
    std::string error;
    EXPECT_TRUE(ctl::ParseBackup(content("config-backup.txt"), image, error)) << error;
    EXPECT_EQ(content("versions.txt").rfind(std::string("rq270ctl ") + RQ_TEST_VERSION + "\n", 0),
              0u)
        << content("versions.txt");
    EXPECT_TRUE(Contains(content("versions.txt"), "TRQ1417.DLL 1.")) << content("versions.txt");
    // rq270ctl has no Qt of its own: it names the system's, which the studio uses.
    EXPECT_TRUE(std::regex_search(
        content("versions.txt"),
        std::regex("\nQt 6\\.[0-9]+\\.[0-9]+ \\(installed, not used by this program\\)\n")))
        << content("versions.txt");
    EXPECT_EQ(content("writes-log.txt"), "{\"record\": 1}\n{\"record\": 2}\n");
    EXPECT_TRUE(Contains(content("link-stats.txt"), "TRQ1417.DLL") ||
                Contains(content("link-stats.txt"), "TCOM417.DLL"))
        << content("link-stats.txt");
    if (GetParam() == Path::Pty) {
        EXPECT_EQ(content("ports.map"), dir.Read("ports.map"));
    }
    // The identity, the round trip, then every configuration byte of a backup once.
    std::vector<std::string> asked = IdentityAndRoundTrip();
    for (const uint8_t a : rqlink::AllSettingAddresses()) {
        char bytes[32];
        std::snprintf(bytes, sizeof bytes, "b=00 %02x %02x 00 00", a, a);
        asked.push_back(std::string("address=7 command=102 channel=0 ") + bytes);
    }
    EXPECT_EQ(Asked(), asked);
}

// A module that answers late, or with every fourth reply spoilt: it answers, but the round
// trip is a warning that says which.
TEST_P(Doctor, ASlowOrSpoiltLinkIsAWarning) {
    const struct {
        std::vector<std::string> fault;
        std::vector<std::string> line;
    } cases[] = {
        {{"--delay-ms", "40"},
         {"! round trip: 20 of 20 identity requests answered",
          "→ each exchange takes far longer than the line needs"}},
        // A lost reply is asked once more: every request answers, but not at once.
        {{"--drop-reply", "6"},
         {"! round trip: 20 of 20 identity requests answered", "dropped or repaired: 1 timed out",
          "→ replies lost or spoilt on the way"}},
        {{"--corrupt", "4"},
         {"! round trip: 15 of 20 identity requests answered",
          "dropped or repaired: 5 with a bad CRC", "→ replies lost or spoilt on the way"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault.front());
        sim.Stop();
        StartModule(c.fault);
        const CtlResult r = Doc(Args({"doctor"}));
        EXPECT_EQ(r.ExitCode, 1) << r.Out << r.Err;
        EXPECT_TRUE(Contains(r.Out, "✓ module: ")) << r.Out;
        std::size_t at = 0;
        for (const std::string& part : c.line) {
            at = r.Out.find(part, at);
            EXPECT_NE(at, std::string::npos) << part << "\n" << r.Out;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, Doctor, ::testing::Values(Path::Udp, Path::Pty),
                         test_support::PathName);

// The settings file says 9600 Bd, the module on its pseudo-terminal is at 38400: silent where
// the settings say, found by the scan of the other speeds at its address. rq270ctl runs from a
// folder of the test's, with its libraries and its own settings file beside it.
class DoctorSpeed : public Doctor {
  protected:
    // rq270ctl and the interface libraries copied into `folder`.
    std::string CopyProgram(const std::string& folder) const {
        std::filesystem::create_directories(folder);
        for (const char* file : {"rq270ctl", "TCOM417.DLL", "TPCI417.DLL", "TPCI1417.DLL",
                                 "TUSB1417.DLL", "TRQ1417.DLL"}) {
            std::filesystem::copy_file(
                std::filesystem::canonical(platform::ProgramDirectory() + file),
                folder + "/" + file);
        }
        return folder + "/rq270ctl";
    }
};

TEST_P(DoctorSpeed, AModuleAtAnotherSpeedThanTheSettingsFilesIsFoundByTheShortScan) {
    speed = 38400;
    StartModule();
    const std::string program = CopyProgram(dir.File("program"));
    dir.Write("program/W_rq270.ini",
              platform::Utf8ToCp1250("[Připojení]\r\nRozhraní=COMx\r\nAdresa=7\r\n"
                                     "Rychlost=9600\r\n[COMx]\r\nČíslo portu=1\r\n"));
    const CtlResult r = CtlProcess::RunProgram({program, "doctor"}, Env(), 120000);
    EXPECT_EQ(r.ExitCode, 1) << r.Out << r.Err;
    const std::vector<std::string> lines = OutLines(r.Out);
    ASSERT_GE(lines.size(), 2u) << r.Out;
    EXPECT_EQ(lines[0], "✓ settings file: " + dir.File("program/W_rq270.ini") +
                            " (beside the program, whose folder is writable)");
    EXPECT_EQ(lines[1], "✓ link: COM1, address 7, 9600 Bd (from the settings file)");
    EXPECT_TRUE(Contains(r.Out, "✗ module: no identity at address 7, 9600 Bd")) << r.Out;
    EXPECT_TRUE(Contains(r.Out,
                         "answers at 38400 Bd, the settings say 9600 → rq270ctl --baud "
                         "38400"))
        << r.Out;
    // At 38400 Bd only the probe's three identity requests were understood.
    EXPECT_EQ(Asked(), (std::vector<std::string>{"address=7 command=200 channel=0",
                                                 "address=7 command=200 channel=1",
                                                 "address=7 command=200 channel=2"}));
}

INSTANTIATE_TEST_SUITE_P(Pty, DoctorSpeed, ::testing::Values(Path::Pty), test_support::PathName);

// A UDP port that takes the datagrams and never answers (a converter that is off behind a
// firewall that drops, or a wrong port on a host that swallows them), and one where nothing
// listens, which the network reports at once.
TEST(DoctorLan, ASilentPortAndAnUnreachableOne) {
    const int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    socklen_t size = sizeof at;
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&at), &size), 0);
    const std::string silentPort = std::to_string(ntohs(at.sin_port));
    // A port just freed: nothing receives there.
    const int closed = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in gone = at;
    gone.sin_port = 0;
    ASSERT_EQ(::bind(closed, reinterpret_cast<sockaddr*>(&gone), sizeof gone), 0);
    size = sizeof gone;
    ASSERT_EQ(::getsockname(closed, reinterpret_cast<sockaddr*>(&gone), &size), 0);
    const std::string closedPort = std::to_string(ntohs(gone.sin_port));
    ::close(closed);

    TempDir dir;
    const struct {
        std::string port;
        std::vector<std::string> lines;
    } cases[] = {
        {silentPort,
         {"✓ route: to 127.0.0.1 from 127.0.0.1",
          "✗ module: no identity at address 1, 9600 Bd: the module did not answer",
          "a firewall drops UDP port " + silentPort, "! scan: not made (--quick)"}},
        {closedPort,
         {"✗ module: the network answered at once that nothing takes the datagrams (ICMP "
          "unreachable)"}},
    };
    for (const auto& c : cases) {
        const CtlResult r =
            CtlProcess::Run({"--lan", "127.0.0.1:" + c.port, "--udp-timeout", "100", "--address",
                             "1", "--baud", "9600", "doctor", "--quick"},
                            {"HOME=" + dir.Path(), "XDG_CONFIG_HOME=" + dir.File(".config")});
        EXPECT_EQ(r.ExitCode, 1) << r.Out << r.Err;
        for (const std::string& line : c.lines)
            EXPECT_TRUE(Contains(r.Out, line)) << line << "\n" << r.Out;
    }
    // The silent port got the identity request and its one retry, nothing more.
    char buffer[64];
    int datagrams = 0;
    while (::recv(silent, buffer, sizeof buffer, MSG_DONTWAIT) > 0) ++datagrams;
    EXPECT_EQ(datagrams, 2);
    ::close(silent);
}

// A key named as the port map: the doctor reads it as a map, but the bundle keeps it out and
// says so.
TEST(DoctorBundle, AKeyNamedAsThePortMapStaysOut) {
    TempDir dir;
    std::filesystem::create_directories(dir.File("home/.ssh"));
    dir.Write("home/.ssh/id_rsa", kKey);
    const std::string file = dir.File("b.tar.gz");
    const CtlResult r = CtlProcess::Run(
        {"--com", "1", "--timeout", "50", "doctor", "--quick", "--bundle", file},
        {"HOME=" + dir.File("home"), "XDG_CONFIG_HOME=" + dir.File("home/.config"),
         "RQ270_PORT_MAP=" + dir.File("home/.ssh/id_rsa"), "XDG_STATE_HOME=" + dir.File("state")});
    EXPECT_EQ(r.ExitCode, 1) << r.Out << r.Err;
    EXPECT_TRUE(
        Contains(r.Out, "kept out of the bundle: ports.map: " + dir.File("home/.ssh/id_rsa")))
        << r.Out;
    std::string tar;
    ASSERT_TRUE(doctor::Gunzip(ReadFileBytes(file), tar));
    std::vector<std::string> names;
    std::vector<std::string> contents;
    ASSERT_TRUE(doctor::TarNames(tar, names, &contents));
    for (std::size_t k = 0; k < names.size(); ++k) {
        EXPECT_FALSE(Contains(names[k], "ports.map")) << names[k];
        EXPECT_FALSE(Contains(contents[k], kKeyBody)) << names[k];
    }
    EXPECT_TRUE(Contains(names.back(), "/left-out.txt")) << names.back();
}

// Ctrl+C during the short scan: the checks so far stand, no bundle is written and nothing is
// left in the temporary folder.
TEST(DoctorBundle, AnInterruptedScanWritesNoBundle) {
    const int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    socklen_t size = sizeof at;
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&at), &size), 0);
    TempDir dir;
    std::filesystem::create_directories(dir.File("tmp"));
    CtlProcess doctor;
    ASSERT_TRUE(doctor.Start(
        {"--lan", "127.0.0.1:" + std::to_string(ntohs(at.sin_port)), "--udp-timeout", "100",
         "--address", "1", "--baud", "600", "doctor", "--bundle", dir.File("b.tar.gz")},
        {"HOME=" + dir.Path(), "TMPDIR=" + dir.File("tmp")}));
    // The identity's two requests, then the scan's probes.
    char buffer[64];
    int datagrams = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (datagrams < 4 && std::chrono::steady_clock::now() < until)
        if (::recv(silent, buffer, sizeof buffer, MSG_DONTWAIT) > 0)
            ++datagrams;
        else
            ::usleep(1000);
    doctor.Interrupt();
    const CtlResult r = doctor.Wait();
    ::close(silent);
    EXPECT_EQ(r.ExitCode, 130) << r.Out << r.Err;
    EXPECT_TRUE(Contains(r.Out, "✗ module: no identity at address 1, 600 Bd")) << r.Out;
    EXPECT_TRUE(Contains(r.Out, "! scan: interrupted after ")) << r.Out;
    EXPECT_TRUE(Contains(r.Err, "interrupted; no bundle was written")) << r.Err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("b.tar.gz")));
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("tmp")));
}

// The bundle's trace is the doctor's own: a --trace beside it is a mistake of the line, said
// before anything is asked or written.
TEST(DoctorBundle, TakesNoTraceOfTheLine) {
    TempDir dir;
    const CtlResult r = CtlProcess::Run(
        {"--com", "1", "--trace", dir.File("t.txt"), "doctor", "--bundle", dir.File("b.tar.gz")},
        {"HOME=" + dir.Path()});
    EXPECT_EQ(r.ExitCode, 2) << r.Out << r.Err;
    EXPECT_TRUE(Contains(r.Err, "--bundle keeps its own trace; leave --trace out")) << r.Err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("b.tar.gz")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("t.txt")));
    EXPECT_EQ(r.Out, "");
}

}  // namespace
