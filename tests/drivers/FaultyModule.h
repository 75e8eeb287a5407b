#pragma once
// A module at the far end of a link that misbehaves on request, for the table of link faults:
// it reads the requests on a thread of its own and answers each as the test's plan says,
// with replies on time, late, split, doubled, garbled or forged, and line noise.
//
// The same plan runs on both media: a pseudo-terminal (the serial transport's line) and a
// UDP socket on the loopback address (the LAN converter).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drivers/Frame.h"
#include "drivers/Transport.h"

// A request as the module saw it.
struct Seen {
    drivers::RequestFrame Frame;
    uint8_t Tag = 0;
    uint16_t Transaction = 0;  // UDP only
};

// The module's end of one medium.
class ModuleEnd {
  public:
    virtual ~ModuleEnd() = default;
    virtual bool Valid() const = 0;
    virtual bool Serial() const = 0;
    // The transport of the link under test, not yet opened.
    virtual std::unique_ptr<drivers::Transport> Client() const = 0;
    virtual bool Read(Seen& seen, int timeoutMs) = 0;
    // Bytes as the medium carries them: on a line as they are; over UDP as one datagram
    // after the transaction number.
    virtual void Write(uint16_t transaction, const std::vector<uint8_t>& bytes) = 0;
};

std::unique_ptr<ModuleEnd> MakePtyEnd();
std::unique_ptr<ModuleEnd> MakeUdpEnd();
// `seed` starts the transaction numbers of every client it makes: two clients of one end
// draw the same numbers, so one tells the other's next number in advance.
std::unique_ptr<ModuleEnd> MakeUdpEnd(uint32_t seed);

// The data the module answers a request with: made from the request, so a reply that
// reaches another request is seen to be wrong.
drivers::ReplyFrame AnswerTo(const drivers::RequestFrame& request);

class FaultyModule;

// What the module does about one request: everything queued here goes out in the order
// of its time (and of queueing, at the same time).
class Plan {
  public:
    Plan(FaultyModule& module, const Seen& seen) : module_(module), seen_(seen) {}
    const Seen& Request() const { return seen_; }
    // The right reply, `delayMs` after the request came.
    void Reply(int delayMs = 0);
    // The right reply in two pieces: `head` bytes at once, the rest `pauseMs` later.
    void SplitReply(size_t head, int pauseMs);
    // A good frame answering another request (the one before, by tag and data).
    void StaleReply(int delayMs = 0);
    // The right reply but from another module address.
    void ReplyFrom(uint8_t address);
    // The right reply with one data byte spoilt on the way (its CRC no longer fits).
    void GarbledReply();
    // A reply with the right tag and command but forged data in a datagram numbered as the
    // request before it plus one (what a forger that cannot see the request would guess).
    void ForgedReply(uint16_t previousTransaction);
    void Bytes(std::vector<uint8_t> bytes, int delayMs = 0);
    // Bytes without a start byte in them, a chunk every 5 ms for `durationMs` from `fromMs`
    // after the request.
    void Chatter(int durationMs, int fromMs = 0);
    // The module is still sending what it planned for earlier requests: on a half-duplex
    // bus a request that comes now collides with it.
    bool Sending() const;

  private:
    void Queue(int delayMs, uint16_t transaction, std::vector<uint8_t> bytes);
    FaultyModule& module_;
    const Seen& seen_;
};

class FaultyModule {
  public:
    using Responder = std::function<void(Plan&, int index)>;

    // Starts answering at once, the n-th request (from 0) as `respond` plans it.
    FaultyModule(ModuleEnd& end, Responder respond);
    ~FaultyModule();  // stops the thread

    void SetResponder(Responder respond);
    // Every request the module saw, in order.
    std::vector<Seen> Requests() const;
    // Waits until everything planned so far has gone out (at most `limitMs`).
    bool WaitSent(int limitMs) const;

  private:
    friend class Plan;
    using Clock = std::chrono::steady_clock;
    struct Output {
        uint16_t Transaction;
        std::vector<uint8_t> Bytes;
    };
    void Run();

    ModuleEnd& end_;
    mutable std::mutex mutex_;
    Responder respond_;
    std::vector<Seen> requests_;
    std::multimap<Clock::time_point, Output> due_;  // touched by the thread only
    std::atomic<size_t> pending_{0};                // the size of due_
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
