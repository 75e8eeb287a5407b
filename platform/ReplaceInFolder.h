#pragma once
// The step every save of ours ends with: the bytes go to a new temporary file in the folder
// and are renamed to the file's name there, so that readers see the old file or the new one
// whole, never a part. The folder is held open for the whole save, and nothing here follows a
// symbolic link at the name: which file receives the bytes the caller has decided.
//
// Temporary files are named ".NAME.XXXXXX" and locked while in use. A save that was killed
// leaves one behind; the next save of that name removes such leftovers of this user that no
// running save holds.
#include <sys/stat.h>

#include <string>

namespace platform {

// "a/b/" and "c" of "a/b/c": the folder part with its slash ("" for a bare name) and the name.
std::string DirectoryOf(const std::string& path);
std::string BaseOf(const std::string& path);

// A folder held open for saving into it. The descriptor only names the folder, so a folder
// the user may write and enter but not list does as well as any.
class HeldFolder {
  public:
    explicit HeldFolder(const std::string& path);  // "" is the current folder
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    bool Valid() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    int Error() const { return error_; }  // errno when it could not be opened

  private:
    int fd_ = -1;
    int error_ = 0;
};

// What becomes of a file that appears under the name while a new one is being written where
// there was none.
enum class WhenTaken { Replace, Refuse };

// Writes `bytes` as `name` (one name, no '/') in `folder`. `old` is the regular file there
// now, whose permission bits (and owner and group, as far as this user may give them) the
// new file takes; null when there is none, and the new file then gets the usual permissions
// (umask) and, with WhenTaken::Refuse, the name only while it is still free (EEXIST when
// anything took it meanwhile, a symbolic link included). The rename replaces what is at the
// name itself, never what a link there points to.
//
// 0 when saved; otherwise the errno of the step that failed, with `temporary` true when no
// temporary file could be made in the folder. Nothing of the attempt is left behind then.
int ReplaceInFolder(const HeldFolder& folder, const std::string& name, const std::string& bytes,
                    const struct stat* old, WhenTaken whenTaken, bool& temporary);

}  // namespace platform
