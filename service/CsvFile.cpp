/*
 * Opens a file for CSV output and appends rows to it. Open must have succeeded before Row is
 * called, since it sets the stream that Row writes to; the destructor closes that stream.
 */
#include "service/CsvFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/SaveTarget.h"
#include "service/Errors.h"
#include "service/MessageText.h"
#include "service/OutputFile.h"

namespace ctl {

CsvFile::~CsvFile() {
    if (file_ != nullptr) std::fclose(file_);
}

void CsvFile::Open(const std::string& command, const std::string& path, bool force) {
    path_ = path;
    platform::SaveProblem problem;
    const int fd = platform::OpenUserFile(path, force, problem);
    if (fd < 0 && problem.Refusal == platform::SaveRefusal::Exists)
        throw UsageError(
            Format(Tr("%s: --csv %s exists; give --force to overwrite it (nothing was sent to "
                      "the module)"),
                   {command, path}));
    if (fd < 0 && problem.Refusal != platform::SaveRefusal::None)
        throw UsageError(Format(Tr("%s: %s (nothing was sent to the module)"),
                                {command, SaveProblemText(problem)}));
    // Refusals were thrown above as usage errors; what is left is an open that failed without one,
    // a Failure.
    if (fd < 0) throw Failure(SaveProblemText(problem));
    file_ = ::fdopen(fd, "w");
    if (file_ == nullptr) {
        // errno is saved first because close may change it. A failed fdopen leaves the descriptor
        // ours to close.
        const int cause = errno;
        ::close(fd);
        throw Failure(Format(Tr("cannot write %s: %s"), {path, std::strerror(cause)}));
    }
}

void CsvFile::Row(const std::string& text) {
    const std::string line = text + "\n";
    // Flushing each row makes a full disk show at that row, not later at the close.
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0)
        throw Failure(Format(Tr("cannot write %s: %s"), {path_, std::strerror(errno)}));
}

}  // namespace ctl
