/*
 * Reads a whole file named on the command line and returns its bytes, or throws a UsageError that
 * starts with the command's name. platform::ReadRegularFile checks and reads; ReadInputFile puts
 * the outcome into words, with RefusalText supplying the reason when the path was refused for its
 * kind or size.
 */
#include "cli/InputFile.h"

#include "cli/Errors.h"
#include "platform/RegularFile.h"

namespace ctl {

namespace {

std::string RefusalText(platform::FileRefusal refusal) {
    using platform::FileRefusal;
    switch (refusal) {
        case FileRefusal::Folder:
            return "is a folder, not a file";
        case FileRefusal::Fifo:
            return "is a FIFO (named pipe), not a regular file";
        case FileRefusal::Device:
            return "is a device, not a regular file";
        case FileRefusal::Socket:
            return "is a socket, not a regular file";
        // The size is spelled out in this text, so it has to change together with
        // platform::kMaxReadFileSize.
        case FileRefusal::TooLarge:
            return "is larger than 1 MiB, far more than any backup";
        // Both leave the switch for the general wording below.
        case FileRefusal::None:
        case FileRefusal::Special:
            break;
    }
    return "is not a regular file";
}

}  // namespace

std::string ReadInputFile(const std::string& command, const std::string& path) {
    std::string bytes;
    std::string error;
    platform::FileRefusal refusal = platform::FileRefusal::None;
    switch (platform::ReadRegularFile(path, bytes, error, platform::kMaxReadFileSize, &refusal)) {
        case platform::FileRead::Read:
            return bytes;
        case platform::FileRead::Missing:
            throw UsageError(command + ": cannot read " + path + ": there is no such file");
        case platform::FileRead::Refused:
            throw UsageError(command + ": " + path + " " + RefusalText(refusal));
        case platform::FileRead::Failed:
            // The one outcome whose text comes from `error`, thrown after the switch.
            break;
    }
    throw UsageError(command + ": cannot read " + path + ": " + error);
}

}  // namespace ctl
