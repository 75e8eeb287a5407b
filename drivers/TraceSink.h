#pragma once
// Where a link's trace goes: a text file, one line per event, or a pcapng packet capture of
// the frames. Either is opened for appending, so several links (of one process or of several)
// can share one file: a text event is one write() of whole lines, a frame is appended under
// the capture's lock (drivers/PcapngFile.h).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace drivers {

class TraceSink {
  public:
    virtual ~TraceSink() = default;
    // A frame on the line: out (the request) or in, with what became of it ("taken",
    // "dropped: bad CRC").
    virtual void Frame(bool inbound, const uint8_t* bytes, size_t size, bool crcGood,
                       const std::string& verdict) = 0;
    // Anything else worth a line: a resynchronisation, a reopened device, the outcome.
    virtual void Note(char mark, const std::string& text) = 0;
};

// The sink for `path` and the link named `link`: a packet capture when the name ends in
// ".pcapng", text otherwise. Null when the file cannot be opened; `error` then says why.
std::unique_ptr<TraceSink> OpenTraceSink(const std::string& path, const std::string& link,
                                         std::string& error);

// The pcapng link type of the frames (LINKTYPE_USER0): Wireshark shows them through the
// dissector we ship.
constexpr uint16_t kPcapngLinkType = 147;

}  // namespace drivers
