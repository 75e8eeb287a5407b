// Where a save may put its bytes: a file the tool names inside a folder is never written
// through a link or into a FIFO; a file the user named is replaced only when allowed and
// followed only through the user's own links to a file that exists. Every case checks that
// the files outside the folder keep their bytes and that no temporary file is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/AtomicSave.h"
#include "platform/SaveTarget.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

namespace {

using platform::FileRefusal;
using platform::SaveProblem;
using platform::SaveRefusal;

// Drives the saving functions against real files, links, FIFOs and folders in a temporary folder
// and compares whole folder listings from before and after each call. Two tables feed the
// parameterised tests: one for a name saved inside a folder, one for a path the user named, which
// is saved, opened and checked in turn. A case arranges its name in hold/, records both folders,
// makes the call and writes the one expected change into the recorded listing, so a stray file or
// a changed link shows as a difference. Single tests cover permission bits, bad names, link loops
// and missing write rights.
const std::string kOld = "old bytes\n";
const std::string kNew = "new bytes\n";
// Differs from kNew, so a save that lands in outside/ changes that folder's listing.
const std::string kVictim = "a file of someone else's\n";

// The test's folder: "hold/" where the saves go, "outside/" with files nobody asked to write.
class Place {
  public:
    // A fatal gtest assertion cannot stand in a constructor, so each test checks dir.Valid()
    // itself before it goes on.
    Place() {
        ::mkdir(dir.File("hold").c_str(), 0755);
        ::mkdir(dir.File("outside").c_str(), 0755);
        dir.Write("outside/victimA", kVictim);
        dir.Write("outside/victimB", kVictim);
    }
    std::string Hold(const std::string& name) const { return dir.File("hold/" + name); }
    // A relative `target` is resolved from hold/, so "../outside/victimA" leads out of the folder
    // and "mine.pdf" to a neighbour; it need not exist. A failed assertion returns only from this
    // helper: the test is marked as failed but carries on.
    void Link(const std::string& target, const std::string& name) const {
        ASSERT_EQ(::symlink(target.c_str(), Hold(name).c_str()), 0) << name;
    }
    // Gives the link `name` to another user (only root may).
    void GiveAway(const std::string& name) const {
        // lchown changes the link itself; chown would follow it and give away the file it leads
        // to.
        ASSERT_EQ(::lchown(Hold(name).c_str(), kNobodyId, kNobodyId), 0) << name;
    }
    void Fifo(const std::string& name) const {
        ASSERT_EQ(::mkfifo(Hold(name).c_str(), 0644), 0) << name;
    }
    // Every entry of `folder` (relative) with its bytes, or its link target, or its kind.
    std::map<std::string, std::string> State(const std::string& folder) const {
        // The map sorts by name, so two listings compare equal whatever order the directory yields
        // its entries in.
        std::map<std::string, std::string> state;
        for (const auto& entry : std::filesystem::directory_iterator(dir.File(folder))) {
            const std::string name = entry.path().filename().string();
            // Looks at the entry without following it. With status() a link would be recorded as
            // the file behind it, and a save that turned the link into a plain file could go
            // unseen. A FIFO ends in the last branch and is never opened, as reading it would wait
            // for a writer.
            const auto status = std::filesystem::symlink_status(entry.path());
            if (std::filesystem::is_symlink(status))
                state[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
            else if (std::filesystem::is_regular_file(status))
                state[name] = ReadFileBytes(entry.path().string());
            else
                state[name] = "(not a file)";
        }
        return state;
    }

    TempDir dir;
};

// The effective ID counts, since it and not the real one decides what the process may do.
bool IsRoot() {
    return ::geteuid() == 0;
}

// ---------------------------------------------------------------------------------------------
// A file the tool names itself in a folder: NAME in hold/.

struct FolderCase {
    // Becomes part of the gtest name, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    std::function<void(const Place&)> arrange;  // sets up hold/NAME
    SaveRefusal refusal;                        // None: saved
    FileRefusal type;                           // what a NotRegular name is
    // An empty string means that the test does not compare the target.
    const char* linkTarget;                     // a refused link's target
};

// gtest finds this through the argument's namespace, so it must stay beside the type; without it a
// failing case would be printed as raw bytes.
void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr const char* kName = "m01.txt";

// A plain file is replaced without asking, while each link is refused wherever it leads, even to
// nothing. AbsoluteLink leaves its target empty because that text holds the temporary folder's
// path, which is known only at run time.
const FolderCase kFolderCases[] = {
    {"NothingThere", [](const Place&) {}, SaveRefusal::None, FileRefusal::None, ""},
    {"AnEarlierFile", [](const Place& p) { WriteFileBytes(p.Hold(kName), kOld); },
     SaveRefusal::None, FileRefusal::None, ""},
    {"LinkOutOfTheFolder", [](const Place& p) { p.Link("../outside/victimA", kName); },
     SaveRefusal::Link, FileRefusal::None, "../outside/victimA"},
    {"AbsoluteLink", [](const Place& p) { p.Link(p.dir.File("outside/victimB"), kName); },
     SaveRefusal::Link, FileRefusal::None, ""},
    {"LinkToNothing", [](const Place& p) { p.Link("../outside/new", kName); }, SaveRefusal::Link,
     FileRefusal::None, "../outside/new"},
    {"LinkToAFolder", [](const Place& p) { p.Link("../outside", kName); }, SaveRefusal::Link,
     FileRefusal::None, "../outside"},
    {"Fifo", [](const Place& p) { p.Fifo(kName); }, SaveRefusal::NotRegular, FileRefusal::Fifo, ""},
    {"Folder", [](const Place& p) { ::mkdir(p.Hold(kName).c_str(), 0755); },
     SaveRefusal::NotRegular, FileRefusal::Folder, ""},
};

class SaveInFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(SaveInFolderTest, NeverWritesThroughALinkNorIntoAnythingButAFile) {
    const FolderCase& c = GetParam();
    Place place;
    ASSERT_TRUE(place.dir.Valid());
    c.arrange(place);
    // Both listings are taken after the arranging and before the save. This one is const because
    // no case may change outside/; the other is edited below to hold the expected result.
    const auto outside = place.State("outside");
    auto hold = place.State("hold");

    SaveProblem problem;
    const bool saved = platform::SaveFileInFolder(place.dir.File("hold"), kName, kNew, problem);

    EXPECT_EQ(saved, c.refusal == SaveRefusal::None) << problem.Cause;
    // Checked on success too: a save that went through must leave the refusal at None.
    EXPECT_EQ(problem.Refusal, c.refusal);
    EXPECT_EQ(place.State("outside"), outside);
    if (saved) {
        // Adds the entry for NothingThere and overwrites it for AnEarlierFile, so one line serves
        // both.
        hold[kName] = kNew;
    } else {
        // The path reported is the refused name itself, not where a link there leads.
        EXPECT_EQ(problem.Path, place.Hold(kName));
        EXPECT_EQ(problem.Type, c.type);
        if (*c.linkTarget != '\0') {
            // The text as stored in the link, such as "../outside/victimA", not a resolved path.
            EXPECT_EQ(problem.LinkTarget, c.linkTarget);
        }
    }
    // Only the file changed; no temporary file is left.
    EXPECT_EQ(place.State("hold"), hold);
}

// The row's name replaces the index gtest would append, so the FIFO row runs as
// Names/SaveInFolderTest.NeverWritesThroughALinkNorIntoAnythingButAFile/Fifo.
INSTANTIATE_TEST_SUITE_P(Names, SaveInFolderTest, ::testing::ValuesIn(kFolderCases),
                         [](const ::testing::TestParamInfo<FolderCase>& info) {
                             return info.param.name;
                         });

TEST(SaveInFolder, AReplacedFileKeepsItsPermissionBitsAndANewOneGetsTheUmasks) {
    Place place;
    ASSERT_TRUE(place.dir.Valid());
    WriteFileBytes(place.Hold("kept.txt"), kOld);
    // 0640 is not the 0644 that a new file gets under the common umask 022, so a replacement that
    // lost the old bits would show.
    ASSERT_EQ(::chmod(place.Hold("kept.txt").c_str(), 0640), 0);
    SaveProblem problem;
    ASSERT_TRUE(platform::SaveFileInFolder(place.dir.File("hold"), "kept.txt", kNew, problem));
    // The folder is given with a trailing slash here and without one above, so both spellings are
    // covered.
    ASSERT_TRUE(platform::SaveFileInFolder(place.dir.File("hold/"), "new.txt", kNew, problem));
    struct stat kept {};
    struct stat made {};
    ASSERT_EQ(::stat(place.Hold("kept.txt").c_str(), &kept), 0);
    ASSERT_EQ(::stat(place.Hold("new.txt").c_str(), &made), 0);
    // The mask 07777 drops the file type but keeps the setuid, setgid and sticky bits in the
    // comparison.
    EXPECT_EQ(kept.st_mode & 07777, 0640u);
    // The umask can only be read by setting it, so the next line puts the old value back. Both
    // saves are done by now and ran under the real one.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // With a umask of 022 this expects 0666 & ~022 = 0644.
    EXPECT_EQ(made.st_mode & 07777, 0666u & ~mask);
    EXPECT_EQ(ReadFileBytes(place.Hold("new.txt")), kNew);
}

TEST(SaveInFolder, ANameThatIsAWayOutOfTheFolderIsNotTaken) {
    Place place;
    ASSERT_TRUE(place.dir.Valid());
    const auto outside = place.State("outside");
    for (const char* name : {"../outside/victimA", "", ".", ".."}) {
        SCOPED_TRACE(name);
        // New in each pass, so the cause left by one name cannot satisfy the check for the next.
        SaveProblem problem;
        EXPECT_FALSE(platform::SaveFileInFolder(place.dir.File("hold"), name, kNew, problem));
        EXPECT_EQ(problem.Cause, EINVAL);
    }
    EXPECT_EQ(place.State("outside"), outside);
    // Nothing was arranged in hold/, so a single entry here, even a temporary file, means that one
    // of the four names was acted on.
    EXPECT_TRUE(place.State("hold").empty());
}

TEST(SaveInFolder, AMissingFolderIsNamedWithItsCause) {
    Place place;
    ASSERT_TRUE(place.dir.Valid());
    SaveProblem problem;
    EXPECT_FALSE(platform::SaveFileInFolder(place.dir.File("gone"), kName, kNew, problem));
    // None does not mean success: a failed system call also leaves it at None and sets Cause. Only
    // the returned bool tells whether the file was saved.
    EXPECT_EQ(problem.Refusal, SaveRefusal::None);
    EXPECT_EQ(problem.Cause, ENOENT);
    // The missing folder is named, not the file that was to go into it.
    EXPECT_EQ(problem.Path, place.dir.File("gone"));
}

// ---------------------------------------------------------------------------------------------
// A file the user named: hold/out.pdf, saved whole, opened for rows, or only checked.

enum class Way { Save, Open, Check };

struct UserCase {
    const char* name;
    std::function<void(const Place&)> arrange;  // sets up hold/out.pdf
    bool replace;                               // --force, or a dialog that asked
    bool needsRoot;                             // it gives a link to another user
    SaveRefusal refusal;                        // None: the bytes go to `receiver`
    // Must begin with "hold/", because the test cuts off those five characters to get the
    // listing's key. On a refusal it is the path expected in problem.Path.
    const char* receiver;  // the file (relative) that receives the bytes; the refused link
    FileRefusal type;
    const char* linkTarget;  // a refused link's target
};

constexpr const char* kOut = "out.pdf";

// When a link is refused, the path reported is the link where the walk stopped, such as
// hold/middle or hold/theirs. Exists and NotRegular report the path the user gave, even when the
// file in question lies behind a link.
const UserCase kUserCases[] = {
    {"NewFile", [](const Place&) {}, false, false, SaveRefusal::None, "hold/out.pdf",
     FileRefusal::None, ""},
    {"ExistingFile", [](const Place& p) { WriteFileBytes(p.Hold(kOut), kOld); }, false, false,
     SaveRefusal::Exists, "hold/out.pdf", FileRefusal::None, ""},
    {"ExistingFileReplaced", [](const Place& p) { WriteFileBytes(p.Hold(kOut), kOld); }, true,
     false, SaveRefusal::None, "hold/out.pdf", FileRefusal::None, ""},
    {"OwnLinkToAFile",
     [](const Place& p) {
         WriteFileBytes(p.Hold("mine.pdf"), kOld);
         p.Link("mine.pdf", kOut);
     },
     true, false, SaveRefusal::None, "hold/mine.pdf", FileRefusal::None, ""},
    {"OwnLinkToAFileNotReplaced",
     [](const Place& p) {
         // The same layout as above without leave to replace: the existing file behind the link
         // counts, not just the link.
         WriteFileBytes(p.Hold("mine.pdf"), kOld);
         p.Link("mine.pdf", kOut);
     },
     false, false, SaveRefusal::Exists, "hold/out.pdf", FileRefusal::None, ""},
    {"OwnChainOfTwoLinks",
     [](const Place& p) {
         WriteFileBytes(p.Hold("mine.pdf"), kOld);
         p.Link("mine.pdf", "middle");
         p.Link("middle", kOut);
     },
     true, false, SaveRefusal::None, "hold/mine.pdf", FileRefusal::None, ""},
    {"DanglingLink", [](const Place& p) { p.Link("../outside/created", kOut); }, true, false,
     SaveRefusal::DanglingLink, "hold/out.pdf", FileRefusal::None, "../outside/created"},
    {"ChainEndingInNothing",
     [](const Place& p) {
         // The user's first link leads to another link, and it is that second one that dangles, so
         // hold/middle is reported.
         p.Link("../outside/created", "middle");
         p.Link("middle", kOut);
     },
     true, false, SaveRefusal::DanglingLink, "hold/middle", FileRefusal::None,
     "../outside/created"},
    {"AnotherUsersLink",
     [](const Place& p) {
         // The target exists, so only the link's owner can be the reason for the refusal.
         p.Link("../outside/victimA", kOut);
         p.GiveAway(kOut);
     },
     true, true, SaveRefusal::OthersLink, "hold/out.pdf", FileRefusal::None, "../outside/victimA"},
    {"OwnLinkToAnotherUsersLink",
     [](const Place& p) {
         // The first link is the user's own and is followed; the second is not, which shows that
         // the owner is checked at each step and not only at the start.
         p.Link("../outside/victimB", "theirs");
         p.GiveAway("theirs");
         p.Link("theirs", kOut);
     },
     true, true, SaveRefusal::OthersLink, "hold/theirs", FileRefusal::None, "../outside/victimB"},
    {"Fifo", [](const Place& p) { p.Fifo(kOut); }, true, false, SaveRefusal::NotRegular,
     "hold/out.pdf", FileRefusal::Fifo, ""},
    {"OwnLinkToAFifo",
     [](const Place& p) {
         // Following the user's own link does not exempt what lies behind it from having to be a
         // regular file.
         p.Fifo("pipe");
         p.Link("pipe", kOut);
     },
     true, false, SaveRefusal::NotRegular, "hold/out.pdf", FileRefusal::Fifo, ""},
    {"Folder", [](const Place& p) { ::mkdir(p.Hold(kOut).c_str(), 0755); }, true, false,
     SaveRefusal::NotRegular, "hold/out.pdf", FileRefusal::Folder, ""},
};

struct UserRun {
    UserCase Case;
    Way How;
};

void PrintTo(const UserRun& r, std::ostream* os) {
    *os << r.Case.name
        << (r.How == Way::Save   ? " saved"
            : r.How == Way::Open ? " opened"
                                 : " checked");
}

// Pairs each row with each way: 13 rows and 3 ways give 39 runs, with the same outcome expected of
// all three ways.
std::vector<UserRun> UserRuns() {
    std::vector<UserRun> runs;
    for (const Way how : {Way::Save, Way::Open, Way::Check})
        for (const UserCase& c : kUserCases) runs.push_back({c, how});
    return runs;
}

class UserFileTest : public ::testing::TestWithParam<UserRun> {};

TEST_P(UserFileTest, ReplacesOnlyWhenAllowedAndFollowsOnlyTheUsersOwnLinksToAFile) {
    const UserCase& c = GetParam().Case;
    const Way how = GetParam().How;
    // Comes before the arranging, because lchown to another user would fail there and count as an
    // error instead of a skip.
    if (c.needsRoot && !IsRoot()) GTEST_SKIP() << "only root may give a link to another user";
    Place place;
    ASSERT_TRUE(place.dir.Valid());
    c.arrange(place);
    const auto outside = place.State("outside");
    auto hold = place.State("hold");
    const std::string path = place.Hold(kOut);

    SaveProblem problem;
    bool done = false;
    switch (how) {
        case Way::Save:
            done = platform::SaveUserFile(path, kNew, c.replace, problem);
            break;
        case Way::Open: {
            // Unlike a save, this hands back a descriptor and leaves the writing to the caller.
            // Zero is a valid descriptor, hence the comparison with >= 0.
            const int fd = platform::OpenUserFile(path, c.replace, problem);
            done = fd >= 0;
            if (done) {
                EXPECT_EQ(::write(fd, kNew.data(), kNew.size()), static_cast<ssize_t>(kNew.size()));
                ::close(fd);
            }
            break;
        }
        case Way::Check:
            // Must give the same answer and the same details as the other two ways, but without
            // touching the folder.
            done = platform::CheckUserFile(path, c.replace, problem);
            break;
    }

    EXPECT_EQ(done, c.refusal == SaveRefusal::None) << problem.Cause;
    EXPECT_EQ(problem.Refusal, c.refusal);
    EXPECT_EQ(place.State("outside"), outside);
    // After a successful check the listing must be unchanged, so checking NewFile must not create
    // out.pdf.
    if (done && how != Way::Check) {
        // For OwnLinkToAFile the key is "mine.pdf"; the entry for out.pdf stays "-> mine.pdf", so
        // a save that replaced the link would fail the comparison.
        const std::string receiver = std::string(c.receiver).substr(5);  // after "hold/"
        hold[receiver] = kNew;
    }
    if (!done) {
        EXPECT_EQ(problem.Path, place.dir.File(c.receiver));
        EXPECT_EQ(problem.Type, c.type);
        if (*c.linkTarget != '\0') {
            EXPECT_EQ(problem.LinkTarget, c.linkTarget);
        }
        if (c.refusal == SaveRefusal::OthersLink) {
            // The owner of the refused link, not of the file it leads to.
            EXPECT_EQ(problem.LinkOwner, kNobodyId);
        }
    }
    // Links stay links; nothing else changed, no temporary file is left.
    EXPECT_EQ(place.State("hold"), hold);
}

INSTANTIATE_TEST_SUITE_P(Paths, UserFileTest, ::testing::ValuesIn(UserRuns()),
                         [](const ::testing::TestParamInfo<UserRun>& info) {
                             const Way how = info.param.How;
                             // The prefix keeps the names unique, since each row runs three times:
                             // Save_Fifo, Open_Fifo, Check_Fifo.
                             return std::string(how == Way::Save   ? "Save"
                                                : how == Way::Open ? "Open"
                                                                   : "Check") +
                                    "_" + info.param.Case.name;
                         });

TEST(UserFile, ALinkLoopFailsWithItsCause) {
    Place place;
    ASSERT_TRUE(place.dir.Valid());
    // The link names itself, so following it never ends.
    place.Link("out.pdf", kOut);
    SaveProblem problem;
    EXPECT_FALSE(platform::SaveUserFile(place.Hold(kOut), kNew, true, problem));
    // A loop is a failure with a cause, not one of the refusals.
    EXPECT_EQ(problem.Refusal, SaveRefusal::None);
    EXPECT_EQ(problem.Cause, ELOOP);
}

TEST(UserFile, AReplacedFileThroughTheUsersLinkKeepsItsPermissionBits) {
    Place place;
    ASSERT_TRUE(place.dir.Valid());
    WriteFileBytes(place.Hold("mine.pdf"), kOld);
    ASSERT_EQ(::chmod(place.Hold("mine.pdf").c_str(), 0604), 0);
    place.Link("mine.pdf", kOut);
    SaveProblem problem;
    ASSERT_TRUE(platform::SaveUserFile(place.Hold(kOut), kNew, true, problem));
    struct stat st {};
    // Looks at the file behind the link, which is where the bits have to survive.
    ASSERT_EQ(::stat(place.Hold("mine.pdf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// A file the saver may not write is kept in both rules, though the folder would allow a
// rename over it.
TEST(UserFile, AFileTheUserMayNotWriteIsNotReplacedInEitherRule) {
    Place place;
    ASSERT_TRUE(place.dir.Valid());
    WriteFileBytes(place.Hold(kOut), kOld);
    // 0444 denies writing to the owner as well, so the owner gains nothing by it.
    ASSERT_EQ(::chmod(place.Hold(kOut).c_str(), 0444), 0);
    if (IsRoot()) {
        ASSERT_EQ(::chown(place.Hold(kOut).c_str(), kNobodyId, kNobodyId), 0);
    }
    // mkdtemp makes the folder with mode 0700, which would keep another user from reaching hold/
    // at all.
    ASSERT_EQ(::chmod(place.dir.Path().c_str(), 0755), 0);
    // Anyone may now create and rename in hold/, so only the file's own mode can explain the
    // refusal.
    ASSERT_EQ(::chmod(place.dir.File("hold").c_str(), 0777), 0);
    const std::string folder = place.dir.File("hold");
    const std::string path = place.Hold(kOut);
    const std::optional<std::string> answer = RunUnprivileged([&] {
        SaveProblem inFolder;
        SaveProblem named;
        SaveProblem opened;
        const bool a = platform::SaveFileInFolder(folder, kOut, kNew, inFolder);
        const bool b = platform::SaveUserFile(path, kNew, true, named);
        const bool c = platform::OpenUserFile(path, true, opened) >= 0;
        // The results come back as one text: three digits for success, then the three causes.
        // Where EACCES is 13, the expected answer is "000 13 13 13".
        return std::to_string(a) + std::to_string(b) + std::to_string(c) + " " +
               std::to_string(inFolder.Cause) + " " + std::to_string(named.Cause) + " " +
               std::to_string(opened.Cause);
    });
    ASSERT_TRUE(answer.has_value()) << "cannot run without the owner's rights";
    const std::string eacces = std::to_string(EACCES);
    EXPECT_EQ(*answer, "000 " + eacces + " " + eacces + " " + eacces);
    EXPECT_EQ(ReadFileBytes(path), kOld);
    EXPECT_EQ(place.State("hold").size(), 1u) << "a temporary file is left";
}

// The program's settings file keeps its rule: a link to a file not there yet is saved to.
TEST(UserFile, TheSettingsFileRuleIsUnchangedBesideIt) {
    Place place;
    ASSERT_TRUE(place.dir.Valid());
    // later.ini does not exist yet, a layout that SaveUserFile refuses as a dangling link.
    place.Link("later.ini", "W_rq270.ini");
    std::string error;
    ASSERT_TRUE(platform::SaveFileAtomically(place.Hold("W_rq270.ini"), kNew, error)) << error;
    EXPECT_EQ(ReadFileBytes(place.Hold("later.ini")), kNew);
    SaveProblem problem;
    // The save above has created later.ini, so the same path now leads to an existing file and is
    // refused without leave to replace.
    EXPECT_FALSE(platform::SaveUserFile(place.Hold("W_rq270.ini"), kNew, false, problem));
    EXPECT_EQ(problem.Refusal, SaveRefusal::Exists);
}

}  // namespace
