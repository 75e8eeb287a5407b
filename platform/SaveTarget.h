#pragma once
// Where a save may put its bytes, beside the settings file's rule (platform/AtomicSave.h):
//
// - A file the tool names itself inside a folder (a backup DIR/NAME.txt, a report, an index):
//   the name is never followed. A symbolic link there is refused, and so is a FIFO, device,
//   socket or folder; a regular file there is replaced. Whoever may write into the folder can
//   plant a link at such a name, and the tool would otherwise write wherever it points.
// - A file the user named (on a command line, in a field or a file dialog): an existing file
//   is replaced only when the caller allows it (--force, a dialog that asked). A symbolic link
//   is followed only while each link on the way is the user's own (owned by the effective
//   user, the rule of Linux's fs.protected_symlinks), and only to a file that exists: a link
//   to nothing is refused, since following it would create a file wherever it points.
//
// Saves go through a temporary file renamed over the name (platform/ReplaceInFolder.h): never
// half a file, permission bits kept, a file this user may not write not replaced.
#include <sys/types.h>

#include <string>

#include "platform/RegularFile.h"

namespace platform {

// Why a save did not write: a refusal, or (None) a failure of the system in `Cause`.
enum class SaveRefusal {
    None,
    Link,          // a symbolic link at the name of a file in a folder
    OthersLink,    // a symbolic link of another user on the way to a file the user named
    DanglingLink,  // a symbolic link to a file that does not exist
    NotRegular,    // a folder, FIFO, device or socket: `Type` says which
    Exists,        // the file the user named exists, and replacing it was not allowed
};

// What stopped a save, for a caller that words it in its own language.
struct SaveProblem {
    SaveRefusal Refusal = SaveRefusal::None;
    // The name at fault: the link refused, the file, or (a failure to make the temporary
    // file) the folder.
    std::string Path;
    std::string Target;      // the file the user's own links lead to, when Path is not it
    std::string LinkTarget;  // what a refused link points to, as it says
    uid_t LinkOwner = 0;     // the owner of a link of another user
    FileRefusal Type = FileRefusal::None;  // what a NotRegular file is
    int Cause = 0;                         // errno of a failure; 0 for a refusal
};

// "FOLDER/NAME", as the saves below name a file in their problems.
std::string FileInFolder(const std::string& folder, const std::string& name);

// Saves `bytes` as `name` (no '/') in `folder`, a file the tool names itself.
bool SaveFileInFolder(const std::string& folder, const std::string& name, const std::string& bytes,
                      SaveProblem& problem);

// Whether `path`, a file the user named, may be saved: what SaveUserFile would refuse,
// found before anything else is done (such as asking a module for what goes into it).
bool CheckUserFile(const std::string& path, bool replace, SaveProblem& problem);
// Saves `bytes` as the file the user named `path`; `replace` allows an existing file to be
// replaced (through the user's own links, the file they lead to receives the bytes and the
// links stay).
bool SaveUserFile(const std::string& path, const std::string& bytes, bool replace,
                  SaveProblem& problem);
// Opens the file the user named `path` for writing as it goes (a log of rows): created, or
// with `replace` an existing one emptied. The descriptor (close-on-exec), or -1.
int OpenUserFile(const std::string& path, bool replace, SaveProblem& problem);

}  // namespace platform
