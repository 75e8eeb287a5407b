// A file the user names for rq270ctl's output (report FILE, config backup FILE, --csv FILE)
// against rq270-sim on both paths: an existing file is replaced only with --force, a symbolic
// link is followed only when it is the user's own and leads to a file; whatever is refused is
// refused before anything is sent, naming the file or link, and the files outside keep their
// checksums.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/cli/CtlFixture.h"
#include "tests/cli/PlantedFiles.h"

namespace ctl_test {
namespace {

// A command that writes a file the user names; "FILE" stands for it in the words and texts.
struct NamedCommand {
    const char* Name;
    std::vector<std::string> Words;
    const char* Extension;
    const char* Starts;    // how the file it writes begins
    const char* Existing;  // what it says of an existing file without --force
};

const NamedCommand kCommands[] = {
    {"Report",
     {"report", "FILE", "--trend", "0", "--lang", "en"},
     ".pdf",
     "%PDF-",
     "report: FILE exists; give --force to replace it (nothing was sent to the module)"},
    {"ConfigBackup",
     {"config", "backup", "FILE"},
     ".txt",
     "# RQ-270",
     "config backup: FILE exists; give --force to replace it (nothing was sent to the module)"},
    {"ReadCsv",
     {"read", "ain", "--count", "1", "--csv", "FILE"},
     ".csv",
     "time,seconds,AIN0",
     "read: --csv FILE exists; give --force to overwrite it (nothing was sent to the module)"},
};

const std::string kKept = "kept\n";

// What lies at hold/out.EXT (FILE) before the command runs. "EXT" stands for the extension
// in the names; "OUT" for FILE in the texts.
struct Situation {
    const char* Name;
    std::function<bool(const std::string& hold, const std::string& ext)> Arrange;
    bool Force;
    bool NeedsRoot;  // a link of another user
    int Exit;
    const char* Receiver;  // in hold/: the file that receives the bytes when written
    std::vector<std::string> Said;
};

bool Kept(const std::string& path) {
    WriteFileBytes(path, kKept);
    return true;
}

const Situation kSituations[] = {
    {"NewFile",
     [](const std::string&, const std::string&) { return true; },
     false,
     false,
     0,
     "out",
     {}},
    {"ExistingFileKept",
     [](const std::string& h, const std::string& e) { return Kept(h + "/out" + e); },
     false,
     false,
     2,
     "",
     {"EXISTING"}},
    {"ExistingFileForced",
     [](const std::string& h, const std::string& e) { return Kept(h + "/out" + e); },
     true,
     false,
     0,
     "out",
     {}},
    {"OwnLinkForced",
     [](const std::string& h, const std::string& e) {
         return Kept(h + "/mine" + e) && PlantLink("mine" + e, h + "/out" + e);
     },
     true,
     false,
     0,
     "mine",
     {}},
    {"OwnLinkKept",
     [](const std::string& h, const std::string& e) {
         return Kept(h + "/mine" + e) && PlantLink("mine" + e, h + "/out" + e);
     },
     false,
     false,
     2,
     "",
     {"EXISTING"}},
    {"DanglingLink",
     [](const std::string& h, const std::string& e) {
         return PlantLink("../outside/new" + e, h + "/out" + e);
     },
     true,
     false,
     2,
     "",
     {"OUT is a symbolic link to ../outside/newEXT, which does not exist; it is not followed, "
      "since that would create a file where it points (nothing was sent to the module)"}},
    {"AnotherUsersLink",
     [](const std::string& h, const std::string& e) {
         return PlantLink("../outside/victimA", h + "/out" + e) && GiveLinkAway(h + "/out" + e);
     },
     true,
     true,
     2,
     "",
     {"OUT is a symbolic link owned by ", " (uid 65534), not by you, and is not followed"}},
    {"Fifo",
     [](const std::string& h, const std::string& e) { return PlantFifo(h + "/out" + e); },
     true,
     false,
     2,
     "",
     {"OUT is a FIFO (named pipe), not a regular file (nothing was sent"}},
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

class CtlOutputFile : public CtlTest {
  protected:
    CtlOutputFile() { speed = 115200; }
};

TEST_P(CtlOutputFile, ANamedFileIsReplacedOnlyWithForceAndFollowedOnlyThroughTheUsersOwnLink) {
    StartModule();
    ASSERT_EQ(::mkdir(dir.File("outside").c_str(), 0755), 0);
    dir.Write("outside/victimA", "someone else's file\n");
    const auto outside = FolderState(dir.File("outside"));
    for (const NamedCommand& command : kCommands) {
        for (const Situation& s : kSituations) {
            SCOPED_TRACE(std::string(command.Name) + " " + s.Name);
            if (s.NeedsRoot && ::geteuid() != 0) continue;  // only root may plant another's link
            const std::string hold = dir.File(std::string(command.Name) + "-" + s.Name);
            ASSERT_EQ(::mkdir(hold.c_str(), 0755), 0);
            const std::string ext = command.Extension;
            ASSERT_TRUE(s.Arrange(hold, ext));
            const std::string file = hold + "/out" + ext;
            std::vector<std::string> words;
            for (const std::string& w : command.Words) words.push_back(w == "FILE" ? file : w);
            if (s.Force) words.push_back("--force");
            auto before = FolderState(hold);
            const std::size_t sent = Requests().size();

            const CtlResult r = Ctl(words);

            EXPECT_EQ(r.ExitCode, s.Exit) << r.Err;
            for (const std::string& part : s.Said) {
                const std::string said = part == "EXISTING"
                                             ? Replaced(command.Existing, "FILE", file)
                                             : Replaced(Replaced(part, "OUT", file), "EXT", ext);
                EXPECT_TRUE(Contains(r.Err, said)) << said << "\n" << r.Err;
            }
            if (s.Exit == 0) {
                EXPECT_GT(Requests().size(), sent);
                const std::string receiver = hold + "/" + s.Receiver + ext;
                EXPECT_EQ(ReadFileBytes(receiver).rfind(command.Starts, 0), 0u)
                    << ReadFileBytes(receiver).substr(0, 40);
                before[std::string(s.Receiver) + ext] =
                    std::to_string(Checksum(ReadFileBytes(receiver)));
            } else {
                EXPECT_EQ(Requests().size(), sent) << "nothing is sent";
            }
            // Only the file written changed: links stay, no temporary file is left.
            EXPECT_EQ(FolderState(hold), before);
            EXPECT_EQ(FolderState(dir.File("outside")), outside);
        }
    }
}

// Standard output stays what '-' names, whatever lies in the folder.
TEST_P(CtlOutputFile, ADashIsStandardOutput) {
    StartModule();
    const CtlResult backup = Ctl({"config", "backup", "-"});
    EXPECT_EQ(backup.ExitCode, 0) << backup.Err;
    EXPECT_EQ(backup.Out.rfind("# RQ-270", 0), 0u) << backup.Out;
    const CtlResult csv = Ctl({"read", "ain", "--count", "1", "--csv", "-"});
    EXPECT_EQ(csv.ExitCode, 0) << csv.Err;
    EXPECT_EQ(csv.Out.rfind("time,seconds,AIN0", 0), 0u) << csv.Out;
}

INSTANTIATE_TEST_SUITE_P(BothPaths, CtlOutputFile, ::testing::Values(Path::Udp, Path::Pty),
                         PathName);

}  // namespace
}  // namespace ctl_test
