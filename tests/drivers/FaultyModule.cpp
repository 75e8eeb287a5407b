/*
 * A simulated module runs on a thread of its own: Run reads a request from a ModuleEnd, records it
 * and hands it to the responder through a Plan. The Plan's methods write nothing themselves; they
 * queue timed output in due_, and the same loop sends each entry once its time has come. Because
 * due_ belongs to that thread, pending_ repeats its size for WaitSent on other threads, while
 * mutex_ guards the responder and the list of requests. PtyEnd and UdpEnd hide the medium from the
 * loop, and UDP adds a transaction number before the bytes.
 */
#include "tests/drivers/FaultyModule.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "drivers/SerialTransport.h"
#include "drivers/UdpTransport.h"
#include "tests/drivers/PtyPeer.h"

using namespace drivers;

namespace {

std::vector<uint8_t> Encoded(const ReplyFrame& reply, Echo echo) {
    const ReplyBytes bytes = EncodeReply(reply, echo);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

class PtyEnd : public ModuleEnd {
  public:
    bool Valid() const override { return peer_.Valid(); }
    bool Serial() const override { return true; }
    std::unique_ptr<Transport> Client() const override {
        return std::make_unique<SerialTransport>(peer_.Path());
    }
    bool Read(Seen& seen, int timeoutMs) override {
        return peer_.ReadRequest(seen.Frame, &seen.Tag, timeoutMs);
    }
    // The transaction number is dropped: a serial line carries the frame bytes alone.
    void Write(uint16_t, const std::vector<uint8_t>& bytes) override { peer_.Write(bytes); }

  private:
    PtyPeer peer_;
};

class UdpEnd : public ModuleEnd {
  public:
    // The port in self_ is zero, so bind lets the system pick a free one and getsockname reads it
    // back for Client to aim at. If either call fails the socket is closed and fd_ returns to -1,
    // which Valid reports.
    explicit UdpEnd(uint32_t seed) : seed_(seed) {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        self_.sin_family = AF_INET;
        self_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof self_;
        if (fd_ >= 0 && (bind(fd_, reinterpret_cast<const sockaddr*>(&self_), sizeof self_) != 0 ||
                         getsockname(fd_, reinterpret_cast<sockaddr*>(&self_), &size) != 0)) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~UdpEnd() override {
        if (fd_ >= 0) close(fd_);
    }
    bool Valid() const override { return fd_ >= 0; }
    bool Serial() const override { return false; }
    std::unique_ptr<Transport> Client() const override {
        return std::make_unique<UdpTransport>(self_.sin_addr, self_.sin_port, seed_);
    }
    bool Read(Seen& seen, int timeoutMs) override {
        pollfd entry{fd_, POLLIN, 0};
        // A negative timeout would make poll wait without limit, so it is raised to 0.
        if (poll(&entry, 1, std::max(timeoutMs, 0)) <= 0) return false;
        uint8_t datagram[512];
        socklen_t size = sizeof client_;
        const ssize_t got = recvfrom(fd_, datagram, sizeof datagram, 0,
                                     reinterpret_cast<sockaddr*>(&client_), &size);
        // The got > 0 test comes first, so that a failed receive (-1) is not cast to a huge size.
        return got > 0 &&
               DecodeRequestDatagram(datagram, static_cast<size_t>(got), seen.Transaction,
                                     seen.Frame, &seen.Tag) == FrameError::None;
    }
    void Write(uint16_t transaction, const std::vector<uint8_t>& bytes) override {
        std::vector<uint8_t> datagram(kTransactionSize);
        WriteTransaction(transaction, datagram.data());
        datagram.insert(datagram.end(), bytes.begin(), bytes.end());
        // Goes to the sender of the last datagram received, so a delayed reply follows the newest
        // client even when an earlier one asked for it.
        sendto(fd_, datagram.data(), datagram.size(), 0,
               reinterpret_cast<const sockaddr*>(&client_), sizeof client_);
    }

  private:
    int fd_ = -1;
    sockaddr_in self_{};
    sockaddr_in client_{};
    uint32_t seed_;
};

}  // namespace

std::unique_ptr<ModuleEnd> MakePtyEnd() {
    return std::make_unique<PtyEnd>();
}

std::unique_ptr<ModuleEnd> MakeUdpEnd() {
    return MakeUdpEnd(RandomSeed());
}

std::unique_ptr<ModuleEnd> MakeUdpEnd(uint32_t seed) {
    return std::make_unique<UdpEnd>(seed);
}

ReplyFrame AnswerTo(const RequestFrame& request) {
    const uint8_t n = request.B[1];
    // For B[1] = 0x3E the data are 3E C1 5A A5: requests that differ in B[1] get different
    // answers.
    return ReplyFrame{request.Address, 0, n, {n, static_cast<uint8_t>(~n), 0x5A, 0xA5}};
}

// Takes no lock, as it runs inside the responder on the module's thread. A multimap keeps entries
// with equal times in the order they were inserted.
void Plan::Queue(int delayMs, uint16_t transaction, std::vector<uint8_t> bytes) {
    module_.due_.emplace(FaultyModule::Clock::now() + std::chrono::milliseconds(delayMs),
                         FaultyModule::Output{transaction, std::move(bytes)});
    module_.pending_ = module_.due_.size();
}

void Plan::Reply(int delayMs) {
    Queue(delayMs, seen_.Transaction,
          Encoded(AnswerTo(seen_.Frame), {seen_.Tag, seen_.Frame.Command}));
}

void Plan::SplitReply(size_t head, int pauseMs) {
    const std::vector<uint8_t> bytes =
        Encoded(AnswerTo(seen_.Frame), {seen_.Tag, seen_.Frame.Command});
    // `head` must not exceed the frame's 12 bytes; 5 sends five now and seven later. Over UDP each
    // piece becomes a datagram with its own copy of the transaction number.
    Queue(0, seen_.Transaction, std::vector<uint8_t>(bytes.begin(), bytes.begin() + head));
    Queue(pauseMs, seen_.Transaction, std::vector<uint8_t>(bytes.begin() + head, bytes.end()));
}

void Plan::StaleReply(int delayMs) {
    RequestFrame before = seen_.Frame;
    // Wraps below zero: B[1] = 0 becomes 255, and so does a tag of 0. The transaction number stays
    // the current one, so over UDP only the tag and the data give the reply away.
    before.B[1] = static_cast<uint8_t>(before.B[1] - 1);
    Queue(delayMs, seen_.Transaction,
          Encoded(AnswerTo(before), {static_cast<uint8_t>(seen_.Tag - 1), before.Command}));
}

void Plan::ReplyFrom(uint8_t address) {
    ReplyFrame reply = AnswerTo(seen_.Frame);
    reply.Address = address;
    Queue(0, seen_.Transaction, Encoded(reply, {seen_.Tag, seen_.Frame.Command}));
}

void Plan::GarbledReply() {
    std::vector<uint8_t> bytes = Encoded(AnswerTo(seen_.Frame), {seen_.Tag, seen_.Frame.Command});
    // Byte 7 is the second of the four data bytes, which start at byte 6. It is changed after
    // encoding, so the CRC still belongs to the old value.
    bytes[7] ^= 0x10;
    Queue(0, seen_.Transaction, std::move(bytes));
}

void Plan::ForgedReply(uint16_t previousTransaction) {
    RequestFrame other = seen_.Frame;
    // Flipping the top bit makes the data differ from the right answer (B[1] = 0x05 answers as
    // 0x85), while the CRC is computed over the forged data and fits.
    other.B[1] ^= 0x80;
    Queue(0, static_cast<uint16_t>(previousTransaction + 1),
          Encoded(AnswerTo(other), {seen_.Tag, seen_.Frame.Command}));
}

void Plan::Bytes(std::vector<uint8_t> bytes, int delayMs) {
    Queue(delayMs, seen_.Transaction, std::move(bytes));
}

void Plan::Chatter(int durationMs, int fromMs) {
    for (int at = 0; at < durationMs; at += 5) {
        // The fill stays within 0x11 to 0x17, clear of both start bytes. A duration of 20 gives
        // chunks at 0, 5, 10 and 15 ms, filled with 0x11, 0x16, 0x14 and 0x12.
        Queue(fromMs + at, seen_.Transaction,
              std::vector<uint8_t>(8, static_cast<uint8_t>(0x11 + at % 7)));
    }
}

// Ask before queueing anything for the current request, whose own output would count too. It reads
// due_ without a lock, so it may be called only from a responder.
bool Plan::Sending() const {
    return !module_.due_.empty();
}

// Run starts here and uses the other members at once; thread_ is declared last so that they are
// all built before it. `end` must outlive this object.
FaultyModule::FaultyModule(ModuleEnd& end, Responder respond)
    : end_(end), respond_(std::move(respond)), thread_([this] { Run(); }) {}

// Output still queued when the loop ends is dropped; call WaitSent first if it matters.
FaultyModule::~FaultyModule() {
    stop_ = true;
    thread_.join();
}

// Waits for a running responder to return, and must not be called from one, since Run holds mutex_
// during that call. The index goes on counting from the earlier requests.
void FaultyModule::SetResponder(Responder respond) {
    std::lock_guard<std::mutex> lock(mutex_);
    respond_ = std::move(respond);
}

std::vector<Seen> FaultyModule::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

bool FaultyModule::WaitSent(int limitMs) const {
    const auto limit = Clock::now() + std::chrono::milliseconds(limitMs);
    while (pending_ != 0) {
        if (Clock::now() >= limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void FaultyModule::Run() {
    while (!stop_) {
        int waitMs = 20;
        if (!due_.empty()) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(due_.begin()->first - Clock::now());
            waitMs = static_cast<int>(std::clamp<long long>(left.count(), 0, 20));
        }
        Seen seen;
        if (end_.Read(seen, waitMs)) {
            std::lock_guard<std::mutex> lock(mutex_);
            const int index = static_cast<int>(requests_.size());
            requests_.push_back(seen);
            // The plan refers to the element in requests_, so it must not be kept after the
            // responder returns: a later push_back may move the elements.
            Plan plan(*this, requests_.back());
            respond_(plan, index);
        }
        while (!due_.empty() && due_.begin()->first <= Clock::now()) {
            end_.Write(due_.begin()->second.Transaction, due_.begin()->second.Bytes);
            due_.erase(due_.begin());
            // Lowered only after Write has returned, so a WaitSent that sees zero knows the bytes
            // were handed to the medium.
            pending_ = due_.size();
        }
    }
}
