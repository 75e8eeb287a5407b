// rq270ctl report against rq270-sim on a pseudo-terminal that keeps the line's time, through
// TCOM417.DLL: with a 10 s trend at 9600 Bd, and without a trend at 115200 Bd, where the
// report's fixed cost (starting the process, opening the link, setting up the fonts, drawing
// and saving the PDF) stands beside the line's time alone. The floor is what the line cannot
// do faster: the trend's span, plus each request of the gathering outside the trend (identity,
// configuration, digital inputs, status register) as 12 bytes out, the module's turnaround and
// 12 bytes back (protocol/WireTime.h). Goals 1.2x with the trend, 1.1x without.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "link/Dekl.h"
#include "protocol/WireTime.h"
#include "tests/cli/CtlProcess.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

namespace {

constexpr std::size_t kFrameBytes = 12;
constexpr std::chrono::milliseconds kTurnaround{2};  // rq270-sim's default

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

struct Case {
    uint32_t Rate;
    int TrendSeconds;  // 0: no trend
    double Goal;
    const char* What;
};

// The median of a few runs: one run's time carries the start of a process and a pseudo-terminal.
constexpr int kRuns = 5;

bool RunCase(const Case& c) {
    TempDir dir;
    if (!dir.Valid()) return false;
    SimProcess sim;
    if (!sim.Start(
            {"--pty", "--address", "7", "--baud-code", std::to_string(BaudRateToCode(c.Rate)),
             "--ain", "0=sine:5:20", "--ain", "1=ramp:5:30", "--log", dir.File("log")},
            false)) {
        std::printf("rq270-sim does not start: %s\n", sim.Error().c_str());
        return false;
    }
    dir.Write("ports.map", "COM1=" + sim.PtyPath() + "\n");
    std::vector<std::string> args = {"--com",     "1",
                                     "--address", "7",
                                     "--baud",    std::to_string(c.Rate),
                                     "report",    dir.File("report.pdf"),
                                     "--force",   "--lang",
                                     "en"};
    // --trend 0: no trend (the default is 10 s).
    args.push_back("--trend");
    args.push_back(std::to_string(c.TrendSeconds));
    std::vector<Seconds> took;
    std::size_t logStart = 0;
    std::size_t trend = 0;
    std::size_t gathering = 0;
    for (int run = 0; run < (c.TrendSeconds > 0 ? 1 : kRuns); ++run) {
        const auto start = std::chrono::steady_clock::now();
        const CtlResult r =
            CtlProcess::Run(args, {"RQ270_PORT_MAP=" + dir.File("ports.map")}, 120 * 1000);
        took.push_back(std::chrono::steady_clock::now() - start);
        if (r.ExitCode != 0) {
            std::printf("rq270ctl report failed (exit code %d):\n%s%s\n", r.ExitCode, r.Out.c_str(),
                        r.Err.c_str());
            return false;
        }
        // The requests of this run: the log grows by a run's lines each time.
        const std::vector<std::string> lines = Lines(dir.Read("log"));
        trend = gathering = 0;
        for (std::size_t i = logStart; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            if (line.find(" request ") == std::string::npos) continue;
            const bool analog = line.find(" command=0 ") != std::string::npos &&
                                line.find(" channel=64 ") == std::string::npos;
            ++(analog && c.TrendSeconds > 0 ? trend : gathering);
        }
        logStart = lines.size();
    }
    std::sort(took.begin(), took.end());
    const Seconds exchange =
        WireTime(kFrameBytes, c.Rate) + kTurnaround + WireTime(kFrameBytes, c.Rate);
    const Seconds floor = Seconds(c.TrendSeconds) + static_cast<double>(gathering) * exchange;
    std::printf(
        "rq270ctl report, %s at %u Bd on a pseudo-terminal with wire time:\n",
        c.TrendSeconds > 0 ? (std::to_string(c.TrendSeconds) + " s trend").c_str() : "no trend",
        c.Rate);
    std::printf("  %zu requests of gathering, %zu readings in the trend (%.1f ms an exchange)%s\n",
                gathering, trend, std::chrono::duration<double, std::milli>(exchange).count(),
                took.size() > 1
                    ? (", the median of " + std::to_string(took.size()) + " runs").c_str()
                    : "");
    return PrintRatio(c.What, took[took.size() / 2], floor, c.Goal);
}

}  // namespace

int main() {
    const Case cases[] = {
        {9600, 10, 1.2, "report to PDF against trend + gathering's line"},
        {115200, 0, 1.1, "report to PDF against the gathering's line"},
    };
    bool met = true;
    for (const Case& c : cases) met = RunCase(c) && met;
    return met ? 0 : 1;
}
