#include "sim/EventLoop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "sim/Bus.h"
#include "sim/Console.h"
#include "sim/PtyTransport.h"

namespace sim {

namespace {

// Kept outside the class because a signal handler gets no object pointer. OnSignal writes to the
// second descriptor and Run polls the first.
int signalPipe[2] = {-1, -1};

// Can interrupt the program at nearly any point, so it calls only write, which is allowed in a
// handler. Restoring errno keeps the interrupted code from seeing an error that is not its own.
void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    if (write(signalPipe[1], &byte, 1) < 0) {
        // The pipe is full: a signal is already waiting to be seen.
    }
    errno = saved;
}

}  // namespace

EventLoop::EventLoop(Bus& bus, DatagramTransport* udp, PtyTransport* pty, bool console)
    : bus_(bus), udp_(udp), pty_(pty), console_(console) {}

bool EventLoop::InstallSignalHandlers(std::string& error) {
    // The pipe must exist before the handlers that write to it are installed. Being non-blocking,
    // it cannot hang a handler when it is full.
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);  // its terminal closed: end cleanly, remove the link
    // Writing to a pipe whose reader is gone then fails with EPIPE instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
    // A background job that touches its terminal would be stopped and answer nobody; with
    // these ignored, reading gives EIO instead (see ReadConsole) and writing goes through.
    signal(SIGTTIN, SIG_IGN);
    signal(SIGTTOU, SIG_IGN);
    return true;
}

// Returns 0 after a caught signal, the end of the console input or quit, and 1 if ppoll fails. The
// poll set is rebuilt in each round, because ReadConsole can switch the console off while the loop
// runs.
int EventLoop::Run() {
    for (;;) {
        std::vector<pollfd> fds;
        fds.push_back({signalPipe[0], POLLIN, 0});
        // Each index is taken before its optional entry is added, so it is valid only if that
        // entry exists, and the checks below repeat the same condition. Without UDP, udpIndex and
        // ptyIndex are both 1.
        const size_t udpIndex = fds.size();
        if (udp_ != nullptr) fds.push_back({udp_->Fd(), POLLIN, 0});
        const size_t ptyIndex = fds.size();
        if (pty_ != nullptr) fds.push_back({pty_->Fd(), POLLIN, 0});
        const size_t consoleIndex = fds.size();
        if (console_) fds.push_back({STDIN_FILENO, POLLIN, 0});

        struct timespec wait {};
        const int ready = ppoll(fds.data(), fds.size(), PollTimeout(wait), nullptr);
        // An interrupted wait is no failure: the events are skipped, and the next round finds the
        // signal pipe readable.
        if (ready < 0 && errno != EINTR) {
            std::fprintf(stderr, "rq270-sim: poll: %s\n", std::strerror(errno));
            return 1;
        }
        if (ready > 0) {
            if (fds[0].revents != 0) return 0;  // SIGTERM or SIGINT
            if (udp_ != nullptr && fds[udpIndex].revents != 0) ServeUdp();
            if (pty_ != nullptr && fds[ptyIndex].revents != 0) ServePty();
            if (console_ && fds[consoleIndex].revents != 0 && !ReadConsole()) return 0;
        }
        // Also reached when the wait timed out with ready at 0, which is the usual way a delayed
        // reply gets sent.
        SendDue();
    }
}

// The serving methods test only the two flags before they use wire_, so a flag may be true only
// while wire_ holds a value. Setting all three together keeps that rule.
void EventLoop::SetWireTime(std::chrono::microseconds turnaround, bool pty, bool udp) {
    wire_.emplace(turnaround);
    wirePty_ = pty;
    wireUdp_ = udp;
}

void EventLoop::ServeUdp() {
    const Clock::time_point arrived = Clock::now();
    UdpPeer peer;
    std::vector<uint8_t> bytes;
    // One datagram a wake-up: the poll says at once when more are waiting, and a lone
    // request (the usual case) costs no extra call that finds the socket empty.
    if (!udp_->Receive(peer, bytes)) return;
    uint16_t transaction = 0;
    uint8_t tag = 0;
    drivers::RequestFrame request;
    const drivers::FrameError error =
        drivers::DecodeRequestDatagram(bytes.data(), bytes.size(), transaction, request, &tag);
    const bool logging = bus_.Log().Enabled();
    const std::string origin =
        logging ? "udp " + peer.Text() + " #" + std::to_string(transaction) : std::string();
    if (error != drivers::FrameError::None) {
        bus_.Rejected(origin, error, bytes.data(), bytes.size());
        return;
    }
    // Over UDP the converter's bus runs at the module's speed; the frame, not the
    // datagram, takes the line time.
    const uint32_t rate = bus_.RateOf(request.Address);
    const Clock::time_point end =
        wireUdp_ ? wire_->RequestEnd(arrived, drivers::kRequestFrameSize, rate) : arrived;
    const std::optional<Outgoing> reply = bus_.Serve(origin, request, tag);
    if (!reply) return;
    Delayed out;
    out.Udp = true;
    out.Peer = peer;
    out.Bytes = OutgoingBytes(*reply, transaction);
    if (!wireUdp_) {
        Send(std::move(out), reply->DelayMs);
        return;
    }
    // A datagram goes out whole when the reply's last byte would be through.
    const Clock::time_point due = wire_
                                      ->ReplyBytes(end + std::chrono::milliseconds(reply->DelayMs),
                                                   drivers::kReplyFrameSize, rate)
                                      .back();
    delayed_.emplace(due, std::move(out));
}

void EventLoop::ServePty() {
    const Clock::time_point arrived = Clock::now();
    // The modules at the line's speed take its bytes; at another speed none understands them.
    const uint32_t moduleRate = bus_.ListeningRate(pty_->LineRate());
    for (PtyTransport::Event& e : pty_->Read(moduleRate)) {
        // Whatever the module understood took its time on the line.
        const Clock::time_point end = wirePty_ && e.What != PtyTransport::Event::WrongSpeed
                                          ? wire_->RequestEnd(arrived, e.Bytes.size(), moduleRate)
                                          : arrived;
        switch (e.What) {
            case PtyTransport::Event::WrongSpeed:
                if (bus_.Log().Enabled()) {
                    bus_.Log().Line("pty",
                                    "ignored at " + std::to_string(e.LineRate) + " Bd (module " +
                                        std::to_string(moduleRate) + " Bd): " +
                                        TrafficLog::BytesText(e.Bytes.data(), e.Bytes.size()));
                }
                break;
            case PtyTransport::Event::Rejected:
                bus_.Rejected("pty", e.Error, e.Bytes.data(), e.Bytes.size());
                break;
            case PtyTransport::Event::Frame: {
                const std::optional<Outgoing> reply =
                    bus_.Serve("pty", e.Request, e.Tag, moduleRate);
                if (!reply) break;
                Delayed out;
                out.Bytes = OutgoingBytes(*reply);
                if (wirePty_)
                    SendPaced(std::move(out), end, reply->DelayMs, moduleRate);
                else
                    Send(std::move(out), reply->DelayMs);
                break;
            }
        }
    }
}

bool EventLoop::ReadConsole() {
    char buffer[512];
    ssize_t got = 0;
    do {
        got = read(STDIN_FILENO, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && errno == EIO) {
        // The terminal belongs to another job now (we were sent to the background): what is
        // typed there is not for us. The module keeps answering without its console.
        std::fprintf(stderr, "rq270-sim: console off: running in the background\n");
        console_ = false;
        return true;
    }
    if (got <= 0) return false;  // end of the console input
    for (const ConsoleLines::Line& line :
         consoleLines_.Feed(std::string_view(buffer, static_cast<size_t>(got)))) {
        if (line.Dropped) {
            std::fprintf(stdout, "? line longer than %zu characters dropped\n",
                         ConsoleLines::kMaxLine);
            std::fflush(stdout);
        } else if (bus_.Console(line.Text, stdout) == ConsoleResult::Quit) {
            return false;
        }
    }
    return true;
}

// Writes at once for a delay of 0 and queues the reply otherwise. SendDue passes 0 for a reply
// whose time has come, so it is not queued a second time.
void EventLoop::Send(Delayed reply, uint32_t delayMs) {
    if (delayMs == 0) {
        if (reply.Udp) {
            udp_->Send(reply.Peer, reply.Bytes);
        } else {
            pty_->Write(reply.Bytes);
        }
        return;
    }
    delayed_.emplace(Clock::now() + std::chrono::milliseconds(delayMs), std::move(reply));
}

// Queues the reply as single bytes, each with its own due time counted from the end of the request
// plus the delay. The loop runs over the times, so ReplyBytes must not return more of them than
// the reply has bytes.
void EventLoop::SendPaced(Delayed reply, Clock::time_point requestEnd, uint32_t delayMs,
                          uint32_t rate) {
    const std::vector<Clock::time_point> due = wire_->ReplyBytes(
        requestEnd + std::chrono::milliseconds(delayMs), reply.Bytes.size(), rate);
    for (std::size_t k = 0; k < due.size(); ++k) {
        Delayed byte;
        byte.Bytes.assign(1, reply.Bytes[k]);
        delayed_.emplace(due[k], std::move(byte));
    }
}

void EventLoop::SendDue() {
    // The time is read once, so a reply that falls due while this loop is sending waits for the
    // next round, where PollTimeout gives a zero wait.
    const Clock::time_point now = Clock::now();
    while (!delayed_.empty() && delayed_.begin()->first <= now) {
        // The reply is moved out before its entry is erased, since erasing destroys what the entry
        // still holds.
        Delayed reply = std::move(delayed_.begin()->second);
        delayed_.erase(delayed_.begin());
        Send(std::move(reply), 0);
    }
}

// With nothing queued it returns null, and ppoll then waits without a limit. An overdue reply
// gives zero, because ppoll refuses a negative time. With 1.25 s left, tv_sec is 1 and tv_nsec
// 250000000. The result points to the caller's own wait, which must live until ppoll returns.
const struct timespec* EventLoop::PollTimeout(struct timespec& wait) const {
    if (delayed_.empty()) return nullptr;
    const auto left = std::max(Clock::duration::zero(), delayed_.begin()->first - Clock::now());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    wait.tv_sec = static_cast<time_t>(ns / 1000000000);
    wait.tv_nsec = static_cast<long>(ns % 1000000000);
    return &wait;
}

}  // namespace sim
