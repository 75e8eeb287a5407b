// A bus scan through the LAN converter with the time of a real line: rq270-sim over UDP with
// wire time (the converter's line at the module's speed, 2 ms turnaround), reached by
// rq270ctl through the real TRQ1417.DLL with the scan's own probe wait (no --udp-timeout).
// Prints, from one run:
// - the wait the scan gives a probe at each speed against that probe's floor (request +
//   turnaround + reply on the line), before any round trip is timed and with the least margin
//   measured from them (1 ms): the best ratio a scan at that speed can reach, since almost
//   every probe of a scan meets silence and waits all of it;
// - the scan of 256 addresses (--addresses A-B for a part) at one speed (--baud, default
//   2400) with the module at address 7, floor = every exchange's line time and turnaround
//   (each probe and the found module's two further identity requests), goal 1.5x at
//   115200 Bd, 1.1x at 2400 Bd and below, 1.2x between. The probes before the module's reply
//   wait without a measured margin; the rest with the margin of its round trips.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "bench/Ratio.h"
#include "cli/Scan.h"
#include "link/Dekl.h"
#include "tests/cli/CtlProcess.h"
#include "tests/support/SimProcess.h"

namespace {

double Goal(uint32_t rate) {
    if (rate >= 115200) return 1.5;
    return rate <= 2400 ? 1.1 : 1.2;
}
// Every found module costs two more requests than a probe: the rest of its identity.
constexpr int kIdentityRequestsAfterProbe = 2;

void PrintWaits() {
    std::printf(
        "a probe's wait through the LAN converter against its floor: unmeasured (net margin %u "
        "ms), and with the least measured margin (%lld ms):\n",
        ctl::kDefaultNetMarginMs,
        static_cast<long long>(rqlink::kMinMeasuredNetMargin.count() / 1000));
    ctl::ProbeWaitRule unmeasured;
    unmeasured.Lan = true;
    ctl::ProbeWaitRule measured = unmeasured;
    measured.MeasuredMargin = rqlink::kMinMeasuredNetMargin;
    for (const uint32_t rate : ctl::ParseBauds("all")) {
        const double before = ctl::ProbeWaitMs(unmeasured, rate);
        const double wait = ctl::ProbeWaitMs(measured, rate);
        const double floor =
            std::chrono::duration<double, std::milli>(ctl::ProbeFloor(rate)).count();
        std::printf("  %6u Bd  wait %4.0f ms, measured %4.0f ms  floor %7.3f ms  ratio %5.3f%s\n",
                    rate, before, wait, floor, wait / floor,
                    wait / floor <= Goal(rate) ? "" : "  (above the goal at best)");
    }
}

int Scan(uint32_t rate, const std::string& addresses) {
    uint8_t code = 0;
    if (!rqlink::TryBaudRateToCode(rate, code)) {
        std::printf("--baud %u is not a speed of the bus\n", rate);
        return 1;
    }
    SimProcess sim;
    if (!sim.Start({"--wire-time", "--address", "7", "--baud-code", std::to_string(code)})) {
        std::printf("rq270-sim does not start: %s\n", sim.Error().c_str());
        return 1;
    }
    const CtlResult r =
        CtlProcess::Run({"--lan", "127.0.0.1:" + std::to_string(sim.Port()), "--baud",
                         std::to_string(rate), "--json", "scan", "--addresses", addresses},
                        {}, 3600 * 1000);
    std::smatch seconds;
    std::smatch probes;
    if (r.ExitCode != 0 ||
        !std::regex_search(r.Out, seconds, std::regex("\"seconds\": ([0-9.]+)")) ||
        !std::regex_search(r.Out, probes, std::regex("\"probes\": ([0-9]+)"))) {
        std::printf("the scan failed (exit code %d): %s%s\n", r.ExitCode, r.Out.c_str(),
                    r.Err.c_str());
        return 1;
    }
    std::printf("LAN scan of addresses %s at %u Bd (module at address 7): %s", addresses.c_str(),
                rate, r.Err.c_str());
    const std::string module = "\\{\"address\": 7, \"baud\": " + std::to_string(rate) + ", ";
    const bool found =
        std::regex_search(r.Out, std::regex("\"modules\": \\[" + module + "[^\\]]*\\]"));
    std::printf("  found: %s\n", found ? "address 7, and nothing else" : r.Out.c_str());
    const int exchanges = std::stoi(probes[1]) + kIdentityRequestsAfterProbe;
    const Seconds floor = Seconds(ctl::ProbeFloor(rate)) * exchanges;
    const std::string what = std::to_string(ctl::ParseAddressRange(addresses).Count()) +
                             " addresses at " + std::to_string(rate) + " Bd";
    const bool met = PrintRatio(what.c_str(), Seconds(std::stod(seconds[1])), floor, Goal(rate));
    return found && met ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    uint32_t rate = 2400;
    std::string addresses = "0-255";
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--baud")
            rate = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
        if (option == "--addresses") addresses = argv[i + 1];
    }
    PrintWaits();
    return Scan(rate, addresses);
}
