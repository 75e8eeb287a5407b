#include "gateway/ServePoller.h"

#include <array>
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
}  // namespace

ServePoller::ServePoller(ModuleLink& link, uint32_t pollMs, Log log)
    : link_(link), period_(pollMs), log_(std::move(log)) {}

ServePoller::~ServePoller() {
    Stop();
}

void ServePoller::Start() {
    thread_ = std::thread([this] { Run(); });
}

void ServePoller::Stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    written_.notify_all();
    if (thread_.joinable()) thread_.join();
}

ModuleSnapshot ServePoller::Latest(uint32_t& ageMs) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    ageMs = kAgeUnknown;
    std::optional<std::chrono::steady_clock::time_point> oldest;
    for (const auto& at : readAt_) {
        if (!at) return latest_;
        if (!oldest || *at < *oldest) oldest = at;
    }
    const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - *oldest)
                         .count();
    ageMs = age >= static_cast<int64_t>(kAgeUnknown) ? kAgeUnknown - 1 : static_cast<uint32_t>(age);
    return latest_;
}

ServePoller::WriteOutcome ServePoller::WriteOutputs(uint32_t mask, uint32_t values,
                                                    std::string& error) {
    std::unique_lock<std::mutex> lock(mutex_);
    // One write at a time; a second client waits for the first to be done.
    written_.wait(lock, [this] { return stop_ || !write_.Pending; });
    if (stop_) {
        error = Tr("the gateway is stopping");
        return WriteOutcome::Failed;
    }
    write_ = Write{true, false, false, false, mask, values, {}};
    wake_.notify_all();
    written_.wait(lock, [this] { return stop_ || write_.Done; });
    const WriteOutcome outcome = !write_.Done  ? WriteOutcome::Failed
                                 : write_.Ok   ? WriteOutcome::Written
                                 : write_.Busy ? WriteOutcome::Busy
                                               : WriteOutcome::Failed;
    error = write_.Done ? write_.Error : Tr("the gateway is stopping");
    write_.Pending = false;
    written_.notify_all();
    return outcome;
}

void ServePoller::DoPendingWrite(std::unique_lock<std::mutex>& lock) {
    if (!write_.Pending || write_.Done) return;
    // The whole word from the outputs as last written, so that writes of different coils
    // add up rather than undo one another.
    const uint32_t word = (latest_.Dout & ~write_.Mask) | (write_.Values & write_.Mask);
    const std::optional<std::string> before =
        doutWritten_ ? std::optional<std::string>(WordText(latest_.Dout)) : std::nullopt;
    lock.unlock();
    // The lock is the gateway's for this write alone: while another program writes to the
    // module the client is told the server is busy, and nothing is sent.
    ModuleWrite guard(link_.Data(), "rq270ctl", "serve");
    guard.WarnTo(log_);
    std::string refused;
    if (!guard.TryLock(refused)) {
        lock.lock();
        write_.Done = true;
        write_.Ok = false;
        write_.Busy = true;
        write_.Error = refused;
        written_.notify_all();
        return;
    }
    std::array<uint8_t, 5> b{0, SignalWordByte(word, 0), SignalWordByte(word, 1),
                             SignalWordByte(word, 2), SignalWordByte(word, 3)};
    guard.Begin({{"dout", before, WordText(word)}});
    const uint8_t result =
        link_.Request(link_.Data().ModuleAddress, WriteChannel, kDigitalChannel, b);
    const std::string error = result == kResultOk ? std::string() : link_.ResultText(result);
    if (result == kResultOk)
        guard.RecordDone();
    else
        guard.RecordFailed(error);
    lock.lock();
    if (result == kResultOk) doutWritten_ = true;
    if (result == kResultOk) latest_.Dout = word;
    write_.Done = true;
    write_.Ok = result == kResultOk;
    write_.Error = error;
    written_.notify_all();
}

bool ServePoller::Prepare(ModuleSnapshot& next, std::string& error) {
    const uint8_t address = link_.Data().ModuleAddress;
    Identity identity;
    uint8_t result = link_.ReadIdentity(address, identity);
    if (result != kResultOk) {
        error = link_.ResultText(result);
        return false;
    }
    next.Name = identity.Name;
    next.Version = identity.Version;
    next.Address = address;
    next.Baud = link_.Data().BaudRate;
    // The units and ranges from the inputs' configuration bytes, once, as the live window.
    for (int i = 0; i < kMapAnalogInputs; ++i) {
        result = link_.ReadConfigByte(static_cast<uint8_t>(i), next.Config[i]);
        if (result != kResultOk) {
            error = link_.ResultText(result);
            return false;
        }
    }
    return true;
}

uint8_t ServePoller::Read(uint8_t command, uint8_t channel, std::array<uint8_t, 4>& bytes) {
    std::array<uint8_t, 5> b{};
    const uint8_t result = link_.Request(link_.Data().ModuleAddress, command, channel, b);
    bytes = {b[1], b[2], b[3], b[4]};
    return result;
}

bool ServePoller::Poll(std::string& error) {
    for (int k = 0; k < kPolledValues; ++k) {
        const bool analog = k < kMapAnalogInputs;
        const bool din = k == kMapAnalogInputs;
        std::array<uint8_t, 4> b{};
        const uint8_t result = Read(analog || din ? ReadChannel : ReadStatus,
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
        const std::lock_guard<std::mutex> lock(mutex_);
        if (analog) {
            latest_.Raw[k] = b;
            latest_.Ain[k] =
                rqlink::AinValueOf(b[0], b[1], b[2], b[3], rqlink::AinUnitText(latest_.Config[k]))
                    .Value;
        } else {
            (din ? latest_.Din : latest_.Status) = SignalWordFromBytes(b[0], b[1], b[2], b[3]);
        }
        readAt_[k] = std::chrono::steady_clock::now();
    }
    return true;
}

void ServePoller::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
        DoPendingWrite(lock);
        const bool prepared = prepared_;
        lock.unlock();
        std::string error;
        bool ok = prepared;
        if (!prepared) {
            ModuleSnapshot identity;
            ok = Prepare(identity, error);
            lock.lock();
            if (ok) {
                latest_.Name = identity.Name;
                latest_.Version = identity.Version;
                latest_.Address = identity.Address;
                latest_.Baud = identity.Baud;
                latest_.Config = identity.Config;
                prepared_ = true;
            }
            lock.unlock();
        }
        ok = ok && Poll(error);
        lock.lock();
        if (ok) {
            if (failing_) log_(Tr("the module answers again"));
            failing_ = false;
        } else {
            ++latest_.FailedPolls;
            if (!failing_) log_(Format(Tr("the module does not answer: %s"), {error}));
            failing_ = true;
        }
        next += period_;
        const auto now = std::chrono::steady_clock::now();
        if (next < now) next = now;
        // A link that fails at once would otherwise be asked again without a pause.
        if (!ok && next < now + kRetryPause) next = now + kRetryPause;
        // Woken early by a write or by the stop.
        wake_.wait_until(lock, next, [this] { return stop_ || (write_.Pending && !write_.Done); });
    }
    // A write still waiting is answered as failed.
    if (write_.Pending && !write_.Done) {
        write_.Done = true;
        write_.Error = Tr("the gateway is stopping");
        written_.notify_all();
    }
}

}  // namespace ctl
