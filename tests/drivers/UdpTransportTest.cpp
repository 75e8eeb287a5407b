// The LAN converter's transport at the datagram level, where the transaction numbers are
// checked (the tag and command are the protocol core's).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <vector>

#include "drivers/Frame.h"
#include "drivers/ResultCodes.h"
#include "drivers/UdpTransport.h"

using namespace drivers;

namespace {

// A bare UDP socket on a free loopback port: the converter, played by the test.
class Socket {
  public:
    Socket() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        address_.sin_family = AF_INET;
        address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address_;
        if (bind(fd_, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &size) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Socket() {
        if (fd_ >= 0) close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool Valid() const { return fd_ >= 0; }
    const sockaddr_in& Address() const { return address_; }

    // The next datagram (waiting at most a second); remembers who sent it.
    std::vector<uint8_t> Receive() {
        const timeval wait{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        std::array<uint8_t, 512> bytes{};
        socklen_t size = sizeof client_;
        const ssize_t got = recvfrom(fd_, bytes.data(), bytes.size(), 0,
                                     reinterpret_cast<sockaddr*>(&client_), &size);
        return std::vector<uint8_t>(bytes.begin(), bytes.begin() + (got > 0 ? got : 0));
    }

    // A reply datagram with `number` and `data` to whoever sent the last datagram.
    void Reply(uint16_t number, const std::array<uint8_t, 4>& data) const {
        const ReplyDatagram datagram = EncodeReplyDatagram(number, ReplyFrame{1, 0, 0, data});
        sendto(fd_, datagram.data(), datagram.size(), 0,
               reinterpret_cast<const sockaddr*>(&client_), sizeof client_);
    }

  private:
    int fd_ = -1;
    sockaddr_in address_{};
    sockaddr_in client_{};
};

const RequestBytes kRequest = EncodeRequest(RequestFrame{1, 0, 0, {}}, 0);

uint32_t SendRequest(UdpTransport& transport) {
    transport.Flush();
    return transport.Send(kRequest.data(), kRequest.size());
}

std::vector<uint8_t> FrameOf(uint16_t number, const std::array<uint8_t, 4>& data) {
    const ReplyDatagram datagram = EncodeReplyDatagram(number, ReplyFrame{1, 0, 0, data});
    return std::vector<uint8_t>(datagram.begin() + kTransactionSize, datagram.end());
}

}  // namespace

// A forger who knows the next transaction number plants a reply before the request goes
// out; it was waiting when the request was sent, so it is dropped, and the converter's own
// reply is the one taken.
TEST(LanTransport, AReplyWaitingBeforeTheRequestIsNotTakenEvenWithTheRightNumber) {
    constexpr uint32_t kSeed = 4711;
    Socket converter;
    Socket elsewhere;
    ASSERT_TRUE(converter.Valid() && elsewhere.Valid());
    UdpTransport link(converter.Address().sin_addr, converter.Address().sin_port, kSeed);
    // Draws the same numbers: it tells which number the link will use next.
    UdpTransport twin(elsewhere.Address().sin_addr, elsewhere.Address().sin_port, kSeed);
    ASSERT_EQ(rcOk, link.Open());
    ASSERT_EQ(rcOk, twin.Open());

    // A first exchange, so the converter knows where the link listens.
    ASSERT_EQ(rcOk, SendRequest(link));
    ASSERT_FALSE(converter.Receive().empty());
    converter.Reply(link.Transaction(), {1, 1, 1, 1});
    std::vector<uint8_t> frame;
    const auto deadline = [] { return Clock::now() + std::chrono::milliseconds(1000); };
    ASSERT_EQ(rcOk, link.Receive(frame, deadline()));
    ASSERT_EQ(FrameOf(link.Transaction(), {1, 1, 1, 1}), frame);

    ASSERT_EQ(rcOk, SendRequest(twin));
    ASSERT_EQ(rcOk, SendRequest(twin));
    const uint16_t next = twin.Transaction();
    converter.Reply(next, {'F', 'A', 'K', 'E'});  // planted

    ASSERT_EQ(rcOk, SendRequest(link));
    ASSERT_EQ(next, link.Transaction());
    ASSERT_FALSE(converter.Receive().empty());
    converter.Reply(next, {'O', 'W', 'N', '!'});
    ASSERT_EQ(rcOk, link.Receive(frame, deadline()));
    EXPECT_EQ(FrameOf(next, {'O', 'W', 'N', '!'}), frame);
    // And nothing else is taken for it afterwards.
    EXPECT_EQ(rcTimeout, link.Receive(frame, Clock::now() + std::chrono::milliseconds(50)));
}
