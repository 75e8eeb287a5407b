#pragma once
// A pcapng capture that any number of links, of one process or of several, append to: one
// section, one interface block for each link of each process, and each frame an enhanced
// packet block naming its link's interface. Every append runs under an exclusive flock() on
// the file; under it the writer first reads the blocks that others appended since its last
// append (their interface blocks tell it which interface numbers are taken, and whether its
// own link has one already), then writes in one write() what the frame needs: the section
// header when the file is empty, its link's interface block when the link is new to the
// section, and the packet.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace drivers {

class PcapngFile {
  public:
    // `fd` is open for reading and appending and is the object's from here on (closed with
    // it, also on failure). The link's interface is `name` (if_name) and `description`
    // (if_description, which tells apart links of the same name in two processes). Null when
    // the file holds something else than a pcapng capture; `error` then says so.
    static std::unique_ptr<PcapngFile> Open(int fd, std::string name, std::string description,
                                            std::string& error);
    ~PcapngFile();
    PcapngFile(const PcapngFile&) = delete;
    PcapngFile& operator=(const PcapngFile&) = delete;

    // One frame: its direction (true: in) and a comment (what became of it; none when empty).
    // Its time is taken under the lock, so the file's frames are in the order of their times
    // whoever wrote them (a frame waits for the lock microseconds at most).
    void Append(bool inbound, const uint8_t* bytes, size_t size, const std::string& comment);

  private:
    PcapngFile(int fd, std::string name, std::string description);
    // Reads the blocks from scanned_ up to `size`. False when they are no pcapng.
    bool CatchUp(off_t size);
    struct Known {
        off_t scanned;
        bool inSection;
        bool nativeSection;
        uint32_t interfaces;
        int64_t ownInterface;
    };
    Known Remember() const;
    void Restore(const Known& known);
    void Forget();
    bool ReadAt(off_t offset, void* data, size_t size) const;

    int fd_;
    std::string name_;
    std::string description_;
    // What the file held up to scanned_, as far as the next append needs it.
    off_t scanned_ = 0;
    bool inSection_ = false;      // a section header has been read
    bool nativeSection_ = false;  // the last section is in this machine's byte order
    uint32_t interfaces_ = 0;     // interface blocks in the last section
    int64_t ownInterface_ = -1;   // this link's number in the last section, -1 when none
    bool foreign_ = false;        // something else than pcapng: append nothing
};

}  // namespace drivers
