// Saving a file atomically without undoing what a user or administrator set up: links,
// read-only files, permission bits, owner and group; leftovers of a killed save.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/AtomicSave.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

using platform::SaveFileAtomically;

namespace {

const std::string kOld = "[A]\nk=old\n";
const std::string kNew = "[A]\nk=new\n";

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

mode_t CurrentUmask() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// ---------------------------------------------------------------------------------------------
// Symbolic links: the link stays, its target gets the bytes.

struct LinkCase {
    const char* name;
    // Sets up "dir/W_rq270.ini" as a link; returns the file that must receive the bytes.
    std::function<std::string(const TempDir&)> arrange;
};

// CTest shows the printed case beside the test's name.
void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

const LinkCase kLinkCases[] = {
    {"RelativeLinkIntoAnotherFolder",
     [](const TempDir& dir) {
         ::mkdir(dir.File("site").c_str(), 0755);
         dir.Write("site/real.ini", kOld);
         EXPECT_EQ(::symlink("site/real.ini", dir.File("W_rq270.ini").c_str()), 0);
         return dir.File("site/real.ini");
     }},
    {"AbsoluteLink",
     [](const TempDir& dir) {
         dir.Write("real.ini", kOld);
         EXPECT_EQ(::symlink(dir.File("real.ini").c_str(), dir.File("W_rq270.ini").c_str()), 0);
         return dir.File("real.ini");
     }},
    {"ChainOfTwoLinks",
     [](const TempDir& dir) {
         ::mkdir(dir.File("a").c_str(), 0755);
         ::mkdir(dir.File("b").c_str(), 0755);
         dir.Write("b/real.ini", kOld);
         EXPECT_EQ(::symlink("../b/real.ini", dir.File("a/middle").c_str()), 0);
         EXPECT_EQ(::symlink("a/middle", dir.File("W_rq270.ini").c_str()), 0);
         return dir.File("b/real.ini");
     }},
    {"LinkToAFileNotYetThere",
     [](const TempDir& dir) {
         EXPECT_EQ(::symlink("later.ini", dir.File("W_rq270.ini").c_str()), 0);
         return dir.File("later.ini");
     }},
};

class AtomicSaveLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(AtomicSaveLinkTest, TheLinkStaysAndItsTargetReceivesTheBytes) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string target = GetParam().arrange(dir);

    std::string error;
    ASSERT_TRUE(SaveFileAtomically(dir.File("W_rq270.ini"), kNew, error)) << error;

    EXPECT_TRUE(IsLink(dir.File("W_rq270.ini")));
    EXPECT_EQ(ReadFileBytes(target), kNew);
    EXPECT_EQ(dir.Read("W_rq270.ini"), kNew);  // through the link
    // No temporary file is left beside the link, nor beside the target.
    for (const std::string& folder : {dir.Path(), target.substr(0, target.rfind('/'))}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Links, AtomicSaveLinkTest, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<LinkCase>& info) {
                             return info.param.name;
                         });

TEST(AtomicSave, ALinkLoopIsRefusedWithItsCause) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    ASSERT_EQ(::symlink("W_rq270.ini", dir.File("W_rq270.ini").c_str()), 0);
    std::string error;
    EXPECT_FALSE(SaveFileAtomically(dir.File("W_rq270.ini"), kNew, error));
    EXPECT_NE(error.find(std::strerror(ELOOP)), std::string::npos) << error;
    EXPECT_TRUE(IsLink(dir.File("W_rq270.ini")));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"W_rq270.ini"});
}

// ---------------------------------------------------------------------------------------------
// Files the user may not write are not replaced, although the folder would allow it.

struct RefusedCase {
    const char* name;
    mode_t mode;
    bool rootOwned;  // the file belongs to root (only when the test runs as root)
    bool throughLink;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

const RefusedCase kRefusedCases[] = {
    {"ReadOnlyFile", 0444, false, false},
    {"AnotherUsersFile", 0644, true, false},
    {"ReadOnlyTargetOfALink", 0444, false, true},
};

class AtomicSaveRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(AtomicSaveRefusedTest, FailsWithTheCauseAndLeavesTheFile) {
    const RefusedCase& c = GetParam();
    if (c.rootOwned && ::geteuid() != 0) GTEST_SKIP() << "needs root to own the file";
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string real = dir.File(c.throughLink ? "real.ini" : "W_rq270.ini");
    WriteFileBytes(real, kOld);
    if (c.throughLink) {
        ASSERT_EQ(::symlink("real.ini", dir.File("W_rq270.ini").c_str()), 0);
    }
    ASSERT_EQ(::chmod(real.c_str(), c.mode), 0);
    const bool byNobody = ::geteuid() == 0;
    // Whoever saves owns the file unless it is root's; the folder is open to all.
    if (byNobody && !c.rootOwned) {
        ASSERT_EQ(::chown(real.c_str(), kNobodyId, kNobodyId), 0);
    }
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    const struct stat before = StatOf(real);

    const std::string path = dir.File("W_rq270.ini");
    const std::optional<std::string> answer = RunUnprivileged([&path] {
        std::string error;
        const bool saved = SaveFileAtomically(path, kNew, error);
        return std::string(saved ? "1" : "0") + error;
    });
    ASSERT_TRUE(answer.has_value()) << "cannot run without the owner's rights";

    EXPECT_EQ(answer->front(), '0') << *answer;
    EXPECT_NE(answer->find(std::strerror(EACCES)), std::string::npos) << *answer;
    if (c.throughLink) {
        EXPECT_NE(answer->find(real), std::string::npos) << *answer;
    }
    EXPECT_EQ(ReadFileBytes(real), kOld);
    const struct stat after = StatOf(real);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(c.throughLink, IsLink(path));
    EXPECT_EQ(dir.Names().size(), c.throughLink ? 2u : 1u) << "a temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(Files, AtomicSaveRefusedTest, ::testing::ValuesIn(kRefusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             return info.param.name;
                         });

// ---------------------------------------------------------------------------------------------
// A replaced file keeps its permission bits (and its owner and group where the saver may
// set them); a new one gets the usual ones.

TEST(AtomicSave, AReplacedFileKeepsItsPermissionBits) {
    // The special bits too: setgid (a file shared in a group's folder), sticky, setuid.
    for (const mode_t mode : {0600u, 0640u, 0664u, 0604u, 0660u, 02660u, 01644u, 04600u, 07640u}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        ASSERT_TRUE(dir.Valid());
        dir.Write("W_rq270.ini", kOld);
        ASSERT_EQ(::chmod(dir.File("W_rq270.ini").c_str(), mode), 0);
        const ino_t inode = StatOf(dir.File("W_rq270.ini")).st_ino;

        std::string error;
        ASSERT_TRUE(SaveFileAtomically(dir.File("W_rq270.ini"), kNew, error)) << error;
        const struct stat after = StatOf(dir.File("W_rq270.ini"));
        EXPECT_NE(after.st_ino, inode) << "not replaced but written in place";
        EXPECT_EQ(after.st_mode & 07777, mode);
        EXPECT_EQ(dir.Read("W_rq270.ini"), kNew);
    }
}

TEST(AtomicSave, AnotherUsersFileKeepsItsOwnerAndGroupWhenRootSavesIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    // Giving a file away clears its set-id bits: they are set again afterwards.
    for (const mode_t mode : {0640u, 02750u, 06750u}) {
        SCOPED_TRACE(mode);
        dir.Write("W_rq270.ini", kOld);
        ASSERT_EQ(::chown(dir.File("W_rq270.ini").c_str(), kNobodyId, kNobodyId), 0);
        ASSERT_EQ(::chmod(dir.File("W_rq270.ini").c_str(), mode), 0);
        std::string error;
        ASSERT_TRUE(SaveFileAtomically(dir.File("W_rq270.ini"), kNew, error)) << error;
        const struct stat after = StatOf(dir.File("W_rq270.ini"));
        EXPECT_EQ(after.st_uid, kNobodyId);
        EXPECT_EQ(after.st_gid, kNobodyId);
        EXPECT_EQ(after.st_mode & 07777, mode);
    }
}

TEST(AtomicSave, ANewFileGetsThePermissionsTheUmaskAllows) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    std::string error;
    ASSERT_TRUE(SaveFileAtomically(dir.File("W_rq270.ini"), kNew, error)) << error;
    EXPECT_EQ(StatOf(dir.File("W_rq270.ini")).st_mode & 07777, 0666u & ~CurrentUmask());
    EXPECT_EQ(dir.Read("W_rq270.ini"), kNew);
}

// ---------------------------------------------------------------------------------------------
// Leftovers of a killed save go at the next save; nothing else does.

TEST(AtomicSave, LeftoversOfAKilledSaveAreRemovedAndNothingElse) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    dir.Write("W_rq270.ini", kOld);
    const std::vector<std::string> leftovers = {".W_rq270.ini.a1B2c3", ".W_rq270.ini.ZZZZZZ"};
    for (const std::string& name : leftovers) dir.Write(name, "[A]\nk=hal");
    const std::vector<std::string> foreign = {
        ".W_rq270.ini.abc",      // not a name we make: too short
        ".W_rq270.ini.abcdefg",  // too long
        ".W_rq270.ini.ab-cd_",   // characters we never use
        ".other.ini.a1B2c3",     // another file's
        "W_rq270.ini.a1B2c3",    // without the dot
        ".W_rq270.ini.held00",   // a save in progress holds it
    };
    for (const std::string& name : foreign) dir.Write(name, "x");
    // A directory with our name is not a file of ours.
    ASSERT_EQ(::mkdir(dir.File(".W_rq270.ini.dir000").c_str(), 0700), 0);
    // The lock of a running save.
    const int held = ::open(dir.File(".W_rq270.ini.held00").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    std::string error;
    ASSERT_TRUE(SaveFileAtomically(dir.File("W_rq270.ini"), kNew, error)) << error;
    ::close(held);

    std::vector<std::string> expected = foreign;
    expected.push_back(".W_rq270.ini.dir000");
    expected.push_back("W_rq270.ini");
    EXPECT_EQ(Sorted(dir.Names()), Sorted(expected));
    EXPECT_EQ(dir.Read("W_rq270.ini"), kNew);
}

TEST(AtomicSave, LeftoversBesideALinksTargetAreRemovedThere) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    ASSERT_EQ(::mkdir(dir.File("site").c_str(), 0755), 0);
    dir.Write("site/real.ini", kOld);
    dir.Write("site/.real.ini.Q1w2E3", "[A]\nk=");
    ASSERT_EQ(::symlink("site/real.ini", dir.File("W_rq270.ini").c_str()), 0);
    std::string error;
    ASSERT_TRUE(SaveFileAtomically(dir.File("W_rq270.ini"), kNew, error)) << error;
    EXPECT_FALSE(std::filesystem::exists(dir.File("site/.real.ini.Q1w2E3")));
    EXPECT_EQ(dir.Read("site/real.ini"), kNew);
}

TEST(AtomicSave, AnotherUsersLeftoverIsLeftAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    dir.Write(".W_rq270.ini.n0b0dy", "x");
    ASSERT_EQ(::chown(dir.File(".W_rq270.ini.n0b0dy").c_str(), kNobodyId, kNobodyId), 0);
    std::string error;
    ASSERT_TRUE(SaveFileAtomically(dir.File("W_rq270.ini"), kNew, error)) << error;
    EXPECT_TRUE(std::filesystem::exists(dir.File(".W_rq270.ini.n0b0dy")));
}

TEST(AtomicSave, SomethingOtherThanAFileIsNotReplaced) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    ASSERT_EQ(::mkdir(dir.File("W_rq270.ini").c_str(), 0700), 0);
    std::string error;
    EXPECT_FALSE(SaveFileAtomically(dir.File("W_rq270.ini"), kNew, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"W_rq270.ini"});
}

}  // namespace
