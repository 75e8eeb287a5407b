// The tool on a line with the time of a real one: rq270-sim on a pseudo-terminal keeps the
// wire time (10 bits a byte at the line's speed, 2 ms turnaround), reached through the real
// TCOM417.DLL. Prints, from one run, each measured time against its physical floor:
// - a full bus scan by rq270ctl (256 addresses at the nine speeds; --addresses A-B for a
//   part), floor = the sum over all probes of request + turnaround + reply time, goal 1.2x;
// - a whole write-and-verify of the digital I/O dialog at 9600 Bd, floor = its 24 requests'
//   wire time + the dialog's 23 pauses of 1 ms, goal 1.1x;
// - a pass of the live analog window at 9600 Bd (its six readings), floor = six requests'
//   wire time, goal 1.1x.
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "bench/Ratio.h"
#include "cli/Scan.h"
#include "link/Dekl.h"
#include "link/Txxx417.h"
#include "live/OkamAIN.h"
#include "settings/NastavDIO.h"
#include "tests/cli/CtlProcess.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kWindowRate = 9600;
constexpr int kDioRequests = 24;
constexpr int kDioPauses = 23;
constexpr int kAinRequests = 6;

int Scan(const TempDir& dir, const std::string& addresses) {
    SimProcess sim;
    if (!sim.Start({"--pty", "--address", "7", "--baud-code", "5"}, false)) {
        std::printf("rq270-sim does not start: %s\n", sim.Error().c_str());
        return 1;
    }
    dir.Write("ports.map", "COM1=" + sim.PtyPath() + "\n");
    const CtlResult r = CtlProcess::Run({"--com", "1", "--json", "scan", "--addresses", addresses},
                                        {"RQ270_PORT_MAP=" + dir.File("ports.map")}, 3600 * 1000);
    std::smatch m;
    if (r.ExitCode != 0 || !std::regex_search(r.Out, m, std::regex("\"seconds\": ([0-9.]+)"))) {
        std::printf("the scan failed (exit code %d): %s%s\n", r.ExitCode, r.Out.c_str(),
                    r.Err.c_str());
        return 1;
    }
    const ctl::AddressRange range = ctl::ParseAddressRange(addresses);
    Seconds floor{0};
    for (const uint32_t rate : ctl::ParseBauds("all"))
        floor += Seconds(ctl::ProbeFloor(rate)) * static_cast<double>(range.Count());
    std::printf("scan of addresses %s at the nine speeds (module at address 7, 19200 Bd):\n",
                addresses.c_str());
    const bool found = std::regex_search(
        r.Out, std::regex("\"modules\": \\[\\{\"address\": 7, \"baud\": 19200, [^\\]]*\\]"));
    std::printf("  found: %s\n", found ? "address 7 at 19200 Bd, and nothing else" : r.Out.c_str());
    const bool met = PrintRatio("full scan", Seconds(std::stod(m[1])), floor, 1.2);
    return found && met ? 0 : 1;
}

// The window link: COM1 through TCOM417.DLL at 9600 Bd to the module at address 1.
struct ComLink {
    TData data;
    bool Open() {
        SetDefaults(&data);
        LinkParamBlock params{};
        params[0] = 1;
        uint32_t handle = 0;
        if (LinkOpen(ikStandardCom, &handle, params) != kResultOk) return false;
        data.LinkHandle = handle;
        if (LinkSetConfig(ikStandardCom, handle, kWindowRate, BaudCodeToTimeout(4), 0) != kResultOk)
            return false;
        data.Kind = ikStandardCom;
        data.ModuleAddress = 1;
        data.BaudRate = kWindowRate;
        data.LinkReady = true;
        return true;
    }
    ~ComLink() {
        if (data.LinkHandle != 0) LinkClose(data.Kind, &data.LinkHandle);
    }
};

int Windows(const TempDir& dir) {
    SimProcess sim;
    if (!sim.Start({"--pty", "--ain", "0=4.5"}, false)) {
        std::printf("rq270-sim does not start: %s\n", sim.Error().c_str());
        return 1;
    }
    dir.Write("ports.map", "COM1=" + sim.PtyPath() + "\n");
    setenv("RQ270_PORT_MAP", dir.File("ports.map").c_str(), 1);
    ComLink link;
    if (!link.Open()) {
        std::printf("the COM link does not open\n");
        return 1;
    }
    std::printf("the windows at %u Bd:\n", kWindowRate);

    TForm14 dio;
    dio.Data = &link.data;
    dio.show();
    QCoreApplication::processEvents();
    TModuleConfig config = DefaultModuleConfig();
    config.DinNegation(1) = 0x5A;
    const auto start = Clock::now();
    dio.ZapisData(config);
    const Seconds write = Clock::now() - start;
    if (dio.CurrentStatusText() != QString::fromUtf8(" Konfigurace zapsána.")) {
        std::printf("the write failed: %s\n", dio.CurrentStatusText().toStdString().c_str());
        return 1;
    }
    bool met = PrintRatio("digital I/O write-and-verify (24 requests)", write,
                          Seconds(ctl::ProbeFloor(kWindowRate)) * kDioRequests +
                              std::chrono::milliseconds(kDioPauses),
                          1.1);

    TForm3 ain;
    ain.Data = &link.data;
    ain.findChild<QTimer*>(QStringLiteral("Timer1"))->stop();  // passes come from here
    ain.show();
    QCoreApplication::processEvents();
    ain.Timer1Timer();  // learns the units
    Seconds best{1e9};
    for (int i = 0; i < 5; ++i) {
        const auto passStart = Clock::now();
        ain.Timer1Timer();
        best = std::min<Seconds>(best, Clock::now() - passStart);
    }
    met = PrintRatio("live analog pass (6 requests, best of 5)", best,
                     Seconds(ctl::ProbeFloor(kWindowRate)) * kAinRequests, 1.1) &&
          met;
    return met ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is measured
    std::string addresses = "0-255";
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--addresses") addresses = argv[i + 1];
    TempDir dir;
    if (!dir.Valid()) return 1;
    // Both parts run even when the first misses its goal; either miss makes the exit code 1.
    const int windows = Windows(dir);
    const int scan = Scan(dir, addresses);
    return windows != 0 || scan != 0 ? 1 : 0;
}
