#pragma once
// The files rq270ctl writes (platform/SaveTarget.h) and what it says when one is refused. A
// file it names itself inside a folder (a fleet's backups and reports) is never written
// through a symbolic link, nor into anything but a regular file. A file the user named
// (report FILE, config backup FILE) is replaced only with --force, and followed through a
// symbolic link only when the link is the user's own and leads to a file that exists.
// Standard output ("-") is the caller's to handle.
#include <string>

#include "platform/SaveTarget.h"

namespace ctl {

// What stopped a save, one sentence that names the file or link at fault.
std::string SaveProblemText(const platform::SaveProblem& problem);

// Saves `bytes` as `name` in `dir`, a file rq270ctl names itself. Empty when saved;
// otherwise SaveProblemText.
std::string SaveFolderFile(const std::string& dir, const std::string& name,
                           const std::string& bytes);

// The output file `path` the user named for `command`, looked at before anything is sent to
// the module; throws UsageError when it would be refused.
void CheckOutputFile(const std::string& command, const std::string& path, bool force);
// Saves `bytes` as the output file `path`; throws Failure when it is refused or fails.
void SaveOutputFile(const std::string& path, const std::string& bytes, bool force);

}  // namespace ctl
