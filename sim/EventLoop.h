#pragma once
// rq270-sim's single thread: waits on the UDP socket, the pseudo-terminal, the console and
// the termination signals, and sends delayed replies when they are due.
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "sim/UdpTransport.h"

namespace sim {

class PtyTransport;
class Server;

class EventLoop {
  public:
    // `udp` and `pty` may be null when not served. With `console`, standard input carries
    // console commands and its end quits; a terminal that can no longer be read (the
    // program went to the background) only turns the console off.
    EventLoop(Server& server, UdpTransport* udp, PtyTransport* pty, bool console);

    // Catches SIGTERM, SIGINT and SIGHUP (they end Run) and ignores SIGPIPE, SIGTTIN and
    // SIGTTOU. Once, before Run.
    static bool InstallSignalHandlers(std::string& error);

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
    void SendDue();
    int PollTimeoutMs() const;

    Server& server_;
    UdpTransport* udp_;
    PtyTransport* pty_;
    bool console_;
    std::string consoleLine_;
    std::multimap<Clock::time_point, Delayed> delayed_;
};

}  // namespace sim
