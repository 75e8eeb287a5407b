/*
 * Writes rows of text to a CSV file, one write and flush a row. Open decides by `force` whether an
 * existing file may be replaced and must succeed before Row, which uses file_ unchecked; the
 * destructor closes the file.
 */
#include "cli/CsvFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/Errors.h"
#include "cli/MessageText.h"

namespace ctl {

CsvFile::~CsvFile() {
    if (file_ != nullptr) std::fclose(file_);
}

void CsvFile::Open(const std::string& command, const std::string& path, bool force) {
    path_ = path;
    struct stat st {};
    // Only a regular file is overwritten; opening a FIFO or a device for writing could
    // block or act on it.
    if (force && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw UsageError(
            Format(Tr("%s: --csv %s exists and is not a regular file"), {command, path}));
    // Without `force`, O_EXCL makes the existence check and the creation one step, so a file that
    // appears in between is still refused with EEXIST.
    const int fd = ::open(
        path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | (force ? O_TRUNC : O_EXCL), 0666);
    if (fd < 0 && errno == EEXIST)
        throw UsageError(
            Format(Tr("%s: --csv %s exists; give --force to overwrite it (nothing was sent to "
                      "the module)"),
                   {command, path}));
    if (fd < 0) throw Failure(Format(Tr("cannot write %s: %s"), {path, std::strerror(errno)}));
    file_ = ::fdopen(fd, "w");
    // Until fdopen succeeds the descriptor has no other owner, so it is closed here; errno is
    // saved first because close may change it.
    if (file_ == nullptr) {
        const int cause = errno;
        ::close(fd);
        throw Failure(Format(Tr("cannot write %s: %s"), {path, std::strerror(cause)}));
    }
}

void CsvFile::Row(const std::string& text) {
    const std::string line = text + "\n";
    // The flush hands each row to the system at once, so a full disk is reported at the row it
    // hits and earlier rows outlive a crash of the program.
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0)
        throw Failure(Format(Tr("cannot write %s: %s"), {path_, std::strerror(errno)}));
}

}  // namespace ctl
