/*
 * Turns the reports of one exchange into running totals and, when a sink is open, into trace
 * entries. Begin clears the counts of the exchange, the reports in between raise both these and
 * the totals, and End files the outcome and sums the exchange up in one line. Totals are kept with
 * or without a trace.
 */
#include "drivers/LinkMonitor.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "drivers/Crc.h"
#include "drivers/TraceSink.h"

namespace drivers {
namespace {

// Indexed by the value of Drop, so the order must match the enum. The static_assert in the
// constructor compares only the number of texts with the size of drops_.
constexpr const char* kDropTexts[] = {"other tag", "other command", "other address", "bad CRC",
                                      "no frame",  "late",          "foreign sender"};
constexpr size_t kDropKinds = sizeof kDropTexts / sizeof kDropTexts[0];

// The last two bytes hold the CRC, low byte first. Fewer than 3 bytes leave nothing for it to
// cover, and below 2 the subtraction would wrap.
bool CrcGood(const uint8_t* bytes, size_t size) {
    if (size < 3) return false;
    const uint16_t crc = Crc16(bytes, size - 2);
    return bytes[size - 2] == (crc & 0xFFu) && bytes[size - 1] == (crc >> 8);
}

// Said once per file name in a process: a program that opens a link again and again must not
// fill standard error with the same complaint. The program unloads a library when it closes
// its link, which would forget anything the library kept, so the note that it was said lives
// in the process's environment.
constexpr const char* kReportedVariable = "RQ270_TRACE_UNWRITABLE";

// The static mutex keeps threads of this library from both finding the variable unset and printing
// twice.
void ReportOnce(const std::string& path, const std::string& why) {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    const char* reported = std::getenv(kReportedVariable);
    if (reported != nullptr && path == reported) return;
    std::fprintf(stderr, "rq270: trace file %s cannot be opened (%s); no trace is written\n",
                 path.c_str(), why.c_str());
    setenv(kReportedVariable, path.c_str(), 1);
}

// Takes a copy because nth_element reorders it, while the ring must keep its order. The rank is
// rounded to the nearest sample: with 4 samples, 0.5 gives 0.5 * 3 + 0.5 = 2, the third smallest,
// and 0.99 gives 3, the largest.
uint32_t Percentile(std::vector<uint32_t> samples, double q) {
    if (samples.empty()) return 0;
    const auto rank = static_cast<size_t>(q * static_cast<double>(samples.size() - 1) + 0.5);
    std::nth_element(samples.begin(), samples.begin() + static_cast<long>(rank), samples.end());
    return samples[rank];
}

}  // namespace

const char* DropText(Drop why) {
    const auto index = static_cast<size_t>(why);
    return index < kDropKinds ? kDropTexts[index] : "?";
}

std::string ByteCount(size_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

LinkMonitor::LinkMonitor(std::string link) : link_(std::move(link)) {
    static_assert(sizeof drops_ / sizeof drops_[0] == kDropKinds, "one count per reason");
}

LinkMonitor::~LinkMonitor() = default;

void LinkMonitor::TraceFromEnvironment() {
    const char* path = std::getenv(kTraceVariable);
    if (path != nullptr && *path != '\0') TraceTo(path);
}

void LinkMonitor::TraceTo(const std::string& path) {
    std::string error;
    // Replaces any earlier sink; after a failure sink_ is null and tracing is off.
    sink_ = OpenTraceSink(path, link_, error);
    if (!sink_) ReportOnce(path, error);
}

void LinkMonitor::Begin(const uint8_t* request, size_t size) {
    started_ = Clock::now();
    ++stats_.Requests;
    std::fill(std::begin(drops_), std::end(drops_), 0);
    resyncs_ = 0;
    reopenings_ = 0;
    if (sink_) sink_->Frame(false, request, size, CrcGood(request, size), "sent");
}

void LinkMonitor::Taken(const uint8_t* reply, size_t size) {
    if (sink_) sink_->Frame(true, reply, size, true, "taken");
}

void LinkMonitor::Dropped(Drop why, const uint8_t* bytes, size_t size, const std::string& detail) {
    // Counts for the exchange as well as for the totals. A drop reported between End and the next
    // Begin stays in the totals but appears in no result line, because Begin clears drops_.
    ++drops_[static_cast<size_t>(why)];
    switch (why) {
        case Drop::OtherTag:
        case Drop::OtherCommand:
        case Drop::Late:
            ++stats_.Stale;
            break;
        case Drop::OtherAddress:
        case Drop::ForeignSender:
            ++stats_.Foreign;
            break;
        case Drop::BadCrc:
            ++stats_.BadCrcs;
            break;
        case Drop::NoFrame:
            ++stats_.NoFrames;
            break;
    }
    if (!sink_) return;
    std::string verdict = std::string("dropped: ") + DropText(why);
    if (!detail.empty()) verdict += " (" + detail + ")";
    if (bytes != nullptr && size > 0) {
        sink_->Frame(true, bytes, size, CrcGood(bytes, size), verdict);
    } else {
        sink_->Note('-', verdict);
    }
}

void LinkMonitor::Resynchronised(const std::string& why) {
    ++stats_.Resyncs;
    ++resyncs_;
    if (sink_) sink_->Note('-', "resynchronised: " + why);
}

void LinkMonitor::Reopened(const std::string& device, Result code) {
    ++stats_.Reopenings;
    ++reopenings_;
    if (!sink_) return;
    std::string text = "reopened " + device;
    if (code != Result::Ok) {
        text += ": " + std::to_string(Word(code)) + " (" + ResultText(code) + ")";
    }
    sink_->Note('-', text);
}

void LinkMonitor::End(Result code) {
    const auto took =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started_);
    if (code == Result::Ok) {
        ++stats_.Successes;
        // Capped so that a very long time does not wrap to a short one.
        const auto micros = static_cast<uint32_t>(std::min<long long>(took.count(), 0xFFFFFFFF));
        if (roundTrips_.size() < kRoundTripWindow) {
            roundTrips_.push_back(micros);
        } else {
            // Once the ring is full, nextRoundTrip_ points at the oldest sample. While it fills,
            // the index equals the size, so it is back at 0 when sample 4096 has been added.
            roundTrips_[nextRoundTrip_] = micros;
        }
        nextRoundTrip_ = (nextRoundTrip_ + 1) % kRoundTripWindow;
        ++stats_.RoundTrips;
    } else if (code == Result::Timeout) {
        ++stats_.Timeouts;
    } else {
        ++stats_.Failures;
    }
    if (!sink_) return;
    char head[64];
    const auto micros = static_cast<long long>(took.count());
    // Whole milliseconds and a three-digit remainder: 12045 microseconds give "12.045 ms".
    std::snprintf(head, sizeof head, " after %lld.%03lld ms", micros / 1000, micros % 1000);
    std::string text =
        "result " + std::to_string(Word(code)) + " (" + ResultText(code) + ")" + head;
    // Lists only the reasons that occurred, for example "; dropped 3 (other tag 2, late 1)".
    std::string dropped;
    uint32_t total = 0;
    for (size_t i = 0; i < kDropKinds; ++i) {
        if (drops_[i] == 0) continue;
        total += drops_[i];
        dropped += (dropped.empty() ? "" : ", ") + std::string(kDropTexts[i]) + " " +
                   std::to_string(drops_[i]);
    }
    text += "; dropped " + std::to_string(total);
    if (total != 0) text += " (" + dropped + ")";
    if (resyncs_ != 0) text += "; resynchronised " + std::to_string(resyncs_);
    if (reopenings_ != 0) text += "; reopened " + std::to_string(reopenings_);
    sink_->Note('=', text);
}

LinkStats LinkMonitor::Stats() const {
    LinkStats stats = stats_;
    // Computed on request from the samples in the ring, so an exchange does not pay for it; both
    // are 0 before the first success.
    stats.RoundTripMedianUs = Percentile(roundTrips_, 0.5);
    stats.RoundTripP99Us = Percentile(roundTrips_, 0.99);
    return stats;
}

}  // namespace drivers
