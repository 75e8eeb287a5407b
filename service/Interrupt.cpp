#include "service/Interrupt.h"

#include <signal.h>

#include <algorithm>
#include <csignal>
#include <thread>

namespace ctl {

namespace {

constexpr auto kSleepSlice = std::chrono::milliseconds(20);

volatile std::sig_atomic_t interrupted = 0;

void OnSignal(int) {
    interrupted = 1;
}

}  // namespace

void CatchInterrupt() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Restarted: a row being written to a pipe is finished whole. The waits (the link's
    // poll, the sleeps between readings) are not restarted by the system and look at the
    // flag themselves.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

void ProtectWrites() {
    CatchInterrupt();
    // A reader of standard output (or error) that went away must not end the program between
    // a byte's write and its read-back; the failed output is reported when the writes are over.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

bool Interrupted() {
    return interrupted != 0;
}

void SleepUnlessInterrupted(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (!Interrupted()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(end - now, kSleepSlice));
    }
}

}  // namespace ctl
