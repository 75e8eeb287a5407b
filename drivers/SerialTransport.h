#pragma once
// A serial line through termios: raw 8N1, no flow control, at one of the bus speeds. Reply
// frames are found in the byte stream up to the reply deadline, however many bytes come;
// within a frame each byte must follow the one before within the inter-byte timeout, or the
// frame is dropped and the next start byte looked for. The device is locked (flock) and in
// exclusive mode (TIOCEXCL) while open, so two links never share one line and no other
// program opens it meanwhile (root aside, whom the kernel lets through).
//
// A device that reports it is gone (a USB converter unplugged: EIO, ENXIO, ENODEV, a
// hang-up) is closed and opened again at the same path and speed: a request whose write
// finds it gone sends once more on the device there now, so the first request after a
// replug succeeds, and so does a new speed. While the device is away, each request gives
// Result::IoError.
#include <termios.h>

#include <cstdint>
#include <string>

#include "drivers/Frame.h"
#include "drivers/Transport.h"

namespace drivers {

class SerialTransport : public Transport {
  public:
    explicit SerialTransport(std::string device);
    ~SerialTransport() override;

    // Result::PortMissing, Result::PortPermission, Result::PortBusy, Result::PortOpenFailed or
    // Result::PortSetupFailed when the device cannot be had; the line starts at 9600 Bd.
    Result Open() override;
    Result SetSpeed(uint32_t baud) override;
    void Flush() override;
    Result Send(const uint8_t* frame, size_t size) override;
    Result Receive(std::vector<uint8_t>& frame, Clock::time_point deadline) override;
    void Drain(Clock::time_point limit) override;
    void Close() override;

    // The longest gap between two bytes of one reply at the current speed.
    int InterByteTimeoutMs() const;
    // How long a write may wait while the port's output is blocked.
    static constexpr int kWriteDeadlineMs = 2000;

  private:
    // Result::IoError after the device went away; it is opened again by the next request.
    Result Gone();
    // The line set up at `baud` on the open device; errno tells why when it fails.
    Result Configure(uint32_t baud);
    // Writes the whole frame by `deadline`.
    Result Write(const uint8_t* frame, size_t size, Clock::time_point deadline);
    // The device as it was opened last, when it went away since.
    Result Reopen();
    // Forgets all input; the number of bytes forgotten (counted only for a monitor).
    size_t Discard();
    // Tells the monitor about the noise skipped since the last start byte.
    void NoteNoise();

    std::string device_;
    int fd_ = -1;
    bool gone_ = false;
    uint32_t baud_ = 9600;
    termios saved_{};
    bool restore_ = false;
    bool exclusive_ = false;  // TIOCEXCL is set
    StreamDeframer deframer_;
    std::vector<uint8_t> input_;  // read from the line, not yet fed to the deframer
    size_t fed_ = 0;
    Clock::time_point lastByte_{};
    bool heard_ = false;  // a byte came since the last request was sent
    size_t noise_ = 0;    // bytes skipped before a start byte, not yet reported
    // A rejected candidate was searched for the next start byte; told once the core has
    // said why it dropped the candidate, so the trace reads in order.
    bool rejected_ = false;
};

// The code for an errno of open() or of taking the lock.
Result OpenErrorCode(int error);

}  // namespace drivers
