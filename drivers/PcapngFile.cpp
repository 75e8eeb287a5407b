#include "drivers/PcapngFile.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "drivers/TraceSink.h"

namespace drivers {
namespace {

constexpr uint32_t kSectionHeader = 0x0A0D0D0A;  // the same in either byte order
constexpr uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr uint32_t kInterfaceBlock = 0x00000001;
constexpr uint32_t kEnhancedPacket = 0x00000006;
constexpr uint16_t kOptComment = 1;
constexpr uint16_t kIfName = 2;
constexpr uint16_t kIfDescription = 3;
constexpr uint16_t kIfTsresol = 9;
constexpr uint16_t kEpbFlags = 2;
constexpr uint16_t kShbUserApplication = 4;
constexpr uint8_t kMicroseconds = 6;  // if_tsresol: 10^-6 s

// A block in this machine's byte order (the section header's magic tells readers which).
class Block {
  public:
    explicit Block(uint32_t type) : type_(type) {}
    void U16(uint16_t v) { Raw(&v, sizeof v); }
    void U32(uint32_t v) { Raw(&v, sizeof v); }
    void U64(uint64_t v) { Raw(&v, sizeof v); }
    void Raw(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        body_.insert(body_.end(), bytes, bytes + size);
    }
    void Pad() {
        while (body_.size() % 4 != 0) body_.push_back(0);
    }
    void Option(uint16_t code, const void* data, size_t size) {
        U16(code);
        U16(static_cast<uint16_t>(size));
        Raw(data, size);
        Pad();
    }
    void Option(uint16_t code, const std::string& text) { Option(code, text.data(), text.size()); }
    void EndOfOptions() { U32(0); }
    // Type, total length, body, total length.
    void AppendTo(std::vector<uint8_t>& out) const {
        const auto total = static_cast<uint32_t>(body_.size() + 12);
        Append(out, type_);
        Append(out, total);
        out.insert(out.end(), body_.begin(), body_.end());
        Append(out, total);
    }

  private:
    static void Append(std::vector<uint8_t>& out, uint32_t v) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&v);
        out.insert(out.end(), bytes, bytes + sizeof v);
    }
    uint32_t type_;
    std::vector<uint8_t> body_;
};

uint16_t Get16(const uint8_t* at) {
    uint16_t v = 0;
    std::memcpy(&v, at, sizeof v);
    return v;
}
uint32_t Get32(const uint8_t* at) {
    uint32_t v = 0;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Whether an interface block's body (in this machine's order) is the one this writer adds
// for its link: our link type, name, description and time resolution.
bool IsInterface(const std::vector<uint8_t>& body, const std::string& name,
                 const std::string& description) {
    if (body.size() < 8 || Get16(body.data()) != kPcapngLinkType) return false;
    bool nameFits = false;
    bool descriptionFits = false;
    bool microseconds = false;
    size_t at = 8;
    while (at + 4 <= body.size()) {
        const uint16_t code = Get16(body.data() + at);
        const uint16_t length = Get16(body.data() + at + 2);
        at += 4;
        if (code == 0 || at + length > body.size()) break;
        const std::string value(reinterpret_cast<const char*>(body.data() + at), length);
        if (code == kIfName) nameFits = value == name;
        if (code == kIfDescription) descriptionFits = value == description;
        if (code == kIfTsresol) microseconds = length == 1 && body[at] == kMicroseconds;
        at += (length + 3u) & ~3u;
    }
    return nameFits && descriptionFits && microseconds;
}

// Holds the file's lock for one append; other writers wait the few microseconds it takes.
class FileLock {
  public:
    explicit FileLock(int fd) : fd_(fd) {
        while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() { flock(fd_, LOCK_UN); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    int fd_;
};

// The whole buffer, or false when the file took less (a full disk).
bool WriteAll(int fd, const std::vector<uint8_t>& out) {
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t written = write(fd, out.data() + done, out.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

PcapngFile::PcapngFile(int fd, std::string name, std::string description)
    : fd_(fd), name_(std::move(name)), description_(std::move(description)) {}

PcapngFile::~PcapngFile() {
    close(fd_);
}

std::unique_ptr<PcapngFile> PcapngFile::Open(int fd, std::string name, std::string description,
                                             std::string& error) {
    std::unique_ptr<PcapngFile> file(new PcapngFile(fd, std::move(name), std::move(description)));
    FileLock lock(fd);
    struct stat status {};
    if (fstat(fd, &status) != 0 || !file->CatchUp(status.st_size)) {
        error = "not a pcapng capture";
        return nullptr;
    }
    return file;
}

PcapngFile::Known PcapngFile::Remember() const {
    return {scanned_, inSection_, nativeSection_, interfaces_, ownInterface_};
}

void PcapngFile::Restore(const Known& known) {
    scanned_ = known.scanned;
    inSection_ = known.inSection;
    nativeSection_ = known.nativeSection;
    interfaces_ = known.interfaces;
    ownInterface_ = known.ownInterface;
}

void PcapngFile::Forget() {
    scanned_ = 0;
    inSection_ = false;
    nativeSection_ = false;
    interfaces_ = 0;
    ownInterface_ = -1;
}

bool PcapngFile::ReadAt(off_t offset, void* data, size_t size) const {
    auto* bytes = static_cast<uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t got =
            pread(fd_, bytes + done, size - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

bool PcapngFile::CatchUp(off_t size) {
    if (size < scanned_) Forget();  // the file was emptied or replaced under us: read it anew
    while (scanned_ + 12 <= size) {
        uint8_t head[12];
        if (!ReadAt(scanned_, head, sizeof head)) return false;
        const uint32_t type = Get32(head);
        uint32_t length = Get32(head + 4);
        if (type == kSectionHeader) {
            const uint32_t magic = Get32(head + 8);
            if (magic == kByteOrderMagic) {
                nativeSection_ = true;
            } else if (magic == __builtin_bswap32(kByteOrderMagic)) {
                nativeSection_ = false;
            } else {
                return false;
            }
            inSection_ = true;
            interfaces_ = 0;
            ownInterface_ = -1;
        } else if (!inSection_) {
            return false;  // a pcapng file begins with a section header
        }
        if (!nativeSection_) length = __builtin_bswap32(length);
        if (length < 12 || length % 4 != 0) return false;
        if (scanned_ + static_cast<off_t>(length) > size) break;  // cut off: see below
        if (type == kInterfaceBlock) {
            if (nativeSection_ && ownInterface_ < 0) {
                std::vector<uint8_t> body(length - 12);
                if (!ReadAt(scanned_ + 8, body.data(), body.size())) return false;
                if (IsInterface(body, name_, description_)) ownInterface_ = interfaces_;
            }
            ++interfaces_;
        }
        scanned_ += length;
    }
    // What is left is a block a writer could not finish (the disk was full): anything appended
    // after it would be unreadable, so it goes. Only writers holding the lock append, so no
    // one is writing it still.
    if (scanned_ < size && ftruncate(fd_, scanned_) != 0) return false;
    return true;
}

void PcapngFile::Append(bool inbound, const uint8_t* bytes, size_t size,
                        const std::string& comment) {
    if (foreign_) return;
    FileLock lock(fd_);
    struct stat status {};
    if (fstat(fd_, &status) != 0) return;
    if (!CatchUp(status.st_size)) {
        foreign_ = true;  // someone wrote something else into it: leave it alone
        return;
    }
    const Known known = Remember();
    std::vector<uint8_t> out;
    if (!inSection_ || !nativeSection_) {
        // An empty file, or one whose last section is in the other byte order (written on
        // another machine): blocks in this machine's order need a section of their own.
        Block section(kSectionHeader);
        section.U32(kByteOrderMagic);
        section.U16(1);
        section.U16(0);
        section.U64(~uint64_t{0});  // section length not known
        section.Option(kShbUserApplication, std::string("RQ-270 interface library"));
        section.EndOfOptions();
        section.AppendTo(out);
        inSection_ = true;
        nativeSection_ = true;
        interfaces_ = 0;
        ownInterface_ = -1;
    }
    if (ownInterface_ < 0) {
        Block interface(kInterfaceBlock);
        interface.U16(kPcapngLinkType);
        interface.U16(0);
        interface.U32(0);  // no snapshot limit
        interface.Option(kIfName, name_);
        interface.Option(kIfDescription, description_);
        interface.Option(kIfTsresol, &kMicroseconds, 1);
        interface.EndOfOptions();
        interface.AppendTo(out);
        ownInterface_ = interfaces_++;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t stampUs =
        static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000;
    Block packet(kEnhancedPacket);
    packet.U32(static_cast<uint32_t>(ownInterface_));
    packet.U32(static_cast<uint32_t>(stampUs >> 32));
    packet.U32(static_cast<uint32_t>(stampUs));
    packet.U32(static_cast<uint32_t>(size));
    packet.U32(static_cast<uint32_t>(size));
    packet.Raw(bytes, size);
    packet.Pad();
    const uint32_t flags = inbound ? 1u : 2u;  // epb_flags: direction
    packet.Option(kEpbFlags, &flags, sizeof flags);
    if (!comment.empty()) packet.Option(kOptComment, comment);
    packet.EndOfOptions();
    packet.AppendTo(out);
    if (WriteAll(fd_, out)) {
        scanned_ = status.st_size + static_cast<off_t>(out.size());
    } else {
        // The next append reads on from where this one began, takes what of it made whole
        // blocks and cuts off the rest.
        Restore(known);
    }
}

}  // namespace drivers
