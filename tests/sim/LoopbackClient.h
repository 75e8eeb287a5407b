#pragma once
// The far ends of rq270-sim's transports in a test: a UDP socket on loopback and the
// pseudo-terminal opened like a serial port. Every wait is bounded.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drivers/Frame.h"

namespace simtest {

constexpr int kReplyWaitMs = 3000;

class UdpClient {
  public:
    explicit UdpClient(uint16_t port);
    ~UdpClient();
    UdpClient(const UdpClient&) = delete;
    UdpClient& operator=(const UdpClient&) = delete;

    void Send(uint16_t transaction, const drivers::RequestFrame& frame, uint8_t tag = 0);
    void SendBytes(const std::vector<uint8_t>& datagram);
    // The next datagram, its transaction number and its decoding result; nothing when none
    // comes within the wait.
    struct Received {
        uint16_t Transaction = 0;
        drivers::ReplyFrame Frame;
        drivers::Echo Echo;
        drivers::FrameError Error = drivers::FrameError::None;
    };
    std::optional<Received> Receive(int timeoutMs = kReplyWaitMs);

  private:
    int fd_ = -1;
};

class PtyClient {
  public:
    // Opens the terminal raw at `rate` Bd.
    PtyClient(const std::string& path, uint32_t rate);
    ~PtyClient();
    PtyClient(const PtyClient&) = delete;
    PtyClient& operator=(const PtyClient&) = delete;
    bool Open() const { return fd_ >= 0; }

    void Send(const drivers::RequestFrame& frame, uint8_t tag = 0);
    void SendBytes(const std::vector<uint8_t>& bytes);
    // One reply frame, or nothing within the wait.
    std::optional<drivers::ReplyFrame> Receive(int timeoutMs = kReplyWaitMs);
    // What the last reply received repeated of its request.
    const drivers::Echo& LastEcho() const { return lastEcho_; }

  private:
    int fd_ = -1;
    drivers::Echo lastEcho_;
};

drivers::RequestFrame Request(uint8_t address, uint8_t command, uint8_t channel,
                              std::array<uint8_t, 5> b = {});

}  // namespace simtest
