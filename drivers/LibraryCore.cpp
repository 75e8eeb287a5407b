#include "drivers/LibraryCore.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "drivers/ExportGuard.h"
#include "drivers/Frame.h"
#include "drivers/LinkMonitor.h"
#include "drivers/Protocol.h"
#include "drivers/ResultCodes.h"
#include "drivers/SerialTransport.h"
#include "drivers/UdpTransport.h"
#include "platform/Cp1250.h"
#include "protocol/LibraryExports.h"
#include "protocol/LinkStats.h"
#include "protocol/ParamBlock.h"

namespace drivers {
namespace {

// Longest IP text looked at; anything longer is no address anyway.
constexpr size_t kMaxIpText = 64;
// Longest wait for one reply, whatever SetConfig asked for.
constexpr uint32_t kMaxTimeoutMs = 600000;

struct Link {
    explicit Link(std::string name) : monitor(std::move(name)) {}
    LinkMonitor monitor;  // outlives the transport, which reports to it
    std::unique_ptr<Transport> transport;
    std::mutex mutex;  // one exchange at a time on one link
    uint32_t speed = 9600;
    uint32_t timeMs = kDefaultTimeoutMs;
    uint32_t mode = 0;
    uint32_t udpTimeoutMs = 0;  // LAN only; 0 = timeMs
    uint32_t waitUs = 0;        // SetWait's, until the next SetConfig; 0 = none
};

// Maps handles to links. Its mutex guards the map and next_ only; what is inside a Link is guarded
// by the link's own mutex.
class LinkTable {
  public:
    Result Add(std::shared_ptr<Link> link, uint32_t& handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (links_.size() >= kMaxLinks) return Result::TooManyLinks;
        // Handles are not reused at once, so a stale handle does not reach a new link.
        do {
            // Counts 1 to 0xFFFF and then starts at 1 again, so 0 is never given out and can mean
            // "no link". After 0xFFFF comes 1, or 2 if 1 is still open. The loop ends because at
            // most kMaxLinks handles are taken.
            next_ = next_ >= 0xFFFF ? 1 : next_ + 1;
        } while (links_.count(next_) != 0);
        links_[next_] = std::move(link);
        handle = next_;
        return Result::Ok;
    }
    std::shared_ptr<Link> Find(uint32_t handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto entry = links_.find(handle);
        return entry == links_.end() ? nullptr : entry->second;
    }
    std::shared_ptr<Link> Remove(uint32_t handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto entry = links_.find(handle);
        if (entry == links_.end()) return nullptr;
        // Ownership moves to the caller, so a link whose last reference this is gets destroyed
        // after the table lock is released.
        std::shared_ptr<Link> link = std::move(entry->second);
        links_.erase(entry);
        return link;
    }

  private:
    std::mutex mutex_;
    std::map<uint32_t, std::shared_ptr<Link>> links_;
    uint32_t next_ = 0;
};

// Built on first use; the language makes that first call safe from several threads.
LinkTable& Links() {
    static LinkTable table;
    return table;
}

// `name` is the link in the trace: "serial /dev/ttyS0", "udp 192.168.0.99:5000".
Result Register(std::unique_ptr<Transport> transport, const std::string& name,
                uint32_t udpTimeoutMs, uint32_t* handle) {
    // Opened before a Link exists, so a device that fails to open takes no handle and starts no
    // trace. If the table is full, the new link is destroyed on return, and its transport with it.
    const Result opened = transport->Open();
    if (opened != Result::Ok) return opened;
    auto link = std::make_shared<Link>(name);
    // Read at every open, so a program can switch the trace on between two links.
    link->monitor.TraceFromEnvironment();
    transport->SetMonitor(&link->monitor);
    link->transport = std::move(transport);
    link->udpTimeoutMs = udpTimeoutMs;
    return Links().Add(std::move(link), *handle);
}

// Request words 0-7 (address, command, channel, B0-B4) as a frame; false when one of them
// is not a byte.
bool RequestFromRecord(const uint32_t* record, RequestFrame& frame) {
    // All eight words are checked before the frame is touched. A word of 256 is refused; a plain
    // cast would send it as 0.
    for (int word = 0; word < 8; ++word) {
        if (record[word] > 0xFF) return false;
    }
    frame.Address = static_cast<uint8_t>(record[0]);
    frame.Command = static_cast<uint8_t>(record[1]);
    frame.Channel = static_cast<uint8_t>(record[2]);
    for (int i = 0; i < 5; ++i) frame.B[i] = static_cast<uint8_t>(record[3 + i]);
    return true;
}

// Init of the LAN converter once the pointers are known to be there.
Result InitUdp(uint32_t* handle, const uint32_t* params) {
    const char* text = LoadTextAddress(params);
    if (text == nullptr) return Result::InvalidIpAddress;
    // The text is copied: the caller's block may point to a string that dies after Init.
    const std::string ip(text, strnlen(text, kMaxIpText + 1));
    in_addr address{};
    // At most 65 characters were copied, so a size of 65 means the text was too long. inet_pton
    // takes dotted IPv4 only and does no name lookup, so a host name ends as InvalidIpAddress.
    if (ip.size() > kMaxIpText || inet_pton(AF_INET, ip.c_str(), &address) != 1) {
        return Result::InvalidIpAddress;
    }
    const uint32_t port = params[1];
    if (port == 0 || port > 0xFFFF) return Result::InvalidUdpPort;
    return Register(std::make_unique<UdpTransport>(address, htons(static_cast<uint16_t>(port))),
                    "udp " + ip + ":" + std::to_string(port), params[2], handle);
}

}  // namespace

uint32_t LibInitSerial(uint32_t* handle, PortKind kind, uint32_t number) {
    return Guarded([&] {
        if (handle == nullptr) return Result::InvalidArgument;
        *handle = 0;
        std::string device;
        // The map is loaded again at each call, so an edited map counts from the next init on.
        // ResolvePort also clears the old result detail, so it has to run before NoteDeviceResult.
        const Result resolved = ResolvePort(LoadPortMap(), kind, number, device);
        if (resolved != Result::Ok) return resolved;
        return NoteDeviceResult(
            Register(std::make_unique<SerialTransport>(device), "serial " + device, 0, handle),
            device);
    });
}

uint32_t LibInitUdp(uint32_t* handle, const uint32_t* params) {
    return Guarded([&] {
        if (handle == nullptr) return Result::InvalidArgument;
        *handle = 0;
        if (params == nullptr) return Result::InvalidArgument;
        return InitUdp(handle, params);
    });
}

uint32_t LibVersion(uint32_t* version) {
    return Guarded([&] {
        if (version == nullptr) return Result::InvalidArgument;
        *version = kLibraryVersion;
        return Result::Ok;
    });
}

uint32_t LibSetConfig(uint32_t handle, uint32_t speed, uint32_t timeMs, uint32_t mode) {
    return Guarded([&] {
        const std::shared_ptr<Link> link = Links().Find(handle);
        if (!link) return Result::InvalidHandle;
        std::lock_guard<std::mutex> lock(link->mutex);
        const Result code = link->transport->SetSpeed(speed);
        if (code != Result::Ok) return code;
        link->speed = speed;
        link->timeMs = timeMs != 0 ? timeMs : kDefaultTimeoutMs;
        link->mode = mode;
        link->waitUs = 0;
        return Result::Ok;
    });
}

uint32_t LibGetConfig(uint32_t handle, uint32_t* speed, uint32_t* timeMs, uint32_t* mode) {
    return Guarded([&] {
        if (speed == nullptr || timeMs == nullptr || mode == nullptr) {
            return Result::InvalidArgument;
        }
        const std::shared_ptr<Link> link = Links().Find(handle);
        if (!link) return Result::InvalidHandle;
        std::lock_guard<std::mutex> lock(link->mutex);
        *speed = link->speed;
        *timeMs = link->timeMs;
        *mode = link->mode;
        return Result::Ok;
    });
}

uint32_t LibSend(uint32_t handle, const uint32_t* request, uint32_t* reply, uint32_t* extra,
                 uint32_t* result) {
    // The code goes into *result as well, whatever the outcome.
    return Guarded(
        [&] {
            if (request == nullptr || reply == nullptr || extra == nullptr || result == nullptr) {
                return Result::InvalidArgument;
            }
            std::memset(reply, 0, kRecordWords * sizeof(uint32_t));
            *extra = 0;
            const std::shared_ptr<Link> link = Links().Find(handle);
            if (!link) return Result::InvalidHandle;
            RequestFrame frame;
            if (!RequestFromRecord(request, frame)) return Result::InvalidArgument;

            std::lock_guard<std::mutex> lock(link->mutex);
            const uint32_t timeout = link->udpTimeoutMs != 0 ? link->udpTimeoutMs : link->timeMs;
            const std::chrono::microseconds wait =
                link->waitUs != 0 ? std::chrono::microseconds(link->waitUs)
                                  : std::chrono::milliseconds(std::min(timeout, kMaxTimeoutMs));
            ReplyFrame answer;
            const Result code = Transact(*link->transport, frame, answer, wait);
            // The medium says what a timeout may mean on it (Error gets only the code).
            if (code == Result::Timeout) {
                SetResultDetail(Result::Timeout, link->transport->TimeoutText());
            }
            if (code == Result::Ok) {
                for (int i = 0; i < 4; ++i) reply[i] = answer.Data[i];
                *extra = answer.Extra;
            }
            return code;
        },
        result);
}

uint32_t LibSetWait(uint32_t handle, uint32_t microseconds) {
    return Guarded([&] {
        if (microseconds == 0 || microseconds > kMaxTimeoutMs * 1000) {
            return Result::InvalidArgument;
        }
        const std::shared_ptr<Link> link = Links().Find(handle);
        if (!link) return Result::InvalidHandle;
        std::lock_guard<std::mutex> lock(link->mutex);
        link->waitUs = microseconds;
        return Result::Ok;
    });
}

uint32_t LibDone(uint32_t* handle) {
    return Guarded([&] {
        if (handle == nullptr) return Result::InvalidArgument;
        // Taken out of the table first, so no later call can find the handle. The pointer is
        // declared before the lock, so the mutex is released before the link that holds it can be
        // destroyed.
        std::shared_ptr<Link> link = Links().Remove(*handle);
        if (!link) return Result::InvalidHandle;
        *handle = 0;
        // Waits for an exchange still running on another thread, then closes the device.
        std::lock_guard<std::mutex> lock(link->mutex);
        link->transport->Close();
        return Result::Ok;
    });
}

uint32_t LibStats(uint32_t handle, uint32_t* words, uint32_t count) {
    return Guarded([&] {
        if (words == nullptr) return Result::InvalidArgument;
        const std::shared_ptr<Link> link = Links().Find(handle);
        if (!link) return Result::InvalidHandle;
        LinkStats stats;
        {
            // The monitor has no lock, so the copy is made under the link's mutex, which means
            // waiting for a running exchange. The conversion afterwards needs no lock.
            std::lock_guard<std::mutex> lock(link->mutex);
            stats = link->monitor.Stats();
        }
        // Counters are 64 bits wide, the exported words 32: a larger count stays at 0xFFFFFFFF and
        // does not wrap to a small number.
        const auto word = [](uint64_t value) {
            return static_cast<uint32_t>(std::min<uint64_t>(value, 0xFFFFFFFFu));
        };
        uint32_t block[kLinkStatsWords] = {};
        block[lsRequests] = word(stats.Requests);
        block[lsSuccesses] = word(stats.Successes);
        block[lsTimeouts] = word(stats.Timeouts);
        block[lsFailures] = word(stats.Failures);
        block[lsBadCrcs] = word(stats.BadCrcs);
        block[lsStaleDropped] = word(stats.Stale);
        block[lsForeignDropped] = word(stats.Foreign);
        block[lsNoFrames] = word(stats.NoFrames);
        block[lsResyncs] = word(stats.Resyncs);
        block[lsReopenings] = word(stats.Reopenings);
        block[lsRoundTrips] = word(stats.RoundTrips);
        block[lsRoundTripMedianUs] = stats.RoundTripMedianUs;
        block[lsRoundTripP99Us] = stats.RoundTripP99Us;
        // A caller with fewer words gets the first count of them; with more, the words past
        // kLinkStatsWords are left untouched.
        std::copy(block, block + std::min<uint32_t>(count, kLinkStatsWords), words);
        return Result::Ok;
    });
}

uint32_t LibError(uint32_t code, uint32_t* text) {
    return Guarded([&] {
        if (text == nullptr) return Result::InvalidArgument;
        // Like the program's own character arrays: word 0 stays 0, the text begins at word 1.
        std::memset(text, 0, kCharArrayWords * sizeof(uint32_t));
        // Any word may come in; one without a code of its own gets the text for unknown codes.
        const std::string bytes =
            platform::Utf8ToCp1250(CurrentResultText(static_cast<Result>(code)));
        for (size_t i = 0; i < bytes.size() && i + 1 < static_cast<size_t>(kCharArrayWords); ++i) {
            // One CP1250 byte per word, cut at the end of the array. The cast prevents sign
            // extension: byte 0xE8 must arrive as 0xE8, not 0xFFFFFFE8.
            text[i + 1] = static_cast<unsigned char>(bytes[i]);
        }
        return Result::Ok;
    });
}

}  // namespace drivers
