#pragma once
// A serial line through termios: raw 8N1, no flow control, at one of the bus speeds. The
// reply timeout is the wait for its first byte; after that each byte must follow the one
// before within the inter-byte timeout, and a gap ends the reply. The device is locked
// (flock) while open, so two links never share one line.
#include <termios.h>

#include <cstdint>
#include <string>

#include "drivers/Transport.h"

namespace drivers {

class SerialTransport : public Transport {
  public:
    explicit SerialTransport(std::string device);
    ~SerialTransport() override;

    // rcPortMissing, rcPortPermission, rcPortBusy, rcPortOpenFailed or rcPortSetupFailed
    // when the device cannot be had; the line starts at 9600 Bd.
    uint32_t Open() override;
    uint32_t SetSpeed(uint32_t baud) override;
    uint32_t Send(const uint8_t* frame, size_t size) override;
    uint32_t Receive(std::vector<uint8_t>& frame, int timeoutMs) override;
    void Flush() override;
    void Close() override;

    // The longest gap between two bytes of one reply at the current speed.
    int InterByteTimeoutMs() const;

  private:
    std::string device_;
    int fd_ = -1;
    uint32_t baud_ = 9600;
    termios saved_{};
    bool restore_ = false;
};

// The code for an errno of open() or of taking the lock.
uint32_t OpenErrorCode(int error);

}  // namespace drivers
