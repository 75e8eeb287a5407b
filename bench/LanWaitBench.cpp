// The ends of silent LAN requests: the real TRQ1417.DLL through the program's adapter, to a
// UDP socket on loopback that takes each request and never answers. For each requested wait
// (1, 5, 9, 13, 33 ms) it sends a run of requests and prints how long after its deadline each
// one ended, as a histogram in steps of 0.1 ms, with the latest; the goal: none before its
// deadline and every one within 0.5 ms of it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "link/Txxx417.h"
#include "protocol/ParamBlock.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kGoalMs = 0.5;
constexpr double kStepMs = 0.1;
constexpr int kSteps = 5;  // 0-0.1 ... 0.4-0.5 ms; then later than the goal

// A bound UDP socket that never answers; its port in host order, 0 when it cannot be made.
int SilentSocket(uint16_t& port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        port = 0;
        return fd;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// How long after its deadline each of `count` requests waiting `waitMs` ended, in ms.
std::vector<double> Lateness(uint32_t handle, uint32_t waitMs, int count) {
    std::vector<double> late;
    LinkSetConfig(ikLanConverter, handle, 115200, waitMs, 2);
    for (int i = 0; i < count; ++i) {
        uint8_t b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, result = 0;
        ReplyBuffer reply{};
        const auto start = Clock::now();
        ModuleRequest(ikLanConverter, handle, 1, ReadIdentity, 0, b0, b1, b2, b3, b4, result,
                      reply);
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (result != 1) {
            std::printf("  a request ended with code %u instead of a timeout\n", result);
            late.push_back(1e9);
            continue;
        }
        late.push_back(took - waitMs);
    }
    return late;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int count = 100;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--requests") count = std::max(1, std::atoi(argv[i + 1]));
    }
    uint16_t port = 0;
    const int converter = SilentSocket(port);
    if (port == 0) {
        std::printf("no UDP socket on loopback\n");
        return 1;
    }
    static const char ip[] = "127.0.0.1";
    LinkParamBlock params{};
    StoreTextAddress(params, ip);
    params[1] = port;
    params[2] = 0;  // the wait of each SetConfig
    uint32_t handle = 0;
    if (LinkOpen(ikLanConverter, &handle, params) != 0) {
        std::printf("the LAN link does not open\n");
        return 1;
    }
    std::printf("silent LAN requests, %d a wait: how long after its deadline each ended\n", count);
    std::printf("  wait   early");
    for (int s = 0; s < kSteps; ++s) std::printf("  %.1f-%.1f", s * kStepMs, (s + 1) * kStepMs);
    std::printf("  later  latest ms\n");
    bool met = true;
    for (const uint32_t waitMs : {1u, 5u, 9u, 13u, 33u}) {
        const std::vector<double> late = Lateness(handle, waitMs, count);
        std::array<int, kSteps> bins{};
        int early = 0, later = 0;
        for (const double l : late) {
            if (l < 0) {
                ++early;
            } else if (l >= kGoalMs) {
                ++later;
            } else {
                ++bins[static_cast<std::size_t>(
                    std::min(kSteps - 1, static_cast<int>(l / kStepMs)))];
            }
        }
        const double latest = *std::max_element(late.begin(), late.end());
        std::printf("  %2u ms  %5d", waitMs, early);
        for (const int n : bins) std::printf("  %7d", n);
        std::printf("  %5d  %6.3f\n", later, latest);
        met = met && early == 0 && later == 0;
    }
    std::printf("  every silent request within %.1f ms after its deadline, none before: %s\n",
                kGoalMs, met ? "met" : "NOT met");
    LinkClose(ikLanConverter, &handle);
    close(converter);
    return met ? 0 : 1;
}
