#pragma once
// The gateway's poll thread: the only one that makes module requests. It reads the module
// again and again and keeps the latest values; a coil write from a client is handed to it and
// done between two polls, so the link never carries two requests at once.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "gateway/ModbusMap.h"

namespace ctl {

class ModuleLink;

class ServePoller {
  public:
    using Log = std::function<void(const std::string&)>;
    // `link` is open; `pollMs` 0 polls as fast as the link answers.
    ServePoller(ModuleLink& link, uint32_t pollMs, Log log);
    ~ServePoller();  // stops the thread
    ServePoller(const ServePoller&) = delete;
    ServePoller& operator=(const ServePoller&) = delete;

    void Start();
    void Stop();

    // The latest values and their age in ms (kAgeUnknown before the first whole poll).
    ModuleSnapshot Latest(uint32_t& ageMs) const;

    enum class WriteOutcome {
        Written,
        Failed,  // the module did not take it, or the gateway is stopping
        Busy,    // another program is writing to the module: nothing was sent
    };
    // Sets the outputs of `mask` to those of `values`, the others kept: one WriteChannel of
    // the whole word, done by the poll thread while it holds the module's write lock (taken
    // for this write alone, without waiting). Returns once the module took it, or failed or
    // was refused with the cause in `error`.
    WriteOutcome WriteOutputs(uint32_t mask, uint32_t values, std::string& error);

  private:
    void Run();
    // Identity, address, speed and the inputs' configuration; false on a failed request.
    bool Prepare(ModuleSnapshot& next, std::string& error);
    // One pass over the inputs; each value goes into the latest ones as soon as it is read.
    bool Poll(std::string& error);
    // One request of the pass: ReadChannel or ReadStatus, B1-B4 into `bytes`.
    uint8_t Read(uint8_t command, uint8_t channel, std::array<uint8_t, 4>& bytes);
    void DoPendingWrite(std::unique_lock<std::mutex>& lock);

    ModuleLink& link_;
    const std::chrono::milliseconds period_;
    Log log_;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool prepared_ = false;
    bool failing_ = false;
    ModuleSnapshot latest_;
    // When the module's reply with each polled value (AIN0-5, DIN, status) came; the data's
    // age is that of the oldest. Unset until the value was read once.
    static constexpr int kPolledValues = kMapAnalogInputs + 2;
    std::array<std::optional<std::chrono::steady_clock::time_point>, kPolledValues> readAt_{};

    // The one write waiting for the poll thread, and its outcome.
    struct Write {
        bool Pending = false;
        bool Done = false;
        bool Ok = false;
        bool Busy = false;
        uint32_t Mask = 0;
        uint32_t Values = 0;
        std::string Error;
    } write_;
    std::condition_variable written_;
    bool doutWritten_ = false;  // latest_.Dout is a word the gateway wrote
};

}  // namespace ctl
