// Where the settings file is read and written: beside a writable program, otherwise per
// user with the file beside the program as the site's default.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <set>
#include <string>

#include "platform/SettingsLocation.h"
#include "tests/support/TempDir.h"

using platform::LocateSettingsFiles;
using platform::SettingsEnvironment;
using platform::SettingsFiles;

namespace {

const std::string kBeside = "/opt/rq270/W_rq270.ini";
const std::string kXdgFile = "/xdg/rq270/W_rq270.ini";
const std::string kHomeFile = "/home/tech/.config/rq270/W_rq270.ini";

struct LocationCase {
    const char* name;
    bool programWritable;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::set<std::string> existing;
    SettingsFiles expected;
};

// CTest shows the printed case beside the test's name.
void PrintTo(const LocationCase& c, std::ostream* os) {
    *os << c.name;
}

const LocationCase kCases[] = {
    // The program's folder is writable: beside the program, whatever else there is.
    {"WritableFolder", true, "/xdg", "/home/tech", {}, {kBeside, kBeside, false}},
    {"WritableFolderIgnoresAUserFile",
     true,
     "/xdg",
     "/home/tech",
     {kXdgFile, kBeside},
     {kBeside, kBeside, false}},
    // An installation: the user's own file once it exists, the site's default until then.
    {"InstalledFirstRunReadsTheSiteDefault",
     false,
     "/xdg",
     "/home/tech",
     {kBeside},
     {kBeside, kXdgFile, true}},
    {"InstalledWithoutAnyFile", false, "/xdg", "/home/tech", {}, {kBeside, kXdgFile, true}},
    {"InstalledUserFileWins",
     false,
     "/xdg",
     "/home/tech",
     {kXdgFile, kBeside},
     {kXdgFile, kXdgFile, true}},
    {"XdgUnsetUsesHomeConfig", false, std::nullopt, "/home/tech", {}, {kBeside, kHomeFile, true}},
    {"XdgUnsetUserFilePresent",
     false,
     std::nullopt,
     "/home/tech",
     {kHomeFile},
     {kHomeFile, kHomeFile, true}},
    {"XdgEmptyCountsAsUnset", false, "", "/home/tech/", {kHomeFile}, {kHomeFile, kHomeFile, true}},
    {"XdgRelativeIsIgnored", false, "relative/cfg", "/home/tech", {}, {kBeside, kHomeFile, true}},
    {"XdgWithTrailingSlash", false, "/xdg/", std::nullopt, {kXdgFile}, {kXdgFile, kXdgFile, true}},
    {"TheHomeFileIsNotReadWhenXdgIsSet",
     false,
     "/xdg",
     "/home/tech",
     {kHomeFile},
     {kBeside, kXdgFile, true}},
    // Nowhere else to go: the file stays beside the program (and writing it fails).
    {"NoHomeAtAll", false, std::nullopt, std::nullopt, {}, {kBeside, kBeside, false}},
    {"EmptyHome", false, std::nullopt, "", {kBeside}, {kBeside, kBeside, false}},
};

class SettingsLocationTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(SettingsLocationTest, ReadsAndWritesWhereTheRuleSays) {
    const LocationCase& c = GetParam();
    for (const char* directory : {"/opt/rq270", "/opt/rq270/"}) {
        SCOPED_TRACE(directory);
        SettingsEnvironment environment;
        environment.ProgramDirectory = directory;
        environment.ProgramDirectoryWritable = c.programWritable;
        environment.XdgConfigHome = c.xdg;
        environment.Home = c.home;
        const SettingsFiles files = LocateSettingsFiles(
            environment, [&c](const std::string& path) { return c.existing.count(path) > 0; });
        EXPECT_EQ(files.Read, c.expected.Read);
        EXPECT_EQ(files.Write, c.expected.Write);
        EXPECT_EQ(files.PerUser, c.expected.PerUser);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsLocationTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LocationCase>& info) {
                             return info.param.name;
                         });

TEST(CurrentSettingsEnvironment, TellsAWritableFolderFromAReadOnlyOne) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    EXPECT_TRUE(platform::CurrentSettingsEnvironment(dir.Path()).ProgramDirectoryWritable);
    EXPECT_FALSE(
        platform::CurrentSettingsEnvironment(dir.File("missing")).ProgramDirectoryWritable);
    // A read-only folder is only read-only to someone other than root.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
        EXPECT_FALSE(platform::CurrentSettingsEnvironment(dir.Path()).ProgramDirectoryWritable);
    }
}

TEST(MakeParentDirectories, MakesEachMissingFolderPrivate) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string file = dir.File("config/rq270/W_rq270.ini");
    std::string error;
    ASSERT_TRUE(platform::MakeParentDirectories(file, &error)) << error;
    for (const std::string& folder : {dir.File("config"), dir.File("config/rq270")}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    // Again: everything is there already.
    EXPECT_TRUE(platform::MakeParentDirectories(file, &error)) << error;
}

TEST(MakeParentDirectories, AFileInTheWayIsReportedWithTheFolder) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    dir.Write("config", "not a folder");
    std::string error;
    EXPECT_FALSE(platform::MakeParentDirectories(dir.File("config/rq270/W_rq270.ini"), &error));
    EXPECT_NE(error.find(dir.File("config")), std::string::npos) << error;
}

}  // namespace
