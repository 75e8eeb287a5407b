#pragma once
// Replacing a file's contents so that readers see either the old file or the new one whole,
// never a part: the bytes go to a temporary file beside the file and are renamed over it.
//
// What the user or an administrator set up is kept: a symbolic link stays a link and its
// target receives the bytes (the temporary file lies beside the target); a file this user
// may not write is not replaced; the file keeps its permission bits (and its owner and group
// as far as this user may set them). A new file gets the usual permissions (umask).
//
// Temporary files are named ".NAME.XXXXXX" and locked while in use. A save that was killed
// leaves one behind; the next save of that file removes such leftovers of this user that no
// running save holds.
//
// This is the rule for the program's own settings file. Files the tool names itself in a
// folder and files the user named follow stricter ones (platform/SaveTarget.h).
#include <string>

namespace platform {

// False with the cause in `error`; the file is then left as it was.
bool SaveFileAtomically(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace platform
