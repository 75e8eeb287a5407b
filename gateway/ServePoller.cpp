/*
 * Polls the modules of one link in turn on a single thread and sends the writes to their outputs
 * between the read requests, so that only this thread talks on the link. Other threads take copies
 * through Latest and queue work through SubmitWrite. The shared state is under mutex_, which is
 * released before bus requests, file access, logging and callbacks. Since outputs are not read
 * back, the last confirmed word is kept in memory and in the state file, and becomes unknown
 * whenever the module may hold another. Start loads that file before the thread runs; Stop joins
 * the thread.
 */
#include "gateway/ServePoller.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "link/AnalogValue.h"
#include "link/ConfigTransfer.h"
#include "link/Txxx417.h"
#include "service/MessageText.h"
#include "service/ModuleLink.h"
#include "service/ModuleWrite.h"

namespace ctl {

namespace {

constexpr std::chrono::milliseconds kRetryPause{100};
// A safe word the module did not take is written again after this.
constexpr std::chrono::seconds kWatchdogRetry{1};
constexpr uint32_t kAllOutputs = 0xFFFFFFFF;
constexpr uint32_t kMinStaleMs = 1000;
// A request and its reply on the line: 12 bytes each of 10 bits.
constexpr uint32_t kLineBitsPerExchange = 2 * 12 * 10;
constexpr uint32_t kPolledRequests = 8;

std::string UnknownText() {
    return Tr("the outputs are unknown until all 32 coils are written at once");
}

std::string IdentityText(const std::string& name, const std::string& version) {
    return "\"" + Printable(name) + "\" " + Printable(version);
}

}  // namespace

// Three times the longer of the poll period and the line time of a whole pass, plus one exchange.
// At 9600 baud an exchange is 240 bits or 25 ms, so a pass over one module takes 200 ms; polled
// each 1000 ms it gives 3025 ms. Ten modules need 2000 ms a pass and get 6025 ms.
uint32_t DefaultStaleMs(uint32_t pollMs, uint32_t baud, std::size_t modules) {
    // Rounded up to whole milliseconds; a baud rate of 0 counts as no line time instead of
    // dividing by zero.
    const uint64_t roundTrip = baud == 0 ? 0 : (kLineBitsPerExchange * 1000ull + baud - 1) / baud;
    const uint64_t pass = roundTrip * kPolledRequests * std::max<std::size_t>(modules, 1);
    const uint64_t stale = 3 * std::max<uint64_t>(pollMs, pass) + roundTrip;
    // A fast setup is raised to 1000 ms: 100 ms polls of one module at 9600 baud would give 625.
    // The upper bound stays below the value that marks an unknown age.
    return static_cast<uint32_t>(std::clamp<uint64_t>(stale, kMinStaleMs, kAgeUnknown - 1));
}

// The members after settings_ read it rather than the parameter, which has been moved from, so
// settings_ must be declared before them in the class.
ServePoller::ServePoller(ModuleLink& link, std::vector<uint8_t> addresses, PollerSettings settings,
                         Log log)
    : link_(link),
      settings_(std::move(settings)),
      period_(settings_.PollMs),
      configEvery_(settings_.ConfigEveryMs),
      stale_(settings_.StaleMs.value_or(
          DefaultStaleMs(settings_.PollMs, link.Data().BaudRate, addresses.size()))),
      log_(std::move(log)) {
    for (const uint8_t address : addresses) {
        // A repeated address is skipped: Find returns the first match, so a second entry would be
        // polled but never found.
        if (Find(address) != nullptr) continue;
        Module m;
        m.Values.Address = address;
        m.Values.Baud = link_.Data().BaudRate;
        // The link's data with this module's own address gives the description that the state
        // file's entry must match later.
        TData data = link_.Data();
        data.ModuleAddress = address;
        m.Target = ModuleDescription(data);
        // The list is filled here and never changed afterwards, which is why references to its
        // modules, and lookups of their addresses, hold without the lock.
        modules_.push_back(std::move(m));
    }
}

ServePoller::~ServePoller() {
    Stop();
}

void ServePoller::Start() {
    // Before the thread exists, so that the first queued write already finds the words taken from
    // the file.
    LoadState();
    const auto now = Clock::now();
    if (settings_.WatchdogS) {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Armed from the start: if no client ever writes, the safe word still goes out WatchdogS
        // seconds from now.
        for (Module& m : modules_) m.WatchdogAt = now + std::chrono::seconds(*settings_.WatchdogS);
    }
    thread_ = std::thread([this] { Run(); });
}

// May be called again, as the destructor does after an explicit Stop: the thread is then no longer
// joinable and the queue is empty.
void ServePoller::Stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    // Run empties the queue when it ends; this covers a poller that was never started. The
    // callbacks run after the lock is released, so that they may call back into the poller.
    std::deque<Write> left;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        left.swap(writes_);
    }
    for (Write& w : left) w.Done(WriteOutcome::Failed, Tr("the gateway is stopping"));
}

ServePoller::Module* ServePoller::Find(uint8_t address) {
    for (Module& m : modules_)
        if (m.Values.Address == address) return &m;
    return nullptr;
}

const ServePoller::Module* ServePoller::Find(uint8_t address) const {
    for (const Module& m : modules_)
        if (m.Values.Address == address) return &m;
    return nullptr;
}

// Only a link with several modules needs the address in its log lines; with one the prefix is
// empty.
std::string ServePoller::About(const Module& m) const {
    if (modules_.size() < 2) return std::string();
    return Format(Tr("address %s: "), {std::to_string(m.Values.Address)});
}

// Called without mutex_ held, so the watcher may call Latest. The watcher itself is read without a
// lock and so has to be set before Start.
void ServePoller::Tell(PollEvent::What kind, const Module& m, int value, bool answered) const {
    if (!watcher_) return;
    PollEvent event;
    event.Kind = kind;
    event.Address = m.Values.Address;
    event.Value = value;
    event.Answered = answered;
    event.At = std::chrono::system_clock::now();
    watcher_(event);
}

ModuleSnapshot ServePoller::Latest(uint8_t address) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Under the lock, so that no value read meanwhile is younger than now.
    const auto now = Clock::now();
    const Module* m = Find(address);
    // An address not served gives a snapshot with nothing but its address filled in, not an error.
    if (m == nullptr) {
        ModuleSnapshot none;
        none.Address = address;
        return none;
    }
    ModuleSnapshot s = m->Values;
    // Judged at the time of the call and not stored, so values turn stale by themselves when the
    // polls stop succeeding.
    const auto quality = [&](int k) {
        if (!m->ReadAt[k]) return ValueQuality::NotRead;
        return now - *m->ReadAt[k] > stale_ ? ValueQuality::Stale : ValueQuality::Good;
    };
    for (int i = 0; i < kMapAnalogInputs; ++i) {
        s.AinQuality[i] = quality(i);
        // Only a fresh value is tested against its range; an old one outside it is still reported
        // as stale.
        if (s.AinQuality[i] == ValueQuality::Good && OutsideRange(s.Config[i], s.Ain[i]))
            s.AinQuality[i] = ValueQuality::OutOfRange;
    }
    s.DinQuality = quality(kDinValue);
    s.StatusQuality = quality(kStatusValue);
    // The snapshot is as old as its oldest value: with reads 200 and 900 ms ago the age is 900.
    // One value never read makes the whole age unknown.
    std::optional<Clock::time_point> oldest;
    s.AgeMs = kAgeUnknown;
    for (const auto& at : m->ReadAt) {
        if (!at) {
            oldest.reset();
            break;
        }
        if (!oldest || *at < *oldest) oldest = at;
    }
    if (oldest) {
        const auto age =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - *oldest).count();
        // kAgeUnknown is reserved, so a real age that reaches it is told as one less.
        s.AgeMs =
            age >= static_cast<int64_t>(kAgeUnknown) ? kAgeUnknown - 1 : static_cast<uint32_t>(age);
    }
    s.OutputsKnown = OutputsKnown(*m);
    // The 0 only fills the field; a reader has to look at OutputsKnown before using the word.
    s.Dout = s.OutputsKnown ? *m->Dout : 0;
    return s;
}

// `done` is called from the poll thread once the write is settled, or right here on the caller's
// thread when the write is refused. It must therefore cope with being called before this method
// returns.
void ServePoller::SubmitWrite(uint8_t address, uint32_t mask, uint32_t values, WriteDone done) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!ended_ && Find(address) != nullptr) {
            // `done` is moved only on this path, which returns, so it is still whole for the
            // refusal below.
            writes_.push_back(Write{address, mask, values, std::move(done)});
            wake_.notify_all();
            return;
        }
    }
    done(WriteOutcome::Failed,
         Find(address) == nullptr
             ? Format(Tr("no module at address %s is served"), {std::to_string(address)})
             : Tr("the gateway is stopping"));
}

// Takes one write at a time and releases the lock while it is on the line, so clients can queue
// more meanwhile. On a stop the rest stay queued, to be answered as failed when Run ends.
void ServePoller::RunQueuedWrites() {
    for (;;) {
        Write w;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (stop_ || writes_.empty()) return;
            w = std::move(writes_.front());
            writes_.pop_front();
        }
        std::string error;
        // Find cannot return null here: SubmitWrite queues only addresses that are served.
        const WriteOutcome outcome = DoWrite(*Find(w.Address), w.Mask, w.Values, false, error);
        if (outcome == WriteOutcome::Written && settings_.WatchdogS) {
            const std::lock_guard<std::mutex> lock(mutex_);
            Module& m = *Find(w.Address);
            // Only a confirmed client write moves the deadline; a busy or failed one does not. It
            // also arms the watchdog again after the safe word went out and disarmed it.
            m.WatchdogAt = Clock::now() + std::chrono::seconds(*settings_.WatchdogS);
            m.WatchdogFailing = false;
        }
        w.Done(outcome, error);
    }
}

// Forms the whole word, takes the module's write lock, saves the state as unknown, sends the word,
// then stores and saves the result. Returning before the request leaves the known word as it was,
// since nothing was sent. Returning after it settles the word either way: confirmed or unknown.
ServePoller::WriteOutcome ServePoller::DoWrite(Module& m, uint32_t mask, uint32_t values,
                                               bool watchdog, std::string& error) {
    uint32_t word = values;
    std::optional<std::string> before;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const bool known = OutputsKnown(m);
        // A write of all 32 outputs needs no earlier word, so it is the way out of the unknown
        // state.
        if (mask != kAllOutputs && !known) {
            error = UnknownText();
            return WriteOutcome::Unknown;
        }
        // The whole word from the outputs as last written, so that writes of different coils
        // add up rather than undo one another.
        if (known) {
            // With 0x00000D00 kept, mask 0x0000000F and values 0x00000005 the word is 0x00000D05:
            // the masked bits are replaced, the others stay.
            word = (*m.Dout & ~mask) | (values & mask);
            before = WordText(*m.Dout);
        }
    }
    TData data = link_.Data();
    data.ModuleAddress = m.Values.Address;
    // The lock is the gateway's for this write alone: while another program writes to the
    // module the client is told the server is busy, and nothing is sent.
    ModuleWrite guard(data, "rq270ctl", watchdog ? "serve --output-watchdog" : "serve");
    guard.WarnTo(log_);
    if (!guard.TryLock(error)) return WriteOutcome::Busy;
    if (!settings_.StateFile.empty()) {
        // The file says unknown while the write is on its way: stopped in the middle, the
        // gateway must not take the old word for the module's at its next start.
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            // While this is set SaveState writes "unknown" for the module, whatever word is in
            // memory.
            m.Writing = true;
        }
        std::string cause;
        if (!SaveState(cause)) {
            // A client's write is given up when the file cannot be marked: sent anyway, it could
            // leave the old word in the file as if it still applied.
            if (!watchdog) {
                const std::lock_guard<std::mutex> lock(mutex_);
                m.Writing = false;
                error = Format(Tr("the outputs' state cannot be kept: %s"), {cause});
                return WriteOutcome::Failed;
            }
            // The safe outputs go out all the same; the file, which would tell the old word
            // after a restart, goes.
            log_(Format(Tr("the outputs' state cannot be kept: %s"), {cause}));
            // With the file gone the remembered text must go too, or SaveState would find an equal
            // text and not write the file again.
            if (std::remove(settings_.StateFile.c_str()) == 0) savedState_.clear();
        }
    }
    std::array<uint8_t, 5> b{0, SignalWordByte(word, 0), SignalWordByte(word, 1),
                             SignalWordByte(word, 2), SignalWordByte(word, 3)};
    guard.Begin({{"dout", before, WordText(word)}});
    const uint8_t result = link_.Request(m.Values.Address, WriteChannel, kDigitalChannel, b);
    const bool ok = result == kResultOk;
    error = ok ? std::string() : link_.ResultText(result);
    if (ok)
        guard.RecordDone();
    else
        guard.RecordFailed(error);
    bool wasKnown = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Asked before the word changes, so that its loss is logged once and not after each
        // further failure.
        wasKnown = OutputsKnown(m);
        m.Writing = false;
        // A write the module did not confirm may have been taken or not: the word is
        // unknown until a write of all 32 outputs.
        if (ok)
            m.Dout = word;
        else
            m.Dout.reset();
        // The word from the file is settled by this write, replaced or made unknown, so Prepare
        // must no longer compare its identity.
        m.FromFile.reset();
    }
    if (!ok && wasKnown) log_(About(m) + UnknownText());
    // Follows the clearing of Writing, so that the file now gets the confirmed word in place of
    // "unknown".
    KeepState();
    Tell(PollEvent::What::Written, m, 0, ok);
    return ok ? WriteOutcome::Written : WriteOutcome::Failed;
}

// Sends the safe word to each module whose deadline has passed. Success disarms the deadline until
// a client writes again; a failure sets a new one a second later.
void ServePoller::RunWatchdogs() {
    if (!settings_.WatchdogS) return;
    for (Module& m : modules_) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (stop_ || !m.WatchdogAt || Clock::now() < *m.WatchdogAt) continue;
        }
        std::string error;
        // All outputs at once, so it works when the current word is unknown. Client writes run on
        // this same thread and cannot slip in between the deadline check and this write.
        const WriteOutcome outcome = DoWrite(m, kAllOutputs, settings_.SafeOutputs, true, error);
        const std::string seconds = std::to_string(*settings_.WatchdogS);
        const std::string safe = WordText(settings_.SafeOutputs);
        std::string line;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (outcome == WriteOutcome::Written) {
                m.WatchdogAt.reset();
                m.WatchdogFailing = false;
                line = Format(Tr("no client wrote for %s s: the outputs went to the safe word %s"),
                              {seconds, safe});
            } else {
                m.WatchdogAt = Clock::now() + kWatchdogRetry;
                // Logged at the first failure only; the retries each second stay silent until one
                // succeeds.
                if (!m.WatchdogFailing)
                    line = Format(Tr("no client wrote for %s s, but the safe word %s was not "
                                     "written: %s"),
                                  {seconds, safe, error});
                m.WatchdogFailing = true;
            }
        }
        if (!line.empty()) log_(About(m) + line);
    }
}

// Queued writes go out before each read, so that a client waits for about one exchange and not for
// the rest of the pass. `b` carries the request out and the reply back.
uint8_t ServePoller::Ask(Module& m, uint8_t command, uint8_t channel, std::array<uint8_t, 5>& b) {
    RunQueuedWrites();
    return link_.Request(m.Values.Address, command, channel, b);
}

// Reads the identity and all configuration bytes first and changes the module only when everything
// has arrived. A failure halfway leaves the earlier identity, ranges and outputs in place.
bool ServePoller::Prepare(Module& m, std::string& error) {
    const uint8_t address = m.Values.Address;
    RunQueuedWrites();
    Identity identity;
    uint8_t result = link_.ReadIdentity(address, identity);
    if (result != kResultOk) {
        error = link_.ResultText(result);
        return false;
    }
    // The units and ranges from the inputs' configuration bytes, as the live window.
    std::array<uint8_t, kMapAnalogInputs> config{};
    for (int i = 0; i < kMapAnalogInputs; ++i) {
        std::array<uint8_t, 5> b{0, static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0, 0};
        result = Ask(m, ReadConfig, 0, b);
        if (result != kResultOk) {
            error = link_.ResultText(result);
            return false;
        }
        config[i] = b[3];
    }
    std::vector<std::string> lines;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ModuleSnapshot& v = m.Values;
        // Before the first identity has been read there is nothing to compare with, so the first
        // answer after a start never counts as a change.
        const bool another =
            m.IdentityRead && (identity.Name != v.Name || identity.Version != v.Version);
        if (another) {
            // Another module at the address: nothing read of the one before is its value, and
            // the outputs written to that one are not this one's.
            ++v.IdentityChanges;
            lines.push_back(About(m) + Format(Tr("another module answers: %s, before %s"),
                                              {IdentityText(identity.Name, identity.Version),
                                               IdentityText(v.Name, v.Version)}));
            // With no read times Latest calls each value NotRead until the next poll brings it,
            // although the old numbers are still in the snapshot.
            m.ReadAt = {};
            // Asked before the reset on the next line, after which the loss could no longer be
            // noticed.
            if (OutputsKnown(m)) lines.push_back(About(m) + UnknownText());
            m.Dout.reset();
        } else if (m.IdentityRead) {
            for (int i = 0; i < kMapAnalogInputs; ++i) {
                if (config[i] == v.Config[i]) continue;
                // A value read in the old range or unit is not one of the new: read again.
                m.ReadAt[i].reset();
                lines.push_back(About(m) +
                                Format(Tr("AIN%s: its configuration changed (range %s, unit %s)"),
                                       {std::to_string(i), std::to_string(config[i] & 0x0F),
                                        rqlink::AinUnitText(config[i])}));
            }
        }
        // FromFile is set together with Dout and cleared whenever a write settles the word, so
        // Dout has a value here.
        if (m.FromFile) {
            // The kept word is this module's only when it answers as the one it was written to.
            const KeptOutputs& kept = *m.FromFile;
            if (identity.Name == kept.Name && identity.Version == kept.Version) {
                lines.push_back(About(m) +
                                Format(Tr("the outputs kept in %s apply: %s"),
                                       {Printable(settings_.StateFile), WordText(*m.Dout)}));
            } else {
                lines.push_back(
                    About(m) +
                    Format(Tr("the outputs kept in %s are those of %s, but "
                              "%s answers: %s"),
                           {Printable(settings_.StateFile), IdentityText(kept.Name, kept.Version),
                            IdentityText(identity.Name, identity.Version), UnknownText()}));
                m.Dout.reset();
            }
            m.FromFile.reset();
        }
        // Stored only after the comparisons above, which need the earlier identity and
        // configuration.
        v.Name = identity.Name;
        v.Version = identity.Version;
        v.Config = config;
        m.IdentityRead = true;
        m.ConfigDue = false;
        m.ConfigAt = Clock::now();
    }
    // The lines were collected under the lock and are logged after it, so that a slow log does not
    // hold up Latest or SubmitWrite.
    for (const std::string& line : lines) log_(line);
    // The file follows the identity it names.
    KeepState();
    return true;
}

// Asks for the analog inputs first, then the digital inputs, then the status; `k` is also the
// index into ReadAt. The first failure ends the round: values already read keep their new times
// while the others go on ageing.
bool ServePoller::Poll(Module& m, std::string& error) {
    for (int k = 0; k < kPolledValues; ++k) {
        const bool analog = k < kMapAnalogInputs;
        const bool din = k == kDinValue;
        std::array<uint8_t, 5> b{};
        const uint8_t result = Ask(m, analog || din ? ReadChannel : ReadStatus,
                                   analog ? static_cast<uint8_t>(k)
                                   : din  ? kDigitalChannel
                                          : 0,
                                   b);
        if (result != kResultOk) {
            error = (analog ? "AIN" + std::to_string(k)
                     : din  ? "DIN"
                            : "status") +
                    std::string(": ") + link_.ResultText(result);
            return false;
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ModuleSnapshot& v = m.Values;
            if (analog) {
                v.Raw[k] = {b[1], b[2], b[3], b[4]};
                // The unit comes from the configuration byte that Prepare stored, which is why
                // Prepare goes first when it is due.
                v.Ain[k] =
                    rqlink::AinValueOf(b[1], b[2], b[3], b[4], rqlink::AinUnitText(v.Config[k]))
                        .Value;
            } else {
                (din ? v.Din : v.Status) = SignalWordFromBytes(b[1], b[2], b[3], b[4]);
            }
            // Set under the same lock as the value, so that Latest never pairs a new value with an
            // old time.
            m.ReadAt[k] = Clock::now();
        }
        Tell(PollEvent::What::Value, m, k, true);
    }
    return true;
}

// One visit to a module: the configuration when its time has come or after a failure, then the
// values. The log gets a line only when the module stops answering or answers again, not at each
// failed visit.
void ServePoller::PollModule(Module& m) {
    bool due = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        due = m.ConfigDue || Clock::now() - m.ConfigAt >= configEvery_;
    }
    std::string error;
    // When Prepare fails the values are not asked for, so that they are not read under ranges that
    // may no longer hold.
    const bool ok = (!due || Prepare(m, error)) && Poll(m, error);
    std::string line;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (ok) {
            if (m.Failing) line = About(m) + Tr("the module answers again");
            m.Failing = false;
        } else {
            ++m.Values.FailedPolls;
            // Whoever answers next may be another module, or the same one set up anew.
            m.ConfigDue = true;
            if (!m.Failing) line = About(m) + Format(Tr("the module does not answer: %s"), {error});
            m.Failing = true;
        }
    }
    if (!line.empty()) log_(line);
    // Comes after the Value events of the same visit and tells the watcher whether the module
    // answered all of it.
    Tell(PollEvent::What::Pass, m, 0, ok);
}

// Visits each module once per pass, then waits for the next one while serving writes and
// watchdogs. A stop is noticed between modules and during the wait; a request already on the line
// is finished first.
void ServePoller::Run() {
    auto next = Clock::now();
    const auto stopping = [this] {
        const std::lock_guard<std::mutex> lock(mutex_);
        return stop_;
    };
    while (!stopping()) {
        bool anyFailing = false;
        for (Module& m : modules_) {
            if (stopping()) break;
            PollModule(m);
            RunWatchdogs();
            // Taken only after the two calls above, which lock mutex_ themselves and would block
            // for good if it were already held.
            const std::lock_guard<std::mutex> lock(mutex_);
            anyFailing = anyFailing || m.Failing;
        }
        // Counted from the planned time and not from the end of the pass, so the period does not
        // drift.
        next += period_;
        const auto now = Clock::now();
        // A pass that overran is not made up for: with a period of 1000 ms and a pass of 1300 ms,
        // `next` lies 300 ms back and is moved to now instead of causing a burst of passes.
        if (next < now) next = now;
        // A link that fails at once would otherwise be asked again without a pause.
        if (anyFailing && next < now + kRetryPause) next = now + kRetryPause;
        // Until the next pass: the writes as they come, the watchdog when it is due.
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            auto until = next;
            for (const Module& m : modules_)
                if (m.WatchdogAt && *m.WatchdogAt < until) until = *m.WatchdogAt;
            // Wakes for a stop, a queued write, the nearest watchdog deadline or the next pass,
            // whichever comes first.
            wake_.wait_until(lock, until, [this] { return stop_ || !writes_.empty(); });
            if (stop_) break;
            // Released because the two calls below take the lock themselves.
            lock.unlock();
            // The queue goes before the watchdogs, so that a client's write already waiting moves
            // the deadline before it is checked.
            RunQueuedWrites();
            RunWatchdogs();
            if (Clock::now() >= next) break;
        }
    }
    // The writes still waiting are answered as failed.
    std::deque<Write> left;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Set under the same lock that empties the queue: SubmitWrite checks it there, so no write
        // can enter afterwards and wait for an answer that never comes.
        ended_ = true;
        left.swap(writes_);
    }
    for (Write& w : left) w.Done(WriteOutcome::Failed, Tr("the gateway is stopping"));
}

// Takes the kept words as provisional: Prepare confirms or drops them once the module has
// answered. Without a usable file, or without a matching entry, the outputs start unknown and the
// log says why.
void ServePoller::LoadState() {
    if (settings_.StateFile.empty()) return;
    const std::string file = Printable(settings_.StateFile);
    OutputStates states;
    std::string error;
    const StateRead read = ReadOutputState(settings_.StateFile, states, error);
    if (read == StateRead::Missing) {
        log_(Format(Tr("the state file %s does not exist yet: %s"), {file, UnknownText()}));
        return;
    }
    if (read == StateRead::Unusable) {
        log_(Format(Tr("the state file cannot be used: %s; %s"), {error, UnknownText()}));
        return;
    }
    std::vector<std::string> lines;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (Module& m : modules_) {
            const auto entry = states.find(m.Values.Address);
            const std::string unknown = UnknownText();
            if (entry == states.end()) {
                lines.push_back(
                    About(m) + Format(Tr("%s has no entry for %s: %s"), {file, m.Target, unknown}));
            } else if (entry->second.Target != m.Target) {
                lines.push_back(About(m) +
                                Format(Tr("%s is of %s, not of %s: %s"),
                                       {file, Printable(entry->second.Target), m.Target, unknown}));
            } else if (!entry->second.Dout) {
                lines.push_back(About(m) +
                                Format(Tr("%s says a write to %s was on its way or failed: %s"),
                                       {file, m.Target, unknown}));
            } else {
                // Taken once the module answers as the one it was written to.
                m.Dout = entry->second.Dout;
                // Marks the word as not yet confirmed and keeps the identity that Prepare compares
                // with the module's answer.
                m.FromFile = entry->second;
            }
        }
    }
    for (const std::string& line : lines) log_(line);
}

// Used where the word has already been settled, so a failed save can only be logged. saveFailing_
// limits this to the first of a row of failures.
void ServePoller::KeepState() {
    if (settings_.StateFile.empty()) return;
    std::string cause;
    const bool saved = SaveState(cause);
    if (!saved && !saveFailing_) log_(Format(Tr("the outputs' state cannot be kept: %s"), {cause}));
    saveFailing_ = !saved;
}

bool ServePoller::SaveState(std::string& error) {
    // Built from the served modules alone, so entries for other addresses disappear from the file
    // at the next save.
    OutputStates states;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (const Module& m : modules_) {
            KeptOutputs kept;
            kept.Target = m.Target;
            if (m.FromFile) {
                // Until the module has confirmed it, the entry goes back as it was read, with its
                // old identity. A save made for another module therefore does not attach the word
                // to the wrong name.
                kept = *m.FromFile;
            } else {
                kept.Name = m.Values.Name;
                kept.Version = m.Values.Version;
                kept.Dout = m.Dout;
            }
            if (m.Writing) kept.Dout.reset();
            states[m.Values.Address] = kept;
        }
    }
    const std::string text = OutputStateText(states);
    // Prepare asks for a save each time it succeeds; an unchanged text spares the disk.
    if (text == savedState_) return true;
    if (!SaveOutputState(settings_.StateFile, states, error)) return false;
    // Remembered only after a successful save, so that a failed one is tried again at the next
    // call.
    savedState_ = text;
    return true;
}

}  // namespace ctl
