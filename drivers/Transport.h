#pragma once
// One road to the module: a serial line or a UDP converter. The protocol core (Protocol.h)
// drives a transport only through these operations and never sees termios or sockets.
// Every operation returns a code of ResultCodes.h.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace drivers {

class Transport {
  public:
    virtual ~Transport() = default;
    virtual uint32_t Open() = 0;
    // The bus speed in Bd (IsBusSpeed); a serial line runs at it from now on.
    virtual uint32_t SetSpeed(uint32_t baud) = 0;
    // Sends one request frame; the transport adds whatever its medium needs around it.
    virtual uint32_t Send(const uint8_t* frame, size_t size) = 0;
    // Waits at most timeoutMs for the reply to the request just sent and returns its frame
    // bytes (possibly malformed; the core judges them). rcTimeout when nothing came.
    virtual uint32_t Receive(std::vector<uint8_t>& frame, int timeoutMs) = 0;
    // Forgets input that is already waiting, so a late reply is never taken for the next.
    virtual void Flush() = 0;
    virtual void Close() = 0;
};

// The bus speeds of the module: 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200.
bool IsBusSpeed(uint32_t baud);

}  // namespace drivers
