#include "drivers/SerialTransport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <utility>

#include "drivers/Frame.h"
#include "drivers/LinkMonitor.h"
#include "drivers/Poll.h"
#include "drivers/ResultCodes.h"

namespace drivers {
namespace {

speed_t SpeedConstant(uint32_t baud) {
    switch (baud) {
        case 600:
            return B600;
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        default:
            return B0;
    }
}

// An errno of read() or write() that says the device is no longer there.
bool DeviceGone(int error) {
    return error == EIO || error == ENXIO || error == ENODEV;
}

}  // namespace

Result OpenErrorCode(int error) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:  // device node without hardware behind it
            return Result::PortMissing;
        case EACCES:
        case EPERM:
            return Result::PortPermission;
        case EBUSY:
        case EWOULDBLOCK:
            return Result::PortBusy;
        default:
            return Result::PortOpenFailed;
    }
}

SerialTransport::SerialTransport(std::string device)
    : device_(std::move(device)), deframer_(kReplyStart, kReplyFrameSize) {}

SerialTransport::~SerialTransport() {
    Close();
}

Result SerialTransport::Open() {
    Close();
    gone_ = false;
    fd_ = open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return OpenErrorCode(errno);
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const Result code = OpenErrorCode(errno);
        Close();
        return code;
    }
    if (tcgetattr(fd_, &saved_) != 0) {
        Close();
        return Result::PortSetupFailed;  // not a terminal device
    }
    // The lock keeps out programs that ask for it; exclusive mode also refuses those that
    // simply open the device (a terminal program), which would take the module's replies.
    if (ioctl(fd_, TIOCEXCL) != 0) {
        Close();
        return Result::PortSetupFailed;
    }
    exclusive_ = true;
    restore_ = true;
    const Result code = Configure(baud_);
    if (code != Result::Ok) Close();
    return code;
}

Result SerialTransport::Reopen() {
    const Result code = Open();
    if (monitor_ != nullptr) monitor_->Reopened(device_, code);
    if (code == Result::Ok) return Result::Ok;
    gone_ = true;  // still away: try again with the next request
    // A device that is simply not back yet is still "gone"; other reasons say themselves.
    return code == Result::PortMissing ? Result::IoError : code;
}

Result SerialTransport::Gone() {
    Close();
    gone_ = true;
    return Result::IoError;
}

Result SerialTransport::SetSpeed(uint32_t baud) {
    if (SpeedConstant(baud) == B0) return Result::UnsupportedSpeed;
    if (fd_ < 0) {
        if (!gone_) return Result::PortSetupFailed;
        baud_ = baud;  // the device takes it when it is opened again
        return Reopen();
    }
    const Result code = Configure(baud);
    if (code == Result::Ok || !DeviceGone(errno)) return code;
    // Gone since the last request (unplugged while the link was idle): the device at the
    // path now takes the speed.
    Gone();
    baud_ = baud;
    return Reopen();
}

Result SerialTransport::Configure(uint32_t baud) {
    const speed_t speed = SpeedConstant(baud);
    if (speed == B0) return Result::UnsupportedSpeed;
    termios tio{};
    if (tcgetattr(fd_, &tio) != 0) return Result::PortSetupFailed;
    cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;  // reads never block; poll does the waiting
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0 ||
        tcsetattr(fd_, TCSANOW, &tio) != 0) {
        return Result::PortSetupFailed;
    }
    baud_ = baud;
    return Result::Ok;
}

int SerialTransport::InterByteTimeoutMs() const {
    // Four characters of 10 bits, but never less than what a USB converter's latency timer
    // and a loaded machine can add between two bytes.
    const int fourCharacters = static_cast<int>(40000 / baud_) + 1;
    return std::max(50, fourCharacters);
}

void SerialTransport::Flush() {
    const size_t discarded = Discard();
    if (discarded != 0 && monitor_ != nullptr) {
        monitor_->Dropped(Drop::Late, nullptr, 0,
                          ByteCount(discarded) + " waiting before the request");
    }
}

size_t SerialTransport::Discard() {
    size_t discarded = 0;
    if (monitor_ != nullptr) {
        int waiting = 0;
        if (fd_ >= 0 && ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0) {
            discarded += static_cast<size_t>(waiting);
        }
        discarded += input_.size() - fed_;
        if (deframer_.Partial()) discarded += deframer_.Frame().size();
    }
    deframer_.Reset();
    input_.clear();
    fed_ = 0;
    noise_ = 0;
    if (fd_ >= 0) tcflush(fd_, TCIFLUSH);
    return discarded;
}

void SerialTransport::NoteNoise() {
    if (monitor_ != nullptr) {
        monitor_->Resynchronised(ByteCount(noise_) + " of noise before a start byte");
    }
    noise_ = 0;
}

Result SerialTransport::Send(const uint8_t* frame, size_t size) {
    if (fd_ < 0) {
        if (!gone_) return Result::IoError;
        const Result code = Reopen();
        if (code != Result::Ok) return code;
    }
    heard_ = false;
    // Generous: the frame takes at most a few hundred ms at 600 Bd.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kWriteDeadlineMs);
    const Result code = Write(frame, size, deadline);
    if (code != Result::IoError || !gone_) return code;
    // The device went away while the link was idle (a USB converter unplugged) and may be
    // back already: the request goes to the device at that path now, once.
    const Result reopened = Reopen();
    if (reopened != Result::Ok) return reopened;
    Flush();
    return Write(frame, size, deadline);
}

Result SerialTransport::Write(const uint8_t* frame, size_t size, Clock::time_point deadline) {
    size_t done = 0;
    while (done < size) {
        const ssize_t written = write(fd_, frame + done, size - done);
        if (written > 0) {
            done += static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (PollUntil(fd_, POLLOUT, deadline) != PollResult::Ready) return Result::IoError;
            continue;
        }
        if (written < 0 && DeviceGone(errno)) return Gone();
        return Result::IoError;
    }
    return Result::Ok;
}

Result SerialTransport::Receive(std::vector<uint8_t>& frame, Clock::time_point deadline) {
    if (rejected_ && monitor_ != nullptr) {
        monitor_->Resynchronised("looking for a start byte inside a rejected frame");
    }
    rejected_ = false;
    if (fd_ < 0) return Result::IoError;
    for (;;) {
        while (fed_ < input_.size()) {
            const size_t skipped = deframer_.Skipped();
            const bool complete = deframer_.Feed(input_[fed_++]);
            if (deframer_.Skipped() != skipped) {
                ++noise_;
                continue;
            }
            if (noise_ != 0) NoteNoise();  // a start byte after noise
            if (!complete) continue;
            frame = deframer_.Frame();
            ReplyFrame unused;
            // A bad candidate may hide the start of a good frame among its bytes.
            if (DecodeReply(frame.data(), frame.size(), unused) != FrameError::None) {
                deframer_.Resync();
                rejected_ = true;
            }
            return Result::Ok;
        }
        input_.clear();
        fed_ = 0;
        // A frame that has begun must go on within the inter-byte timeout.
        Clock::time_point until = deadline;
        if (deframer_.Partial()) {
            until = std::min(deadline, lastByte_ + std::chrono::milliseconds(InterByteTimeoutMs()));
        }
        switch (PollUntil(fd_, POLLIN, until)) {
            case PollResult::Deadline:
                if (until == deadline) {
                    if (noise_ != 0) NoteNoise();
                    // Nothing at all is a timeout; a cut-off reply or line noise is malformed.
                    return deframer_.Skipped() > 0 || deframer_.Partial() ? Result::MalformedReply
                                                                          : Result::Timeout;
                }
                if (monitor_ != nullptr) {
                    const std::vector<uint8_t>& cut = deframer_.Frame();
                    monitor_->Dropped(
                        Drop::NoFrame, cut.data(), cut.size(),
                        "cut off by a pause of " + std::to_string(InterByteTimeoutMs()) + " ms");
                    monitor_->Resynchronised("after a frame cut off");
                }
                deframer_.Resync();  // a gap: that was no frame
                continue;
            case PollResult::Failed:
                return Result::IoError;
            case PollResult::Ready:
                break;
        }
        uint8_t chunk[64];
        const ssize_t got = read(fd_, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return DeviceGone(errno) ? Gone() : Result::IoError;
        }
        if (got == 0) return Gone();  // hang-up
        lastByte_ = Clock::now();
        heard_ = true;
        input_.assign(chunk, chunk + got);
    }
}

void SerialTransport::Drain(Clock::time_point limit) {
    // A wait that heard nothing leaves nothing to drain: a reply that starts later is dropped
    // by the flush before the next request or by its tag. Waiting here for quiet would cost
    // every unanswered probe of a bus scan the inter-byte timeout.
    size_t discarded = 0;
    if (heard_) {
        // Quiet for the inter-byte timeout: the rest of a reply or of a burst of noise has come.
        const auto quiet = std::chrono::milliseconds(InterByteTimeoutMs());
        uint8_t chunk[64];
        while (fd_ >= 0) {
            const Clock::time_point until = std::min(limit, Clock::now() + quiet);
            if (PollUntil(fd_, POLLIN, until) != PollResult::Ready) break;
            const ssize_t got = read(fd_, chunk, sizeof chunk);
            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (got <= 0) break;  // a device gone shows at the next request
            discarded += static_cast<size_t>(got);
            if (Clock::now() >= limit) break;
        }
    }
    if (noise_ != 0) NoteNoise();
    discarded += Discard();
    if (discarded != 0 && monitor_ != nullptr) {
        monitor_->Dropped(Drop::Late, nullptr, 0,
                          ByteCount(discarded) + " after the failed request");
    }
}

void SerialTransport::Close() {
    if (fd_ < 0) return;
    if (restore_) tcsetattr(fd_, TCSANOW, &saved_);
    restore_ = false;
    // The mode belongs to the device, not to this descriptor: it would outlast the close.
    if (exclusive_) ioctl(fd_, TIOCNXCL);
    exclusive_ = false;
    close(fd_);  // also drops the lock
    fd_ = -1;
}

}  // namespace drivers
