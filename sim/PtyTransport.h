#pragma once
// rq270-sim's serial side: a pseudo-terminal whose other end a serial interface library
// opens like a port. Requests are found in the byte stream; bytes that arrive while the
// line is set to another speed than the module's are ignored, as a real module would not
// understand them.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "drivers/Frame.h"

namespace sim {

class PtyTransport {
  public:
    PtyTransport();
    ~PtyTransport();  // closes the terminal and removes its own link
    PtyTransport(const PtyTransport&) = delete;
    PtyTransport& operator=(const PtyTransport&) = delete;

    // Opens a raw pseudo-terminal at `baudRate`; a non-empty `linkPath` becomes a symbolic
    // link to it. An old symbolic link there is replaced; anything else there is refused.
    // The destructor removes the link only while it still points to this terminal.
    bool Open(uint32_t baudRate, const std::string& linkPath, std::string& error);
    int Fd() const { return master_; }
    const std::string& Path() const { return path_; }

    // The speed the line is set to now (0 when unknown).
    uint32_t LineRate() const;

    struct Event {
        enum Kind { Frame, Rejected, WrongSpeed } What = Frame;
        drivers::RequestFrame Request;
        uint8_t Tag = 0;
        drivers::FrameError Error = drivers::FrameError::None;
        std::vector<uint8_t> Bytes;  // the frame's bytes, or the bytes ignored
        uint32_t LineRate = 0;
    };
    // Reads what is waiting and returns the requests (and rejected frames) found in it.
    std::vector<Event> Read(uint32_t moduleRate);
    void Write(const std::vector<uint8_t>& bytes);

  private:
    int master_ = -1;
    int slave_ = -1;  // held open, so the terminal lives on between clients
    std::string path_;
    std::string link_;
    drivers::StreamDeframer deframer_;
    std::chrono::steady_clock::time_point lastByte_;
};

// Line speed of a termios speed constant, and back (0 when not a speed of the module).
uint32_t SpeedToRate(unsigned speed);
unsigned RateToSpeed(uint32_t rate);

}  // namespace sim
