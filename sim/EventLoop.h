#pragma once
// rq270-sim's single thread: waits on the UDP socket, the pseudo-terminal, the console and
// the termination signals, and sends delayed replies when they are due.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/Console.h"
#include "sim/DatagramTransport.h"
#include "sim/LineTiming.h"

namespace sim {

class Bus;
class PtyTransport;

class EventLoop {
  public:
    // `udp` and `pty` may be null when not served. With `console`, standard input carries
    // console commands and its end quits; a terminal that can no longer be read (the
    // program went to the background) only turns the console off.
    EventLoop(Bus& bus, DatagramTransport* udp, PtyTransport* pty, bool console);

    // Catches SIGTERM, SIGINT and SIGHUP (they end Run) and ignores SIGPIPE, SIGTTIN and
    // SIGTTOU. Once, before Run.
    static bool InstallSignalHandlers(std::string& error);

    // Keeps the time of a real line (see WireTime.h) on the pseudo-terminal and/or over UDP
    // (there at the module's own speed). Before Run.
    void SetWireTime(std::chrono::microseconds turnaround, bool pty, bool udp);

    // Until a signal, "quit" or the end of the console input. Returns the exit code.
    int Run();

  private:
    struct Delayed {
        bool Udp = false;
        UdpPeer Peer;
        std::vector<uint8_t> Bytes;
    };
    using Clock = std::chrono::steady_clock;

    void ServeUdp();
    void ServePty();
    bool ReadConsole();  // false: quit
    void Send(Delayed reply, uint32_t delayMs);
    // Each byte of `reply` at its own moment on the line.
    void SendPaced(Delayed reply, Clock::time_point requestEnd, uint32_t delayMs, uint32_t rate);
    void SendDue();
    // How long poll may wait for the next reply that is due; nullptr: no reply is waiting.
    const struct timespec* PollTimeout(struct timespec& wait) const;

    Bus& bus_;
    DatagramTransport* udp_;
    PtyTransport* pty_;
    bool console_;
    ConsoleLines consoleLines_;
    std::multimap<Clock::time_point, Delayed> delayed_;
    std::optional<LineTiming> wire_;
    bool wirePty_ = false;
    bool wireUdp_ = false;
};

}  // namespace sim
