#include "sim/PtyTransport.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    if (!link_.empty()) unlink(link_.c_str());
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
        unlink(linkPath.c_str());
        if (symlink(path_.c_str(), linkPath.c_str()) != 0) {
            error = linkPath + ": " + std::strerror(errno);
            return false;
        }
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
