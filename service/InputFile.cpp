/*
 * Reads a whole file named on the command line, or throws a UsageError saying why it cannot.
 * ReadInputFile turns each outcome of the platform's reader into bytes or a message, and
 * RefusalText words the reason when the file's kind or size was refused.
 */
#include "service/InputFile.h"

#include "platform/RegularFile.h"
#include "service/Errors.h"
#include "service/MessageText.h"

namespace ctl {

std::string RefusalText(platform::FileRefusal refusal) {
    using platform::FileRefusal;
    switch (refusal) {
        case FileRefusal::Folder:
            return Tr("is a folder, not a file");
        case FileRefusal::Fifo:
            return Tr("is a FIFO (named pipe), not a regular file");
        case FileRefusal::Device:
            return Tr("is a device, not a regular file");
        case FileRefusal::Socket:
            return Tr("is a socket, not a regular file");
        case FileRefusal::TooLarge:
            return Tr("is larger than 1 MiB, far more than any backup");
        // These two have no wording of their own and take the general text below the switch.
        // Listing them instead of using a default lets a compiler warn when a new kind is added.
        case FileRefusal::None:
        case FileRefusal::Special:
            break;
    }
    return Tr("is not a regular file");
}

std::string ReadInputFile(const std::string& command, const std::string& path) {
    std::string bytes;
    std::string error;
    platform::FileRefusal refusal = platform::FileRefusal::None;
    switch (platform::ReadRegularFile(path, bytes, error, platform::kMaxReadFileSize, &refusal)) {
        case platform::FileRead::Read:
            return bytes;
        case platform::FileRead::Missing:
            throw UsageError(
                Format(Tr("%s: cannot read %s: there is no such file"), {command, path}));
        case platform::FileRead::Refused:
            throw UsageError(Format(Tr("%s: %s %s"), {command, path, RefusalText(refusal)}));
        // Leaves the switch for the throw below, the one message that carries the reader's own
        // error text.
        case platform::FileRead::Failed:
            break;
    }
    throw UsageError(Format(Tr("%s: cannot read %s: %s"), {command, path, error}));
}

}  // namespace ctl
