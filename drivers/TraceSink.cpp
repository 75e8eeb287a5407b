#include "drivers/TraceSink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "drivers/PcapngFile.h"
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

// Frames into a capture shared with the other links of this and other processes: the link is
// an interface of the file's one section, told apart from a link of the same name in another
// process by the process it belongs to.
class PcapngSink : public TraceSink {
  public:
    explicit PcapngSink(std::unique_ptr<PcapngFile> file) : file_(std::move(file)) {}

    void Frame(bool inbound, const uint8_t* bytes, size_t size, bool,
               const std::string& verdict) override {
        file_->Append(inbound, bytes, size, verdict);
    }
    void Note(char, const std::string&) override {
        // The capture holds frames; the outcome and the line's events are in the text trace.
    }

  private:
    std::unique_ptr<PcapngFile> file_;
};

// "rq270ctl, process 1234": the interface's description.
std::string ThisProcess() {
    return std::string(program_invocation_short_name) + ", process " + std::to_string(getpid());
}

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t size = std::strlen(suffix);
    return text.size() >= size && text.compare(text.size() - size, size, suffix) == 0;
}

}  // namespace

std::unique_ptr<TraceSink> OpenTraceSink(const std::string& path, const std::string& link,
                                         std::string& error) {
    // A capture is read too: a writer learns from it which interfaces the file has already.
    const bool capture = EndsWith(path, ".pcapng");
    const int fd =
        open(path.c_str(),
             (capture ? O_RDWR : O_WRONLY) | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (!capture) return std::make_unique<TextSink>(fd, link);
    std::unique_ptr<PcapngFile> file = PcapngFile::Open(fd, link, ThisProcess(), error);
    if (!file) return nullptr;
    return std::make_unique<PcapngSink>(std::move(file));
}

}  // namespace drivers
