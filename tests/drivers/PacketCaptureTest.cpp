// One packet capture shared by links of two processes, as Debian's tshark and capinfos read it:
// one section, an interface for each link of each process, every frame on its own link's
// interface, replies paired with requests of their own link only.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "drivers/Frame.h"
#include "drivers/LinkMonitor.h"
#include "protocol/ModuleCommands.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempDir.h"

using namespace drivers;

namespace {

// What a command prints on standard output, and whether it ran to exit status 0.
bool RunCommand(const std::string& command, std::string& output) {
    return test_support::RunCommand(command, output) == 0;
}

bool HaveTools() {
    return std::system(
               "command -v tshark > /dev/null 2>&1 && command -v capinfos > /dev/null "
               "2>&1") == 0;
}

std::string Tshark(const TempDir& directory, const std::string& path, const std::string& fields) {
    return "tshark -X lua_script:" + std::string(RQ_SOURCE_DIR) +
           "/packaging/wireshark/rq270.lua -r " + path + " -2 -R rq270 -T fields -E separator=/t " +
           fields + " 2>" + directory.File("errors.txt");
}

// The lines of a text, or the tab-separated fields of a line (empty ones too).
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == '\t') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

double Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec / 1000) * 1e-6;
}

// Two processes taking turns: each waits for its turn on one pipe and hands the turn over on
// the other, so their appends to the file come in a known order.
class Turns {
  public:
    Turns() {
        if (pipe(toChild_) != 0 || pipe(toParent_) != 0) std::abort();
    }
    ~Turns() {
        for (int fd : {toChild_[0], toChild_[1], toParent_[0], toParent_[1]}) close(fd);
    }
    Turns(const Turns&) = delete;
    Turns& operator=(const Turns&) = delete;
    void GiveToChild() { Give(toChild_[1]); }
    void GiveToParent() { Give(toParent_[1]); }
    bool WaitInChild() { return Wait(toChild_[0]); }
    bool WaitInParent() { return Wait(toParent_[0]); }

  private:
    static void Give(int fd) {
        const char token = 't';
        if (write(fd, &token, 1) != 1) std::abort();
    }
    static bool Wait(int fd) {
        char token = 0;
        return read(fd, &token, 1) == 1;
    }
    int toChild_[2] = {-1, -1};
    int toParent_[2] = {-1, -1};
};

// Runs `child` in a forked process, which ends with its return value as exit status.
template <typename Child>
pid_t Spawn(Child child) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int status = child();
        _exit(status);
    }
    return pid;
}

// True when the child ended with status 0.
bool Reap(pid_t pid) {
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

}  // namespace

// Three links in two processes take turns on one file; two of them have the same name (two
// processes at one converter) and all three ask with the same tag and command at once, so
// only the interface tells which reply answers which request.
TEST(SharedPacketCapture, KeepsEachLinkOfEachProcessOnItsOwnInterfaceAndPairsWithinIt) {
    if (!HaveTools()) GTEST_SKIP() << "tshark or capinfos is not installed";
    TempDir directory;
    const std::string path = directory.File("shared.pcapng");
    const RequestBytes request[4] = {{},
                                     EncodeRequest({1, ReadIdentity, 0, {}}, 0x3C),
                                     EncodeRequest({2, ReadIdentity, 0, {}}, 0x3C),
                                     EncodeRequest({3, ReadIdentity, 0, {}}, 0x3C)};
    const ReplyBytes reply[4] = {{},
                                 EncodeReply({1, 0, 0x11, {}}, {0x3C, ReadIdentity}),
                                 EncodeReply({2, 0, 0x11, {}}, {0x3C, ReadIdentity}),
                                 EncodeReply({3, 0, 0x11, {}}, {0x3C, ReadIdentity})};
    const double before = Now();
    Turns turns;
    // The parent has module 1 behind udp 127.0.0.1:5000; the child module 2 on a serial line
    // and module 3 behind the same converter as the parent.
    const pid_t child = Spawn([&]() {
        if (!turns.WaitInChild()) return 1;
        LinkMonitor serial("serial /dev/ttyS1");
        LinkMonitor udp("udp 127.0.0.1:5000");
        serial.TraceTo(path);
        udp.TraceTo(path);
        if (!serial.Tracing() || !udp.Tracing()) return 2;
        serial.Begin(request[2].data(), request[2].size());
        udp.Begin(request[3].data(), request[3].size());
        turns.GiveToParent();
        if (!turns.WaitInChild()) return 3;
        udp.Taken(reply[3].data(), reply[3].size());
        serial.Taken(reply[2].data(), reply[2].size());
        return 0;
    });
    ASSERT_GT(child, 0);
    {
        LinkMonitor udp("udp 127.0.0.1:5000");
        udp.TraceTo(path);
        ASSERT_TRUE(udp.Tracing());
        udp.Begin(request[1].data(), request[1].size());
        turns.GiveToChild();
        ASSERT_TRUE(turns.WaitInParent());
        udp.Taken(reply[1].data(), reply[1].size());
        turns.GiveToChild();
    }
    ASSERT_TRUE(Reap(child));
    const double after = Now();

    std::string output;
    const std::string command =
        Tshark(directory, path,
               "-e frame.number -e frame.section_number -e frame.interface_id"
               " -e frame.interface_name -e frame.interface_description -e rq270.address"
               " -e rq270.request_in -e rq270.response_in -e frame.time_epoch");
    ASSERT_TRUE(RunCommand(command, output)) << command << "\n" << directory.Read("errors.txt");
    const std::string self = "process " + std::to_string(getpid());
    const std::string other = "process " + std::to_string(child);
    struct Row {
        const char* number;
        const char* interface;
        const char* name;
        std::string process;
        const char* address;
        const char* requestIn;
        const char* responseIn;
    };
    const Row rows[] = {
        {"1", "0", "udp 127.0.0.1:5000", self, "1", "", "4"},
        {"2", "1", "serial /dev/ttyS1", other, "2", "", "6"},
        {"3", "2", "udp 127.0.0.1:5000", other, "3", "", "5"},
        {"4", "0", "udp 127.0.0.1:5000", self, "1", "1", ""},
        {"5", "2", "udp 127.0.0.1:5000", other, "3", "3", ""},
        {"6", "1", "serial /dev/ttyS1", other, "2", "2", ""},
    };
    const std::vector<std::string> lines = Lines(output);
    ASSERT_EQ(std::size(rows), lines.size()) << output;
    double previous = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Row& row = rows[i];
        const std::vector<std::string> got = Fields(lines[i]);
        ASSERT_EQ(9u, got.size()) << lines[i];
        EXPECT_EQ(row.number, got[0]);
        EXPECT_EQ("1", got[1]) << "one section: " << lines[i];
        EXPECT_EQ(row.interface, got[2]) << lines[i];
        EXPECT_EQ(row.name, got[3]) << lines[i];
        const std::string& description = got[4];
        EXPECT_EQ(row.process, description.substr(description.size() -
                                                  std::min(description.size(), row.process.size())))
            << lines[i];
        EXPECT_EQ(row.address, got[5]) << lines[i];
        EXPECT_EQ(row.requestIn, got[6]) << lines[i];
        EXPECT_EQ(row.responseIn, got[7]) << lines[i];
        // The time of the frame: within the run, and never earlier than the frame before it,
        // whichever process wrote that.
        const double stamp = std::atof(got[8].c_str());
        EXPECT_LE(before - 1e-6, stamp) << lines[i];
        EXPECT_GE(after + 1e-6, stamp) << lines[i];
        EXPECT_LE(previous, stamp) << lines[i];
        previous = stamp;
    }

    // capinfos: one section's three interfaces, each with its name and its frames.
    ASSERT_TRUE(RunCommand("capinfos -M " + path + " 2>&1", output)) << output;
    EXPECT_NE(std::string::npos, output.find("Number of packets:   6\n")) << output;
    EXPECT_NE(std::string::npos, output.find("Number of interfaces in file: 3\n")) << output;
    for (const char* name : {"udp 127.0.0.1:5000", "serial /dev/ttyS1"}) {
        EXPECT_NE(std::string::npos, output.find(std::string("Name = ") + name)) << output;
    }
}

// Two processes write 5,000 frames each as fast as they can into one file: every frame lands
// on its own link's interface, in its link's order, and capinfos reads the 10,000 frames
// at once with a short answer.
TEST(SharedPacketCapture, TenThousandFramesRacedInByTwoProcessesReadBackIntact) {
    if (!HaveTools()) GTEST_SKIP() << "tshark or capinfos is not installed";
    TempDir directory;
    const std::string path = directory.File("race.pcapng");
    constexpr int kFrames = 5000;
    const auto writeLink = [&path](const char* link, uint8_t address) {
        LinkMonitor monitor(link);
        monitor.TraceTo(path);
        if (!monitor.Tracing()) return false;
        for (int i = 0; i < kFrames; ++i) {
            // The frame's number in its link in B0 and B1.
            const RequestBytes request =
                EncodeRequest({address,
                               ReadChannel,
                               0,
                               {static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i), 0, 0, 0}},
                              static_cast<uint8_t>(i));
            monitor.Begin(request.data(), request.size());
        }
        return true;
    };
    Turns turns;
    const pid_t child = Spawn([&]() {
        if (!turns.WaitInChild()) return 1;
        return writeLink("serial /dev/ttyS1", 2) ? 0 : 2;
    });
    ASSERT_GT(child, 0);
    turns.GiveToChild();
    EXPECT_TRUE(writeLink("udp 127.0.0.1:5000", 1));
    ASSERT_TRUE(Reap(child));

    std::string output;
    const std::string command =
        Tshark(directory, path,
               "-e frame.interface_id -e frame.interface_name -e rq270.address -e rq270.b0"
               " -e rq270.b1");
    ASSERT_TRUE(RunCommand(command, output)) << command << "\n" << directory.Read("errors.txt");
    const std::map<std::string, std::string> names = {{"1", "udp 127.0.0.1:5000"},
                                                      {"2", "serial /dev/ttyS1"}};
    std::map<std::string, int> next;         // by address: the frame number expected next
    std::map<std::string, std::string> ids;  // by address: its interface
    const std::vector<std::string> lines = Lines(output);
    ASSERT_EQ(2u * kFrames, lines.size());
    int wrong = 0;
    for (const std::string& line : lines) {
        const std::vector<std::string> got = Fields(line);
        if (got.size() != 5 || names.count(got[2]) == 0) {
            ADD_FAILURE() << line;
            continue;
        }
        const std::string& address = got[2];
        const int number = static_cast<int>(std::stoul(got[3], nullptr, 16) * 256 +
                                            std::stoul(got[4], nullptr, 16));
        const bool right = got[1] == names.at(address) && number == next[address] &&
                           ids.emplace(address, got[0]).first->second == got[0];
        if (!right && ++wrong <= 5)
            ADD_FAILURE() << "expected frame " << next[address] << ": " << line;
        next[address] = number + 1;
    }
    EXPECT_EQ(0, wrong);
    EXPECT_NE(ids["1"], ids["2"]);

    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunCommand("capinfos " + path + " 2>&1", output)) << output;
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::seconds(1));  // a guard: it takes some 50 ms
    EXPECT_LT(output.size(), 100u * 1000u);
    EXPECT_NE(std::string::npos, output.find("Number of interfaces in file: 2\n")) << output;
    // Frames in the order of their times, whichever process wrote them.
    EXPECT_NE(std::string::npos, output.find("Strict time order:   True\n")) << output;
    ASSERT_TRUE(RunCommand("capinfos -M -c " + path + " 2>&1", output)) << output;
    EXPECT_NE(std::string::npos, output.find("Number of packets:   10000\n")) << output;
}

// What a writer finds in the file or what happens to it between two frames: a file that is no
// capture is left alone; what a writer could not finish, an emptied file and a last section
// in the other byte order still give a capture that tshark reads whole.
TEST(SharedPacketCapture, CopesWithWhatItFindsInTheFile) {
    if (!HaveTools()) GTEST_SKIP() << "tshark or capinfos is not installed";
    const std::string bigEndianSection(
        "\x0A\x0D\x0D\x0A\x00\x00\x00\x1C\x1A\x2B\x3C\x4D"
        "\x00\x01\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
        "\x00\x00\x00\x1C",
        28);
    // A packet block's first 20 of its 48 bytes, as a full disk leaves it.
    const std::string cutOff(
        "\x06\x00\x00\x00\x30\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00",
        20);
    struct Case {
        const char* name;
        std::string before;  // the file's content before the link opens it
        bool opens;
        std::function<void(const std::string& path)> between;  // after the first frame
        // Section, interface name and module address of each frame.
        const char* frames;
    };
    const auto nothing = [](const std::string&) {};
    const Case cases[] = {
        {"a text trace under the capture's name", "12.5 udp 127.0.0.1:5000 -> a5 3c\n", false,
         nothing, ""},
        {"a block cut off", "", true,
         [&](const std::string& path) { WriteFileBytes(path, ReadFileBytes(path) + cutOff); },
         "1\tudp 127.0.0.1:5000\t1\n1\tudp 127.0.0.1:5000\t2\n"},
        {"emptied while open", "", true,
         [](const std::string& path) { ASSERT_EQ(0, truncate(path.c_str(), 0)); },
         "1\tudp 127.0.0.1:5000\t2\n"},
        {"a last section in the other byte order", bigEndianSection, true, nothing,
         "2\tudp 127.0.0.1:5000\t1\n2\tudp 127.0.0.1:5000\t2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir directory;
        const std::string path = directory.File("trace.pcapng");
        if (!c.before.empty()) WriteFileBytes(path, c.before);
        LinkMonitor monitor("udp 127.0.0.1:5000");
        monitor.TraceTo(path);
        ASSERT_EQ(c.opens, monitor.Tracing());
        for (uint8_t address : {1, 2}) {
            const RequestBytes request = EncodeRequest({address, ReadStatus, 0, {}}, address);
            monitor.Begin(request.data(), request.size());
            if (address == 1) c.between(path);
        }
        if (!c.opens) {
            EXPECT_EQ(c.before, ReadFileBytes(path));
            continue;
        }
        std::string output;
        const std::string command = Tshark(
            directory, path, "-e frame.section_number -e frame.interface_name -e rq270.address");
        ASSERT_TRUE(RunCommand(command, output)) << command << "\n" << directory.Read("errors.txt");
        EXPECT_EQ(c.frames, output);
    }
}

// A frame that finds no room on the disk (here: the file size limit) is lost, and what of it
// reached the file is cut off before the next frame, which lands whole.
TEST(SharedPacketCapture, LosesAFrameWithoutRoomAndNothingElse) {
    if (!HaveTools()) GTEST_SKIP() << "tshark or capinfos is not installed";
    TempDir directory;
    const std::string path = directory.File("full.pcapng");
    LinkMonitor monitor("udp 127.0.0.1:5000");
    monitor.TraceTo(path);
    ASSERT_TRUE(monitor.Tracing());
    const auto send = [&monitor](uint8_t address) {
        const RequestBytes request = EncodeRequest({address, ReadStatus, 0, {}}, address);
        monitor.Begin(request.data(), request.size());
    };
    send(1);
    rlimit saved{};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
    const auto size = static_cast<rlim_t>(ReadFileBytes(path).size());
    rlimit tight = saved;
    tight.rlim_cur = size + 20;  // room for a part of the next packet block only
    void (*const handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &tight));
    send(2);
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &saved));
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(size + 20, ReadFileBytes(path).size()) << "the frame got in in part";
    send(3);

    std::string output;
    const std::string command = Tshark(directory, path, "-e frame.interface_name -e rq270.address");
    ASSERT_TRUE(RunCommand(command, output)) << command << "\n" << directory.Read("errors.txt");
    EXPECT_EQ("udp 127.0.0.1:5000\t1\nudp 127.0.0.1:5000\t3\n", output);
}
