#pragma once
// What one link saw: the health counters that every link keeps, and the trace it writes when
// RQ270_TRACE names a file. The protocol core and the transports report to it as they go;
// with no trace, a report costs a counter and nothing else. Reports come under the link's
// own lock (one exchange at a time), so the monitor takes none of its own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drivers/Poll.h"
#include "drivers/ResultCodes.h"

namespace drivers {

// The environment variable that names the trace file; one ending in ".pcapng" gets a packet
// capture instead of text.
constexpr const char* kTraceVariable = "RQ270_TRACE";

// Why something that came in was not taken as the reply.
enum class Drop {
    OtherTag,       // a frame of another request of this link (a late or repeated reply)
    OtherCommand,   // the tag fits but the command does not
    OtherAddress,   // the reply of another module address
    BadCrc,         // bytes spoilt on the way
    NoFrame,        // the wrong length or start byte, or a frame cut off by a pause
    Late,           // arrived when no request of its own was waiting for it any more
    ForeignSender,  // a datagram from another address or port, or with an unknown number
};
const char* DropText(Drop why);
// "1 byte", "12 bytes": for the texts of the trace.
std::string ByteCount(size_t count);

struct LinkStats {
    uint64_t Requests = 0;
    uint64_t Successes = 0;
    uint64_t Timeouts = 0;
    uint64_t Failures = 0;  // every other outcome
    uint64_t BadCrcs = 0;
    uint64_t Stale = 0;    // dropped: other tag, other command, late
    uint64_t Foreign = 0;  // dropped: other address, foreign sender
    uint64_t NoFrames = 0;
    uint64_t Resyncs = 0;
    uint64_t Reopenings = 0;
    // Round trips of the successful requests, the latest kRoundTripWindow of them.
    uint64_t RoundTrips = 0;
    uint32_t RoundTripMedianUs = 0;
    uint32_t RoundTripP99Us = 0;
};

class TraceSink;

class LinkMonitor {
  public:
    static constexpr size_t kRoundTripWindow = 4096;

    // `link` names the link in the trace: "udp 192.168.0.99:5000", "serial /dev/ttyS0".
    explicit LinkMonitor(std::string link);
    ~LinkMonitor();
    LinkMonitor(const LinkMonitor&) = delete;
    LinkMonitor& operator=(const LinkMonitor&) = delete;

    // Starts the trace RQ270_TRACE names, if any. A file that cannot be opened is said once
    // on standard error (once per file name and process); the link works on without it.
    void TraceFromEnvironment();
    void TraceTo(const std::string& path);
    bool Tracing() const { return sink_ != nullptr; }
    const std::string& Link() const { return link_; }

    // One exchange: the request going out, what came in, and the outcome.
    void Begin(const uint8_t* request, size_t size);
    void Taken(const uint8_t* reply, size_t size);
    // `bytes` may be null when what was dropped is no frame worth showing; `detail` says more.
    void Dropped(Drop why, const uint8_t* bytes, size_t size, const std::string& detail = {});
    void Resynchronised(const std::string& why);
    void Reopened(const std::string& device, Result code);
    void End(Result code);

    LinkStats Stats() const;

  private:
    std::string link_;
    std::unique_ptr<TraceSink> sink_;
    LinkStats stats_;
    std::vector<uint32_t> roundTrips_;  // a ring of kRoundTripWindow
    size_t nextRoundTrip_ = 0;
    // The exchange under way.
    Clock::time_point started_{};
    uint32_t drops_[7] = {};
    uint32_t resyncs_ = 0;
    uint32_t reopenings_ = 0;
};

}  // namespace drivers
