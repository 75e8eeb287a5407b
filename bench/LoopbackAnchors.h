#pragma once
// The two yardsticks of one loopback exchange: a bare UDP ping-pong with the datagram sizes
// of the LAN converter's protocol, and libmodbus reading four registers over TCP. Each
// server runs on its own thread of this process until the object is destroyed.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "bench/Samples.h"

// Answers each datagram with a reply of the converter's size that repeats its transaction
// number. On a thread of this process, or in a child process of its own, like rq270-sim.
class UdpEchoServer {
  public:
    explicit UdpEchoServer(bool ownProcess);  // on a free loopback port
    ~UdpEchoServer();
    uint16_t Port() const { return port_; }
    bool Valid() const { return fd_ >= 0 && (child_ > 0 || thread_.joinable()); }

  private:
    void Serve();

    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    pid_t child_ = -1;
};

// `count` exchanges of a 13-byte request and a 12-byte reply with the server.
Samples UdpPingPong(uint16_t port, int count);

class ModbusServer {
  public:
    ModbusServer();  // on a free loopback port, four holding registers
    ~ModbusServer();
    uint16_t Port() const { return port_; }
    bool Valid() const { return valid_; }

  private:
    struct State;
    std::unique_ptr<State> state_;
    uint16_t port_ = 0;
    bool valid_ = false;
    std::thread thread_;
};

// `count` reads of the four registers.
Samples ModbusReads(uint16_t port, int count);
