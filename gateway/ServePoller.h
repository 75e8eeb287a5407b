#pragma once
// The gateway's poll thread: the only one that makes module requests on its link. It reads
// the modules of the link (their bus addresses, in turn) again and again and keeps each one's
// latest values with when they came; their identity, units and ranges are read again every
// so often and after a failed poll. A coil write from a client is queued to it and done
// between two requests, so the link never carries two requests at once.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gateway/ModbusMap.h"
#include "gateway/OutputState.h"

namespace ctl {

class ModuleLink;

struct PollerSettings {
    uint32_t PollMs = 0;  // a pass over the modules every PollMs; 0: as fast as the link answers
    uint32_t ConfigEveryMs = 10000;  // identity, units and ranges read again at least this often
    // A value older than this is not served as data; none: DefaultStaleMs.
    std::optional<uint32_t> StaleMs;
    // Where the output words are kept across restarts; empty: nowhere, so that they are
    // unknown at each start until a client writes all 32 coils.
    std::string StateFile;
    // When no client has written to a module for this long, its outputs go to SafeOutputs.
    std::optional<uint32_t> WatchdogS;
    uint32_t SafeOutputs = 0;
};

// Three intervals between passes (a pass over the line, when that takes longer) plus one round
// trip on the line, at least 1 s: a value is read once a pass, so a pass late or one reply lost
// and asked again still leaves it good.
uint32_t DefaultStaleMs(uint32_t pollMs, uint32_t baud, std::size_t modules);

// What the poll thread tells a watcher (gateway/MqttPublisher) as it happens, on the poll
// thread and outside its lock: a value read (with when its reply came), a pass over a module
// ended (answered whole or not), a write of its outputs done.
struct PollEvent {
    enum class What { Value, Pass, Written };
    What Kind = What::Value;
    uint8_t Address = 0;
    int Value = 0;          // Value: 0-5 AIN0-5, 6 DIN, 7 the status register
    bool Answered = false;  // Pass: every request of it answered
    std::chrono::system_clock::time_point At;
};

class ServePoller {
  public:
    using Log = std::function<void(const std::string&)>;
    using Watcher = std::function<void(const PollEvent&)>;
    // `link` is open; `addresses` are the bus addresses of its modules served (one at least).
    ServePoller(ModuleLink& link, std::vector<uint8_t> addresses, PollerSettings settings, Log log);
    ~ServePoller();  // stops the thread
    ServePoller(const ServePoller&) = delete;
    ServePoller& operator=(const ServePoller&) = delete;

    // Given before Start: told of every value read, pass and write.
    void Watch(Watcher watcher) { watcher_ = std::move(watcher); }
    // Reads the state file (once), then starts the thread.
    void Start();
    // Ends the thread; writes still queued are answered as failed.
    void Stop();

    // The latest values of the module at `address` with their quality and age as of now, so
    // that a value goes stale without a poll. Takes the lock only to copy them.
    ModuleSnapshot Latest(uint8_t address) const;

    enum class WriteOutcome {
        Written,
        Failed,   // the module did not take it (its outputs are unknown then), or stopping
        Busy,     // another program is writing to the module: nothing was sent
        Unknown,  // a write of some outputs while the whole word is unknown: nothing sent
    };
    using WriteDone = std::function<void(WriteOutcome, const std::string& error)>;
    // Sets the outputs of `mask` to those of `values`, the others kept: one WriteChannel of the
    // whole word, done by the poll thread while it holds the module's write lock (taken for
    // this write alone, without waiting), recorded in the log of writes. A mask of all 32 sets
    // the word even while it is unknown. Returns at once; writes are done in the order they
    // came, between two requests, and `done` is called on the poll thread when the write is
    // over (or at once, on this thread, when the poller has ended).
    void SubmitWrite(uint8_t address, uint32_t mask, uint32_t values, WriteDone done);

  private:
    using Clock = std::chrono::steady_clock;
    // When each polled value (AIN0-5, DIN, status) came.
    static constexpr int kPolledValues = kMapAnalogInputs + 2;
    static constexpr int kDinValue = kMapAnalogInputs;
    static constexpr int kStatusValue = kMapAnalogInputs + 1;

    // One module of the link: all of it under mutex_.
    struct Module {
        ModuleSnapshot Values;  // qualities, age and outputs are filled in by Latest
        std::string Target;     // "COM1, address 7", as the log of writes names it
        std::array<std::optional<Clock::time_point>, kPolledValues> ReadAt{};
        bool IdentityRead = false;
        bool ConfigDue = true;  // before the first pass and after a failed one
        Clock::time_point ConfigAt{};
        bool Failing = false;
        // The outputs: the word, and whether it is a state file's still waiting for the
        // module's identity to show it is this module's.
        std::optional<uint32_t> Dout;
        std::optional<KeptOutputs> FromFile;
        bool Writing = false;  // a write is on its way: the file says unknown meanwhile
        // The watchdog: when it writes the safe word unless a client writes first.
        std::optional<Clock::time_point> WatchdogAt;
        bool WatchdogFailing = false;
    };
    struct Write {
        uint8_t Address = 0;
        uint32_t Mask = 0;
        uint32_t Values = 0;
        WriteDone Done;
    };

    void Run();
    // Identity, then the configuration when due, then a pass over its values.
    void PollModule(Module& m);
    // Identity and the inputs' configuration; false on a failed request.
    bool Prepare(Module& m, std::string& error);
    // One pass over the values; each goes into the latest ones as soon as it is read.
    bool Poll(Module& m, std::string& error);
    // One request to `m`, after the writes queued meanwhile.
    uint8_t Ask(Module& m, uint8_t command, uint8_t channel, std::array<uint8_t, 5>& b);
    void RunQueuedWrites();
    WriteOutcome DoWrite(Module& m, uint32_t mask, uint32_t values, bool watchdog,
                         std::string& error);
    void RunWatchdogs();
    // The state file as the modules stand now; saved only when that differs from the last.
    bool SaveState(std::string& error);
    // The same where a failure is only told (once, until a save succeeds again).
    void KeepState();
    void LoadState();
    Module* Find(uint8_t address);
    const Module* Find(uint8_t address) const;
    bool OutputsKnown(const Module& m) const { return m.Dout && !m.FromFile; }
    // "address 7: " before a module's line when the link serves more than one.
    std::string About(const Module& m) const;
    void Tell(PollEvent::What kind, const Module& m, int value, bool answered) const;

    ModuleLink& link_;
    const PollerSettings settings_;
    const std::chrono::milliseconds period_;
    const std::chrono::milliseconds configEvery_;
    const std::chrono::milliseconds stale_;
    Log log_;
    Watcher watcher_;
    std::thread thread_;
    std::vector<Module> modules_;  // fixed once built

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool ended_ = false;  // no thread takes writes any more
    std::deque<Write> writes_;
    // The state file's text as last saved, and whether the last save failed (poll thread).
    std::string savedState_;
    bool saveFailing_ = false;
};

}  // namespace ctl
