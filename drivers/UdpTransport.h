#pragma once
// The LAN converter: one UDP socket connected to the converter's address and port. Each
// request gets a new transaction number, drawn at random (so a forged reply cannot guess
// it from the last one); a reply counts only when it comes from the converter's own address
// and port and carries the current number. Datagrams waiting before a request goes out are
// discarded; late, duplicated and foreign ones are dropped and the wait goes on to the
// deadline, so one timeout never leaves the link one reply behind. When the network reports
// that the converter cannot be reached, the request ends at once with Result::Unreachable.
#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <random>

#include "drivers/Transport.h"

namespace drivers {

class UdpTransport : public Transport {
  public:
    // address and port in network byte order; `seed` starts the transaction numbers (a
    // test that must know them in advance gives its own).
    UdpTransport(in_addr address, uint16_t port, uint32_t seed = RandomSeed());
    ~UdpTransport() override;

    Result Open() override;
    Result SetSpeed(uint32_t baud) override;
    void Flush() override;
    Result Send(const uint8_t* frame, size_t size) override;
    Result Receive(std::vector<uint8_t>& frame, Clock::time_point deadline) override;
    void Drain(Clock::time_point limit) override;
    void Close() override;
    const char* TimeoutText() const override;

    uint16_t Transaction() const { return transaction_; }

  private:
    bool FromConverter(const sockaddr_in& source) const;
    // Tells the monitor why a datagram that came is not the reply (`flushed`: it was waiting
    // before the request went out).
    void NoteDropped(const sockaddr_in& source, const uint8_t* datagram, size_t size,
                     bool flushed) const;
    // `number` is that of a request this transport sent (lately).
    bool SentEarlier(uint16_t number) const;
    // Empties the socket's error queue; the error of its latest report from the network, 0
    // when there was none.
    int TakeNetworkError();
    // ICMP port, host or network unreachable, or no route.
    static bool IsUnreachable(int error);
    // Result::Unreachable, with a detail that names the address and what the network said.
    Result Unreachable(int error) const;

    sockaddr_in peer_{};
    int fd_ = -1;
    uint16_t transaction_ = 0;
    std::mt19937 numbers_;
    // The numbers of the latest requests, so that a late reply is told from a foreign one.
    std::array<uint16_t, 16> recent_{};
    size_t recentCount_ = 0;  // numbers put into recent_ so far
    bool sent_ = false;       // transaction_ is the number of a request sent
};

}  // namespace drivers
