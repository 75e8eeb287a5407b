#pragma once
// One road to the module: a serial line or a UDP converter. The protocol core (Protocol.h)
// drives a transport only through these operations and never sees termios or sockets.
// Every operation that can fail returns its Result.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "drivers/Poll.h"
#include "drivers/ResultCodes.h"

namespace drivers {

class LinkMonitor;

class Transport {
  public:
    Transport();
    virtual ~Transport() = default;
    virtual Result Open() = 0;
    // The bus speed in Bd (IsBusSpeed); a serial line runs at it from now on.
    virtual Result SetSpeed(uint32_t baud) = 0;
    // Forgets input that is already waiting, before a request goes out.
    virtual void Flush() = 0;
    // Sends one request frame; the transport adds whatever its medium needs around it.
    virtual Result Send(const uint8_t* frame, size_t size) = 0;
    // The next candidate for the reply to the request just sent, waiting at most until
    // `deadline`: Result::Ok with the frame bytes (possibly malformed; the core judges them and
    // calls again for the next one). At the deadline Result::Timeout, or Result::MalformedReply
    // when bytes came that made no frame. Any other code is a failure of the medium.
    virtual Result Receive(std::vector<uint8_t>& frame, Clock::time_point deadline) = 0;
    // After an exchange that failed: discards what still arrives until the medium has been
    // quiet for a moment, at most until `limit`.
    virtual void Drain(Clock::time_point limit) = 0;
    virtual void Close() = 0;
    // What Error says of a request that timed out on this medium.
    virtual const char* TimeoutText() const;

    // The tag of the next request: a byte that changes with every request, starting from a
    // random value for each link.
    uint8_t NextTag() { return ++tag_; }

    // Where the transport and the protocol core report what they drop and repair; none: no
    // one is told. The monitor must outlive its use.
    void SetMonitor(LinkMonitor* monitor) { monitor_ = monitor; }
    LinkMonitor* Monitor() const { return monitor_; }

  protected:
    LinkMonitor* monitor_ = nullptr;

  private:
    uint8_t tag_;
};

// The bus speeds of the module: 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200.
bool IsBusSpeed(uint32_t baud);

// A seed that differs from link to link and from run to run.
uint32_t RandomSeed();

}  // namespace drivers
