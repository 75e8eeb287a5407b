#include "platform/AtomicSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/ReplaceInFolder.h"

namespace platform {
namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel allows

std::string ErrnoText(int error) {
    return std::strerror(error);
}

bool ReadLink(const std::string& path, std::string& target) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return false;
        if (static_cast<std::size_t>(n) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(n));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The file that receives the bytes: `path`, or the end of the chain of symbolic links that
// starts there (which need not exist yet). False with errno set when the chain cannot be
// followed.
bool FollowLinks(const std::string& path, std::string& target) {
    target = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT;
        if (!S_ISLNK(st.st_mode)) return true;
        std::string next;
        if (!ReadLink(target, next)) return false;
        if (next.empty()) {
            errno = ENOENT;
            return false;
        }
        target = next.front() == '/' ? next : DirectoryOf(target) + next;
    }
    errno = ELOOP;
    return false;
}

}  // namespace

bool SaveFileAtomically(const std::string& path, const std::string& bytes, std::string& error) {
    const auto fail = [&](const std::string& cause) {
        error = cause;
        return false;
    };
    std::string target;
    if (!FollowLinks(path, target)) {
        return fail("odkaz na soubor nelze sledovat (" + ErrnoText(errno) + ")");
    }
    // Causes that concern the file a link points to name that file.
    const std::string where = target == path ? std::string() : target + ": ";

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists) {
        if (!S_ISREG(old.st_mode)) return fail(where + "není obyčejný soubor, proto nebyl přepsán");
        // Renaming over the file would replace it even where the user may not write it
        // (a file only readable, or another user's, in a folder the user may write).
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            return fail(where + "do souboru nelze zapisovat (" + ErrnoText(errno) +
                        "), proto nebyl přepsán");
        }
    }

    const std::string directory = DirectoryOf(target);
    const HeldFolder folder(directory);
    bool temporary = false;
    const int cause = ReplaceInFolder(folder, BaseOf(target), bytes, exists ? &old : nullptr,
                                      WhenTaken::Replace, temporary);
    if (cause == 0) return true;
    if (temporary) {
        return fail((directory.empty() ? "./" : directory) + ": nelze vytvořit dočasný soubor (" +
                    ErrnoText(cause) + ")");
    }
    return fail(where + ErrnoText(cause));
}

}  // namespace platform
