#include "sim/PtyTransport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/MessageCatalogue.h"

namespace sim {

namespace {

struct SpeedEntry {
    speed_t Speed;
    uint32_t Rate;
};
const SpeedEntry kSpeeds[] = {{B600, 600},     {B1200, 1200},   {B2400, 2400},
                              {B4800, 4800},   {B9600, 9600},   {B19200, 19200},
                              {B38400, 38400}, {B57600, 57600}, {B115200, 115200}};

// A frame whose bytes lie further apart than this is broken off: the module starts
// looking for the next start byte, so a truncated request does not swallow the next one.
constexpr auto kInterByteGap = std::chrono::milliseconds(100);

// Where the symbolic link at `path` points; empty when it is none.
std::string LinkTarget(const std::string& path) {
    char target[512];
    const ssize_t size = readlink(path.c_str(), target, sizeof target);
    if (size <= 0 || static_cast<size_t>(size) >= sizeof target) return std::string();
    return std::string(target, static_cast<size_t>(size));
}

// Makes `path` a symbolic link to `target`. Only a symbolic link is replaced (one left by
// an earlier run, or another instance's); any other file there is the user's and stays.
bool PlaceLink(const std::string& path, const std::string& target, std::string& error) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = platform::Format(
                platform::Tr("%s: exists and is not a symbolic link; it is left as it is"), {path});
            return false;
        }
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
    }
    // EEXIST here means something was put at the name meanwhile; it is not replaced either.
    if (symlink(target.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

uint32_t SpeedToRate(unsigned speed) {
    for (const SpeedEntry& e : kSpeeds) {
        if (e.Speed == speed) return e.Rate;
    }
    return 0;
}

unsigned RateToSpeed(uint32_t rate) {
    for (const SpeedEntry& e : kSpeeds) {
        if (e.Rate == rate) return e.Speed;
    }
    return 0;
}

PtyTransport::PtyTransport() : deframer_(drivers::kRequestStart, drivers::kRequestFrameSize) {}

PtyTransport::~PtyTransport() {
    // Another instance may have taken the name over since; its link stays.
    if (!link_.empty() && LinkTarget(link_) == path_) unlink(link_.c_str());
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
}

bool PtyTransport::Open(uint32_t baudRate, const std::string& linkPath, std::string& error) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error = std::string("pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) {
        error = std::string("pseudo-terminal name: ") + std::strerror(errno);
        return false;
    }
    path_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        error = path_ + ": " + std::strerror(errno);
        return false;
    }
    // Raw, so that no echo or line editing touches the binary frames until a client sets
    // the line up itself.
    termios t{};
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    const speed_t speed = RateToSpeed(baudRate) != 0 ? RateToSpeed(baudRate) : B9600;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    tcsetattr(slave_, TCSANOW, &t);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    if (!linkPath.empty()) {
        if (!PlaceLink(linkPath, path_, error)) return false;
        link_ = linkPath;
    }
    return true;
}

uint32_t PtyTransport::LineRate() const {
    // The master reports the settings its client made on the terminal's other end.
    termios t{};
    if (tcgetattr(master_, &t) != 0) return 0;
    return SpeedToRate(cfgetospeed(&t));
}

std::vector<PtyTransport::Event> PtyTransport::Read(uint32_t moduleRate) {
    std::vector<Event> events;
    uint8_t buffer[256];
    for (;;) {
        const ssize_t got = read(master_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const auto now = std::chrono::steady_clock::now();
        const uint32_t lineRate = LineRate();
        if (lineRate != moduleRate) {
            Event e;
            e.What = Event::WrongSpeed;
            e.Bytes.assign(buffer, buffer + got);
            e.LineRate = lineRate;
            events.push_back(std::move(e));
            deframer_.Reset();
            continue;
        }
        if (deframer_.Partial() && now - lastByte_ > kInterByteGap) deframer_.Reset();
        lastByte_ = now;
        for (ssize_t i = 0; i < got; ++i) {
            if (!deframer_.Feed(buffer[i])) continue;
            Event e;
            const std::vector<uint8_t>& frame = deframer_.Frame();
            e.Error = drivers::DecodeRequest(frame.data(), frame.size(), e.Request, &e.Tag);
            e.What = e.Error == drivers::FrameError::None ? Event::Frame : Event::Rejected;
            e.Bytes = frame;
            const bool rejected = e.What == Event::Rejected;
            events.push_back(std::move(e));
            if (rejected) deframer_.Resync();
        }
    }
    return events;
}

void PtyTransport::Write(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(master_, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        // A full terminal buffer (nobody reading) loses the rest, as a line would.
        if (put <= 0) return;
        done += static_cast<size_t>(put);
    }
}

}  // namespace sim
