#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

FileRefusal TypeOf(mode_t mode) {
    return S_ISREG(mode)                    ? FileRefusal::None
           : S_ISDIR(mode)                  ? FileRefusal::Folder
           : S_ISFIFO(mode)                 ? FileRefusal::Fifo
           : S_ISCHR(mode) || S_ISBLK(mode) ? FileRefusal::Device
           : S_ISSOCK(mode)                 ? FileRefusal::Socket
                                            : FileRefusal::Special;
}

// Why a file of this type is not read; empty for a regular file.
std::string TypeRefusal(FileRefusal type) {
    const char* what = type == FileRefusal::Folder   ? "složka"
                       : type == FileRefusal::Fifo   ? "roura (FIFO)"
                       : type == FileRefusal::Device ? "zařízení"
                       : type == FileRefusal::Socket ? "soket"
                                                     : "zvláštní soubor";
    return type == FileRefusal::None ? std::string()
                                     : std::string("není obyčejný soubor, ale ") + what;
}

std::string SizeRefusal(std::size_t cap) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    const std::string limit = cap % kMiB == 0 && cap > 0 ? std::to_string(cap / kMiB) + " MiB"
                                                         : std::to_string(cap) + " bajtů";
    return "soubor je větší než " + limit;
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

FileRead ReadRegularFile(const std::string& path, std::string& bytes, std::string& error,
                         std::size_t cap, FileRefusal* refusal) {
    bytes.clear();
    error.clear();
    FileRefusal ignored = FileRefusal::None;
    FileRefusal& why = refusal != nullptr ? *refusal : ignored;
    why = FileRefusal::None;
    const auto refused = [&](FileRefusal kind) {
        why = kind;
        error = kind == FileRefusal::TooLarge ? SizeRefusal(cap) : TypeRefusal(kind);
        return FileRead::Refused;
    };
    const auto failed = [&](int cause) {
        if (cause == ENOENT || cause == ENOTDIR) return FileRead::Missing;
        error = std::strerror(cause);
        return FileRead::Failed;
    };
    // The type is looked at before opening, since opening a device can already do something
    // (a serial line raises its control lines); the open descriptor is looked at again in
    // case the name was replaced in between.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return failed(errno);
    if (TypeOf(st.st_mode) != FileRefusal::None) return refused(TypeOf(st.st_mode));

    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) return failed(errno);
    if (::fstat(fd.Get(), &st) != 0) return failed(errno);
    if (TypeOf(st.st_mode) != FileRefusal::None) return refused(TypeOf(st.st_mode));
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > cap)
        return refused(FileRefusal::TooLarge);

    // The size fstat gave, and one byte more that tells a file grown since then; such a
    // file is read on up to one byte past the cap.
    bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() > cap) break;
            bytes.resize(cap + 1);
        }
        const ssize_t n = ::read(fd.Get(), &bytes[got], bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int cause = errno;
            bytes.clear();
            return failed(cause);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > cap) {
        bytes.clear();
        return refused(FileRefusal::TooLarge);
    }
    bytes.resize(got);
    return FileRead::Read;
}

}  // namespace platform
