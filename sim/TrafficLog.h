#pragma once
// rq270-sim's traffic log: one line per request, reply or rejected frame, each starting
// with the seconds since start and the origin ("udp 127.0.0.1:40000 #12", "pty").
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "drivers/Frame.h"

namespace sim {

class TrafficLog {
  public:
    TrafficLog() = default;
    ~TrafficLog();
    TrafficLog(const TrafficLog&) = delete;
    TrafficLog& operator=(const TrafficLog&) = delete;

    // "-" logs to standard output; an empty path logs nothing.
    bool Open(const std::string& path, std::string& error);
    bool Enabled() const { return out_ != nullptr; }
    void Line(const std::string& origin, const std::string& text);

    static std::string RequestText(const drivers::RequestFrame& frame);
    static std::string ReplyText(const drivers::ReplyFrame& frame);
    static std::string BytesText(const uint8_t* data, size_t size);

  private:
    std::FILE* out_ = nullptr;
    bool ownsFile_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace sim
