#include "drivers/TraceSink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "protocol/FrameText.h"

namespace drivers {
namespace {

// The whole buffer in one write(): with O_APPEND a line or block never interleaves with another
// writer's. A short write (a full disk) loses the rest; a trace must never hold the link up.
void WriteWhole(int fd, const void* data, size_t size) {
    for (;;) {
        const ssize_t written = write(fd, data, size);
        if (written >= 0 || errno != EINTR) return;
    }
}

class FileSink : public TraceSink {
  public:
    explicit FileSink(int fd) : fd_(fd) {}
    ~FileSink() override { close(fd_); }
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

  protected:
    void Put(const void* data, size_t size) const { WriteWhole(fd_, data, size); }

  private:
    int fd_;
};

// "  1234.567890 udp 127.0.0.1:5000 -> a5 3c ... | request tag=3c ... | sent"
class TextSink : public FileSink {
  public:
    TextSink(int fd, std::string link) : FileSink(fd), link_(std::move(link)) {}

    void Frame(bool inbound, const uint8_t* bytes, size_t size, bool crcGood,
               const std::string& verdict) override {
        std::string text = FrameHex(bytes, size) + " | " + FrameFields(bytes, size, crcGood);
        if (!verdict.empty()) text += " | " + verdict;
        Write(inbound ? "<-" : "->", text);
    }
    void Note(char mark, const std::string& text) override {
        const char arrow[3] = {mark, mark, '\0'};
        Write(arrow, text);
    }

  private:
    void Write(const char* arrow, const std::string& text) const {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        char stamp[40];
        std::snprintf(stamp, sizeof stamp, "%lld.%06ld ", static_cast<long long>(now.tv_sec),
                      now.tv_nsec / 1000);
        const std::string line = stamp + link_ + " " + arrow + " " + text + "\n";
        Put(line.data(), line.size());
    }

    std::string link_;
};

// pcapng blocks in the writer's own byte order (the section header's magic tells readers).
class Block {
  public:
    explicit Block(uint32_t type) : type_(type) {}
    void U16(uint16_t v) { Raw(&v, sizeof v); }
    void U32(uint32_t v) { Raw(&v, sizeof v); }
    void U64(uint64_t v) { Raw(&v, sizeof v); }
    void Raw(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        body_.insert(body_.end(), bytes, bytes + size);
    }
    void Pad() {
        while (body_.size() % 4 != 0) body_.push_back(0);
    }
    void Option(uint16_t code, const void* data, size_t size) {
        U16(code);
        U16(static_cast<uint16_t>(size));
        Raw(data, size);
        Pad();
    }
    void EndOfOptions() { U32(0); }
    // Type, total length, body, total length.
    void AppendTo(std::vector<uint8_t>& out) const {
        const auto total = static_cast<uint32_t>(body_.size() + 12);
        Append(out, type_);
        Append(out, total);
        out.insert(out.end(), body_.begin(), body_.end());
        Append(out, total);
    }

  private:
    static void Append(std::vector<uint8_t>& out, uint32_t v) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&v);
        out.insert(out.end(), bytes, bytes + sizeof v);
    }
    uint32_t type_;
    std::vector<uint8_t> body_;
};

// Every frame goes out as a section of its own (section header, the link as its interface,
// the packet) in one write, so frames of links that share the file never land in another
// link's section, however their writes interleave.
class PcapngSink : public FileSink {
  public:
    PcapngSink(int fd, std::string link) : FileSink(fd), link_(std::move(link)) {}

    void Frame(bool inbound, const uint8_t* bytes, size_t size, bool,
               const std::string& verdict) override {
        std::vector<uint8_t> out;
        Block section(0x0A0D0D0A);
        section.U32(0x1A2B3C4D);
        section.U16(1);
        section.U16(0);
        section.U64(~uint64_t{0});  // length not known
        section.AppendTo(out);

        Block interface(0x00000001);
        interface.U16(kPcapngLinkType);
        interface.U16(0);
        interface.U32(0);                                 // no snapshot limit
        interface.Option(2, link_.data(), link_.size());  // if_name
        const uint8_t microseconds = 6;
        interface.Option(9, &microseconds, 1);  // if_tsresol
        interface.EndOfOptions();
        interface.AppendTo(out);

        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const uint64_t stamp = static_cast<uint64_t>(now.tv_sec) * 1000000u +
                               static_cast<uint64_t>(now.tv_nsec) / 1000;
        Block packet(0x00000006);
        packet.U32(0);  // the interface of this section
        packet.U32(static_cast<uint32_t>(stamp >> 32));
        packet.U32(static_cast<uint32_t>(stamp));
        packet.U32(static_cast<uint32_t>(size));
        packet.U32(static_cast<uint32_t>(size));
        packet.Raw(bytes, size);
        packet.Pad();
        const uint32_t flags = inbound ? 1u : 2u;  // epb_flags: direction
        packet.Option(2, &flags, sizeof flags);
        if (!verdict.empty()) packet.Option(1, verdict.data(), verdict.size());  // opt_comment
        packet.EndOfOptions();
        packet.AppendTo(out);
        Put(out.data(), out.size());
    }
    void Note(char, const std::string&) override {
        // The capture holds frames; the outcome and the line's events are in the text trace.
    }

  private:
    std::string link_;
};

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t size = std::strlen(suffix);
    return text.size() >= size && text.compare(text.size() - size, size, suffix) == 0;
}

}  // namespace

std::unique_ptr<TraceSink> OpenTraceSink(const std::string& path, const std::string& link,
                                         std::string& error) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (EndsWith(path, ".pcapng")) return std::make_unique<PcapngSink>(fd, link);
    return std::make_unique<TextSink>(fd, link);
}

}  // namespace drivers
