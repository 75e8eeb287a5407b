#pragma once
// The far end of a pseudo-terminal, standing in for a module on a serial line: the code under
// test opens Path() like a serial port; the test reads its requests and writes replies.
#include <cstdint>
#include <string>
#include <vector>

#include "drivers/Frame.h"

class PtyPeer {
  public:
    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    bool Valid() const { return master_ >= 0; }
    const std::string& Path() const { return path_; }

    // One request frame from the line, waiting up to timeoutMs; false if none came. A frame
    // that was still arriving when the time ran out is completed by the next call.
    bool ReadRequest(drivers::RequestFrame& request, uint8_t* tag = nullptr, int timeoutMs = 5000);
    void Write(const std::vector<uint8_t>& bytes);
    // Waits until everything written so far can be read on the terminal side, so that it is
    // surely pending input there (the terminal must be open in raw mode).
    bool WaitPending(size_t bytes);
    // Writes into the terminal's output until it takes no more: the line is blocked until
    // this end reads again (ReadAll). False when the output could not be filled.
    bool BlockOutput();
    // Reads and forgets everything waiting on this end; the number of bytes.
    size_t ReadAll();
    // The speed the terminal side is set to: 9600, 19200 or 115200 Bd (0 for the others).
    uint32_t LineRate() const;
    // The line goes dead: the terminal side sees a hang-up (a converter unplugged).
    void HangUp();

  private:
    int master_ = -1;
    int terminal_ = -1;  // the terminal side, held open by the test
    std::string path_;
    drivers::StreamDeframer deframer_;
};
