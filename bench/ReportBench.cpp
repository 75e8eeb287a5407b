// rq270ctl report with a 10 s trend at 9600 Bd, against rq270-sim on a pseudo-terminal that
// keeps the line's time, through TCOM417.DLL. The floor is what the line cannot do faster: the
// trend's span, plus each request of the gathering outside the trend (identity, configuration,
// digital inputs, status register) as 12 bytes out, the module's turnaround and 12 bytes back
// (protocol/WireTime.h). What is left over is opening the link, the trend's last pass running
// past its span, and drawing and saving the PDF. Goal 1.2x.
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

constexpr uint32_t kRate = 9600;
constexpr double kTrendSeconds = 10;
constexpr std::size_t kFrameBytes = 12;
constexpr std::chrono::milliseconds kTurnaround{2};  // rq270-sim's default
constexpr double kGoal = 1.2;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

}  // namespace

int main() {
    TempDir dir;
    if (!dir.Valid()) return 1;
    SimProcess sim;
    if (!sim.Start({"--pty", "--address", "7", "--baud-code", std::to_string(BaudRateToCode(kRate)),
                    "--ain", "0=sine:5:20", "--ain", "1=ramp:5:30", "--log", dir.File("log")},
                   false)) {
        std::printf("rq270-sim does not start: %s\n", sim.Error().c_str());
        return 1;
    }
    dir.Write("ports.map", "COM1=" + sim.PtyPath() + "\n");
    const auto start = std::chrono::steady_clock::now();
    const CtlResult r =
        CtlProcess::Run({"--com", "1", "--address", "7", "--baud", std::to_string(kRate), "report",
                         dir.File("report.pdf"), "--trend",
                         std::to_string(static_cast<int>(kTrendSeconds)), "--lang", "en"},
                        {"RQ270_PORT_MAP=" + dir.File("ports.map")}, 120 * 1000);
    const Seconds took = std::chrono::steady_clock::now() - start;
    if (r.ExitCode != 0) {
        std::printf("rq270ctl report failed (exit code %d):\n%s%s\n", r.ExitCode, r.Out.c_str(),
                    r.Err.c_str());
        return 1;
    }
    std::size_t trend = 0;
    std::size_t gathering = 0;
    for (const std::string& line : Lines(dir.Read("log"))) {
        if (line.find(" request ") == std::string::npos) continue;
        const bool analog = line.find(" command=0 ") != std::string::npos &&
                            line.find(" channel=64 ") == std::string::npos;
        ++(analog ? trend : gathering);
    }
    const Seconds exchange =
        WireTime(kFrameBytes, kRate) + kTurnaround + WireTime(kFrameBytes, kRate);
    const Seconds floor = Seconds(kTrendSeconds) + static_cast<double>(gathering) * exchange;
    std::printf("rq270ctl report, %g s trend at %u Bd on a pseudo-terminal with wire time:\n",
                kTrendSeconds, kRate);
    std::printf("  %zu requests of gathering, %zu readings in the trend (%.1f ms an exchange)\n",
                gathering, trend, std::chrono::duration<double, std::milli>(exchange).count());
    return PrintRatio("report to PDF against trend + gathering's line", took, floor, kGoal) ? 0 : 1;
}
