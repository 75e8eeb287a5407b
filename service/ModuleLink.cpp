/*
 * Opens a link to a module, sends requests through it and closes it again. Open fills in the link
 * parameters, gets a handle and sets the speed; the requests then use that handle, return result
 * codes and report them to heard_, while Open, SetSpeed and IdentityOrFail turn a bad result into
 * an exception through Fail. Close forgets a borrowed link, and for an owned one writes the
 * statistics, if asked for, before it gives the handle up.
 */
#include "service/ModuleLink.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <utility>

#include "link/LinkSetup.h"
#include "link/ProbeWait.h"
#include "link/Txxx417.h"
#include "platform/DynamicLibrary.h"
#include "protocol/LinkStats.h"
#include "service/Errors.h"
#include "service/Json.h"
#include "service/MessageText.h"
#include "service/ResultTexts.h"

namespace ctl {

namespace {

constexpr uint32_t kLinkMode = 0;

// Shared by all links of the process and read in Close, so what counts is the setting when a link
// closes, not when it was opened.
bool reportStats = false;
bool statsAsJson = false;

std::string Milliseconds(uint32_t micros) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%03u ms", micros / 1000, micros % 1000);
    return text;
}

}  // namespace

void ReportLinkStatsAtClose(bool report, bool json) {
    reportStats = report;
    statsAsJson = json;
}

bool LinkStatsWords(uint8_t kind, uint32_t handle, LinkStatsBlock& words) {
    // `kind` indexes the tables of file names and prefixes below, so it has to be checked first.
    if (kind >= kInterfaceKindCount) return false;
    // Loading the file again gives the library the adapter holds, with its open links.
    platform::DynamicLibrary library;
    if (!library.Load(kInterfaceLibraryFiles[kind])) return false;
    const auto stats = reinterpret_cast<TStatsFn>(
        library.Symbol(std::string(kInterfaceExportPrefixes[kind]) + kStatsExportSuffix));
    // The export is optional; a library without it is no error, there is just nothing to report.
    if (stats == nullptr) return false;
    // Words that the library does not fill in read as 0 and not as leftovers of the caller's.
    words.fill(0);
    return stats(handle, words.data(), kLinkStatsWords) == kResultOk;
}

// Empty whenever LinkStatsWords fails: for an unknown kind, a library that does not load, a
// missing export or a call that is refused. Close puts a sentence in its place.
std::string LinkStatsText(uint8_t kind, uint32_t handle, bool json, uint32_t retries) {
    LinkStatsBlock w{};
    if (!LinkStatsWords(kind, handle, w)) return std::string();
    if (json) {
        JsonWriter out;
        out.BeginObject().Key("link_stats").BeginObject();
        out.String("library", kInterfaceLibraryFiles[kind]);
        // Each JSON name with its index in the block. The loop writes them in this order, so a new
        // counter needs just a line here.
        const std::pair<const char*, int> names[] = {
            {"requests", lsRequests},
            {"successes", lsSuccesses},
            {"timeouts", lsTimeouts},
            {"other_failures", lsFailures},
            {"bad_crc", lsBadCrcs},
            {"stale_dropped", lsStaleDropped},
            {"foreign_dropped", lsForeignDropped},
            {"no_frame", lsNoFrames},
            {"resynchronisations", lsResyncs},
            {"reopenings", lsReopenings},
            {"round_trips", lsRoundTrips},
            {"round_trip_median_us", lsRoundTripMedianUs},
            {"round_trip_p99_us", lsRoundTripP99Us},
        };
        for (const auto& [name, word] : names) out.Int(name, w[word]);
        // Not one of the library's words: the retries are counted on this side and handed in by
        // the caller.
        out.Int("retries", retries);
        out.EndObject().EndObject();
        return out.Text() + "\n";
    }
    const auto n = [](uint32_t value) { return std::to_string(value); };
    // The values fill the %s places in order, so the text and the list have to be changed
    // together.
    return Format(Tr("link statistics (%s):\n"
                     "  requests %s, successes %s, timeouts %s, other failures %s\n"
                     "  dropped: bad CRC %s, stale %s, foreign %s, no frame %s\n"
                     "  resynchronisations %s, reopenings %s\n"),
                  {kInterfaceLibraryFiles[kind], n(w[lsRequests]), n(w[lsSuccesses]),
                   n(w[lsTimeouts]), n(w[lsFailures]), n(w[lsBadCrcs]), n(w[lsStaleDropped]),
                   n(w[lsForeignDropped]), n(w[lsNoFrames]), n(w[lsResyncs]), n(w[lsReopenings])}) +
           Format(Tr("  retries %s (reads asked once more after a timeout)\n"), {n(retries)}) +
           Format(Tr("  round trip: median %s, 99th percentile %s (%s timed)\n"),
                  {Milliseconds(w[lsRoundTripMedianUs]), Milliseconds(w[lsRoundTripP99Us]),
                   n(w[lsRoundTrips])});
}

// Also closes a link whose Open threw while setting the speed.
ModuleLink::~ModuleLink() {
    Close();
}

void ModuleLink::Open(uint32_t rate, uint32_t timeoutMs) {
    // An object holds one link at a time; opening again closes the one before, with its
    // statistics.
    Close();
    // The library copies the IP text while it opens; data_ keeps it alive until then.
    data_.LinkParams = rqlink::LinkParamsFor(data_, rqlink::StoredPortOrBase(data_));
    uint32_t handle = 0;
    const uint32_t opened = LinkOpen(data_.Kind, &handle, data_.LinkParams);
    if (opened != kResultOk) Fail(Tr("cannot open the link"), opened);
    // Stored before SetSpeed, which may throw: Close can then still find the link. When LinkOpen
    // fails, handle_ stays 0 and there is nothing to close.
    handle_ = handle;
    // A counter given through CountRetriesIn belongs to its owner and is not set back.
    ownRetries_.Retries = 0;  // counted per link, as its library counts
    SetSpeed(rate, timeoutMs);
}

void ModuleLink::SetSpeed(uint32_t rate, uint32_t timeoutMs) {
    const uint32_t set = LinkSetConfig(data_.Kind, handle_, rate, timeoutMs, kLinkMode);
    if (set != kResultOk)
        Fail(Format(Tr("cannot set the speed %s Bd"), {std::to_string(rate)}), set);
}

void ModuleLink::UseOpenLink(uint32_t handle) {
    // Must come before owned_ is cleared: Close acts on the link held until now and needs to know
    // whose that one is.
    Close();
    handle_ = handle;
    owned_ = false;
}

void ModuleLink::Close() {
    // A handle of 0 means no link, so a second Close, or the destructor after one, does nothing.
    if (handle_ == 0) return;
    // A borrowed link is only forgotten, with no statistics and no LinkClose. owned_ goes back to
    // true so that a link opened later is closed here.
    if (!owned_) {
        handle_ = 0;
        owned_ = true;
        return;
    }
    // The counters are asked for by handle, so this has to happen before LinkClose.
    if (reportStats) {
        std::string text = LinkStatsText(data_.Kind, handle_, statsAsJson, Retries());
        if (text.empty())
            text = std::string("rq270ctl: ") +
                   Tr("the interface library gives no link statistics") + "\n";
        if (statsInto_ != nullptr)
            *statsInto_ += text;
        else
            std::cerr << text;
    }
    LinkClose(data_.Kind, &handle_);
    handle_ = 0;
}

// heard_ is called once for each call, with the final result, even when the request was asked
// again. With retries turned off, Target().Retry is null.
uint8_t ModuleLink::Request(uint8_t address, uint8_t command, uint8_t channel,
                            std::array<uint8_t, 5>& b) {
    uint8_t result = 0;
    ReplyBuffer reply{};
    rqlink::ModuleRequestRetried(Target().Retry, data_.Kind, handle_, address, command, channel,
                                 b[0], b[1], b[2], b[3], b[4], result, reply);
    if (heard_) heard_(result);
    return result;
}

Identity ModuleLink::IdentityOrFail() {
    Identity identity;
    const uint8_t address = data_.ModuleAddress;
    const uint8_t result = ReadIdentity(address, identity);
    if (result != kResultOk)
        Fail(Format(Tr("no identity from the module at address %s"), {std::to_string(address)}),
             result);
    return identity;
}

uint8_t ModuleLink::ReadIdentity(uint8_t address, Identity& identity) {
    // heard_ is passed down and not called here, because this one read makes several requests.
    // `identity` is filled only when all of them succeed.
    const rqlink::ModuleIdentity read =
        rqlink::ReadModuleIdentity(data_.Kind, handle_, address, heard_, Target().Retry);
    if (read.Result != kResultOk) return read.Result;
    identity.Name = read.Name();
    identity.Version = read.Version();
    return kResultOk;
}

uint8_t ModuleLink::ReadConfigByte(uint8_t address, uint8_t& value) {
    const uint8_t result = rqlink::ReadConfigByte(Target(), address, value);
    if (heard_) heard_(result);
    return result;
}

// A code without a text of its own is shown as its number, so a message never ends in nothing.
std::string ModuleLink::ResultText(uint8_t result) const {
    const std::string text = SessionResultText(data_, result);
    return text.empty() ? Format(Tr("result code %s"), {std::to_string(result)}) : text;
}

// Never returns, so the lines after a call to it in Open or IdentityOrFail run only after success.
void ModuleLink::Fail(const std::string& what, uint32_t result) const {
    throw Failure(what + ": " + ResultText(static_cast<uint8_t>(result)));
}

uint32_t ReplyTimeoutMs(const TData& data, uint32_t timeoutOption) {
    // 0 stands for "no option given". The speed then comes from data.BaudRate, so that has to be
    // set beforehand.
    if (timeoutOption != 0) return timeoutOption;
    return BaudCodeToTimeout(BaudRateToCode(data.BaudRate));
}

std::string LinkDescription(const TData& data) {
    // The bound keeps an unknown kind from reading beyond the table; it ends in the default case
    // and is shown as "?".
    const char* name = data.Kind < kInterfaceKindCount ? kInterfaceSettingNames[data.Kind] : "?";
    std::ostringstream text;
    switch (data.Kind) {
        case ikStandardCom:
            // Without the cast the stream would write the uint8_t as a character, not as a number.
            text << "COM" << static_cast<int>(data.ComPortNumber);
            break;
        case ikIsaCard:
            // The base is shown as people type it: 0x300 comes out as "300h". The hexadecimal
            // setting stays with this local stream.
            text << name << " at " << std::hex << std::uppercase << data.IsaBaseAddress << "h";
            break;
        case ikLanConverter:
            text << name << " " << data.IpAddress << ":" << data.UdpPort;
            break;
        default:
            text << name;
    }
    return text.str();
}

}  // namespace ctl
