/*
 * Saves output files through the platform's save functions and turns the reason for a refusal or
 * failure into one sentence. Files the program names itself go through SaveFolderFile, which hands
 * that sentence back; files the user named go through CheckOutputFile before the module is
 * addressed and SaveOutputFile afterwards, which throw it. SaveProblemText is the common source of
 * the wording for all three.
 */
#include "service/OutputFile.h"

#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "service/Errors.h"
#include "service/InputFile.h"
#include "service/MessageText.h"

namespace ctl {

namespace {

// "nobody (uid 65534)", or "uid 1234" for a user the system does not name.
std::string UserText(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    // Holds the strings that `entry` points to, so it must outlive the use of pw_name below. A
    // lookup that fails and a user without an entry both end in the plain number.
    std::vector<char> buffer(4096);
    const std::string number = "uid " + std::to_string(uid);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return number;
    return Printable(found->pw_name) + " (" + number + ")";
}

}  // namespace

std::string SaveProblemText(const platform::SaveProblem& problem) {
    using platform::SaveRefusal;
    const std::string path = Printable(problem.Path);
    const std::string target = Printable(problem.LinkTarget);
    switch (problem.Refusal) {
        case SaveRefusal::Link:
            return Format(Tr("%s is a symbolic link (to %s), and rq270ctl writes none of its own "
                             "files through a link"),
                          {path, target});
        case SaveRefusal::OthersLink:
            return Format(Tr("%s is a symbolic link owned by %s, not by you, and is not followed"),
                          {path, UserText(problem.LinkOwner)});
        case SaveRefusal::DanglingLink:
            return Format(Tr("%s is a symbolic link to %s, which does not exist; it is not "
                             "followed, since that would create a file where it points"),
                          {path, target});
        case SaveRefusal::NotRegular:
            return path + " " + RefusalText(problem.Type);
        case SaveRefusal::Exists:
            return Format(Tr("%s exists; give --force to replace it"), {path});
        // None means no rule refused the file but the system did, and Cause then holds the errno
        // value for strerror.
        case SaveRefusal::None:
            break;
    }
    return Format(Tr("cannot write %s: %s"), {path, std::strerror(problem.Cause)});
}

// Returns the problem instead of throwing, so the caller decides whether one unsaved file ends its
// work.
std::string SaveFolderFile(const std::string& dir, const std::string& name,
                           const std::string& bytes) {
    platform::SaveProblem problem;
    if (platform::SaveFileInFolder(dir, name, bytes, problem)) return std::string();
    return SaveProblemText(problem);
}

// Passing this check does not replace the one in SaveOutputFile: the file may change while the
// module is being read, so `force` is handed over again there.
void CheckOutputFile(const std::string& command, const std::string& path, bool force) {
    platform::SaveProblem problem;
    if (platform::CheckUserFile(path, force, problem)) return;
    const std::string text =
        Format(Tr("%s: %s (nothing was sent to the module)"), {command, SaveProblemText(problem)});
    // A refusal is the named file's fault, as a usage error; the system's cause is a failure.
    if (problem.Refusal == platform::SaveRefusal::None) throw Failure(text);
    throw UsageError(text);
}

// Throws Failure for a refusal as well, where CheckOutputFile would throw UsageError.
void SaveOutputFile(const std::string& path, const std::string& bytes, bool force) {
    platform::SaveProblem problem;
    if (!platform::SaveUserFile(path, bytes, force, problem))
        throw Failure(SaveProblemText(problem));
}

}  // namespace ctl
