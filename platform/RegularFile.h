#pragma once
// Reading a small file that the user may have got wrong: a settings file or a port map.
// Only a regular file (or a symbolic link to one) is read, and only up to a size no such
// file ever reaches, so a FIFO, a device such as /dev/zero or a folder never hangs or
// exhausts the program but is refused with a reason.
#include <cstddef>
#include <string>

namespace platform {

// The largest file read: far above any settings file or port map.
constexpr std::size_t kMaxReadFileSize = std::size_t{1} << 20;

enum class FileRead {
    Read,     // `bytes` holds the whole file
    Missing,  // no such file (nor folder on the way)
    Refused,  // not a regular file, or larger than the cap; `error` says which
    Failed,   // it could not be opened or read; `error` holds the system's reason
};

// What a refused file is, for a caller that words the reason in its own language.
enum class FileRefusal { None, Folder, Fifo, Device, Socket, Special, TooLarge };

// Reads `path` whole into `bytes`. Never blocks on a FIFO and never reads more than
// `cap` + 1 bytes. `error` is a Czech reason without the file's name, for the caller to
// put after it; `refusal` (when given) says what a Refused file is.
FileRead ReadRegularFile(const std::string& path, std::string& bytes, std::string& error,
                         std::size_t cap = kMaxReadFileSize, FileRefusal* refusal = nullptr);

}  // namespace platform
