#pragma once
// rq270ctl's link to the module: opened through the adapter from the link settings, closed
// when it goes. Failures throw ctl::Failure with the library's text.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "link/AinPass.h"
#include "link/ConfigTransfer.h"
#include "link/Dekl.h"
#include "link/ReadRetry.h"
#include "protocol/LinkStats.h"

namespace ctl {

struct Identity {
    std::string Name;     // eight characters, blanks kept
    std::string Version;  // four characters
    // As the program's status bar shows it: "RQ-270   v.1.03".
    std::string Text() const { return Name + " v." + Version; }
};

// A link's health counters as numbers, indexed by LinkStatsWord (protocol/LinkStats.h); false
// when its library has no Stats export.
using LinkStatsBlock = std::array<uint32_t, kLinkStatsWords>;
bool LinkStatsWords(uint8_t kind, uint32_t handle, LinkStatsBlock& words);

class ModuleLink {
  public:
    // `data` holds the link settings and must outlive the link.
    explicit ModuleLink(TData& data) : data_(data) {}
    ~ModuleLink();
    ModuleLink(const ModuleLink&) = delete;
    ModuleLink& operator=(const ModuleLink&) = delete;

    // Loads the library, opens the link and sets the speed with the reply timeout.
    void Open(uint32_t rate, uint32_t timeoutMs);
    void SetSpeed(uint32_t rate, uint32_t timeoutMs);
    // Requests through a link someone else opened and keeps (a window's): closing this one
    // leaves it open.
    void UseOpenLink(uint32_t handle);
    void Close();

    // One request to `address`; returns its Result. `b` is B0-B4 in and out.
    uint8_t Request(uint8_t address, uint8_t command, uint8_t channel, std::array<uint8_t, 5>& b);
    // Requests to the module of the link's settings, for the passes of link/ (AinPass).
    rqlink::ModuleCall ToModule() {
        return [this](uint8_t command, uint8_t channel, std::array<uint8_t, 5>& b) {
            return Request(data_.ModuleAddress, command, channel, b);
        };
    }
    // The three identity requests; returns the Result of the first that failed (0: all done).
    uint8_t ReadIdentity(uint8_t address, Identity& identity);
    // The identity of the link's module; throws Failure ("no identity from the module at
    // address N" and the library's text) when it cannot be read.
    Identity IdentityOrFail();
    // One configuration byte of the link's module; returns its Result.
    uint8_t ReadConfigByte(uint8_t address, uint8_t& value);
    // `heard` hears the Result of each request made through Request, ReadIdentity and
    // ReadConfigByte (a window counting its link's health).
    void HearEachResult(std::function<void(uint8_t result)> heard) { heard_ = std::move(heard); }
    // A read that timed out (identity, configuration, inputs, status register) is asked once
    // more, here and in the transfers through Target(); a write or a clear never is. On unless
    // turned off: a scan's probe that goes unanswered has its answer.
    void RetryTimedOutReads(bool on) { retryOn_ = on; }
    // The retries go to `counter` instead of this link's own count (a window that keeps its
    // link's health); it must outlive the link.
    void CountRetriesIn(rqlink::ReadRetry& counter) { retry_ = &counter; }
    // The requests asked once more since the link was opened (or into the counter given).
    uint32_t Retries() const { return retry_->Retries; }

    // The link's own text for a result code.
    std::string ResultText(uint8_t result) const;
    // Throws Failure: `what` and the result's text.
    [[noreturn]] void Fail(const std::string& what, uint32_t result) const;

    rqlink::LinkTarget Target() const {
        return {data_.Kind, handle_, data_.ModuleAddress, retryOn_ ? retry_ : nullptr};
    }
    // The link's health counters so far; false when its library gives none.
    bool Stats(LinkStatsBlock& words) const { return LinkStatsWords(data_.Kind, handle_, words); }
    const TData& Data() const { return data_; }

  private:
    TData& data_;
    uint32_t handle_ = 0;
    bool owned_ = true;  // closed by Close()
    std::function<void(uint8_t)> heard_;
    rqlink::ReadRetry ownRetries_;
    rqlink::ReadRetry* retry_ = &ownRetries_;
    bool retryOn_ = true;
    std::string* statsInto_ = nullptr;

  public:
    // Under --stats the counters go into `into` when the link closes, instead of standard
    // error: a run over several modules prints each module's block under its name, in order.
    // `into` must outlive the link.
    void KeepStatsIn(std::string& into) { statsInto_ = &into; }
};

// --stats: every link prints its health counters on standard error before it closes, as
// lines for people or (`json`) as one JSON object on a line.
void ReportLinkStatsAtClose(bool report, bool json);

// The health counters of an open link from its library's optional Stats export
// (protocol/LinkStats.h), with the `retries` of timed-out reads its user asked once more;
// empty when the library has no such export.
std::string LinkStatsText(uint8_t kind, uint32_t handle, bool json = false, uint32_t retries = 0);

// "COM3", "RQ-1417 192.168.0.99:5000": the link as a person names it.
std::string LinkDescription(const TData& data);

// The reply timeout for `rate`: the --timeout option, or the speed's own (as the connection
// dialog sets it).
uint32_t ReplyTimeoutMs(const TData& data, uint32_t timeoutOption);

}  // namespace ctl
