#pragma once
// One writer per module across processes: an exclusive lock (flock) on a file named for the
// module, held while a program writes to the module. The file says who holds it (program,
// process id, since when), so that a second writer can name them when it is refused. The
// lock goes with its holder: a process that dies releases it, and the file it leaves behind
// blocks no one.
//
// The files lie in $XDG_RUNTIME_DIR/rq270/ (the user's runtime folder, made 0700) when that
// variable names an absolute folder; otherwise in /run/lock/rq270/, the system's folder for
// lock files, shared by a service, root and users without a runtime folder (made 1777 like
// /tmp, its files readable and writable by all of them). Locks of one folder exclude one
// another; a user's runtime folder is that user's own.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct LockFolder {
    std::string Path;
    bool Shared = false;  // /run/lock/rq270: every user's
    bool operator==(const LockFolder& o) const { return Path == o.Path && Shared == o.Shared; }
};

// The rule itself, for the value of XDG_RUNTIME_DIR (nullopt: not set).
LockFolder ModuleLockFolder(const std::optional<std::string>& xdgRuntimeDir);
// For the running program's environment.
LockFolder ModuleLockFolder();

// Who holds a lock, as its file says.
struct LockHolder {
    std::string Program;
    long Pid = 0;
    std::string Since;  // ISO 8601 with the offset, as platform::IsoTimeNow writes it
};
// The file's text for `holder`, and back; false when `text` names no holder (an empty file).
std::string LockHolderText(const LockHolder& holder);
bool ParseLockHolder(std::string_view text, LockHolder& holder);

// `text` as a part of a lock file's name: letters, digits and '.' stay, every other byte
// becomes %XX, so that different texts never give one name.
std::string LockNamePart(std::string_view text);

class ModuleLock {
  public:
    enum class Outcome {
        Taken,
        Held,    // another holds it; `holder` says who, as far as its file tells
        Failed,  // the folder or the file cannot be made or opened; `error` says why
    };

    ModuleLock() = default;
    ~ModuleLock();  // releases it
    ModuleLock(const ModuleLock&) = delete;
    ModuleLock& operator=(const ModuleLock&) = delete;

    // Takes the lock file `name` in `folder` (made when missing) for `program`. While another
    // holds it, tries again until `wait` has passed, as long as `keepWaiting` (called with the
    // holder before each pause; may be empty) says so.
    Outcome Take(const LockFolder& folder, const std::string& name, const std::string& program,
                 std::chrono::milliseconds wait,
                 const std::function<bool(const LockHolder&)>& keepWaiting, LockHolder& holder,
                 std::string& error);
    bool Held() const { return fd_ >= 0; }
    // The file is emptied and the lock let go.
    void Release();

  private:
    int fd_ = -1;
};

}  // namespace platform
