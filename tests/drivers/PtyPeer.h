#pragma once
// The far end of a pseudo-terminal, standing in for a module on a serial line: the code under
// test opens Path() like a serial port; the test reads its requests and writes replies.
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

    // One request frame from the line, waiting up to five seconds; false if none came.
    bool ReadRequest(drivers::RequestFrame& request);
    void Write(const std::vector<uint8_t>& bytes);
    // Waits until everything written so far can be read on the terminal side, so that it is
    // surely pending input there (the terminal must be open in raw mode).
    bool WaitPending(size_t bytes);
    // The line goes dead: the terminal side sees a hang-up.
    void HangUp();

  private:
    int master_ = -1;
    std::string path_;
};
