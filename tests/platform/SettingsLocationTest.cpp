// Where the settings file is read and written: an installed program always per user, with
// the site's default that its marker names until the user has a file; otherwise beside a
// writable program, or per user with the file beside the program as the default.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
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
const std::string kSite = "/etc/rq270/W_rq270.ini";
// Not installed: no marker beside the program.
const std::optional<std::string> kBuild = std::nullopt;

struct LocationCase {
    const char* name;
    // Installed: the site's default the marker names ("" for none).
    std::optional<std::string> installed;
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
    {"WritableFolder", kBuild, true, "/xdg", "/home/tech", {}, {kBeside, kBeside, false}},
    {"WritableFolderIgnoresAUserFile",
     kBuild,
     true,
     "/xdg",
     "/home/tech",
     {kXdgFile, kBeside},
     {kBeside, kBeside, false}},
    // A folder that is not writable and not installed (a read-only copy of the build folder):
    // the user's own file once it exists, the file beside the program until then.
    {"ReadOnlyFolderFirstRunReadsTheFileBeside",
     kBuild,
     false,
     "/xdg",
     "/home/tech",
     {kBeside},
     {kBeside, kXdgFile, true}},
    {"ReadOnlyFolderWithoutAnyFile",
     kBuild,
     false,
     "/xdg",
     "/home/tech",
     {},
     {kBeside, kXdgFile, true}},
    {"ReadOnlyFolderUserFileWins",
     kBuild,
     false,
     "/xdg",
     "/home/tech",
     {kXdgFile, kBeside},
     {kXdgFile, kXdgFile, true}},
    {"XdgUnsetUsesHomeConfig",
     kBuild,
     false,
     std::nullopt,
     "/home/tech",
     {},
     {kBeside, kHomeFile, true}},
    {"XdgUnsetUserFilePresent",
     kBuild,
     false,
     std::nullopt,
     "/home/tech",
     {kHomeFile},
     {kHomeFile, kHomeFile, true}},
    {"XdgEmptyCountsAsUnset",
     kBuild,
     false,
     "",
     "/home/tech/",
     {kHomeFile},
     {kHomeFile, kHomeFile, true}},
    {"XdgRelativeIsIgnored",
     kBuild,
     false,
     "relative/cfg",
     "/home/tech",
     {},
     {kBeside, kHomeFile, true}},
    {"XdgWithTrailingSlash",
     kBuild,
     false,
     "/xdg/",
     std::nullopt,
     {kXdgFile},
     {kXdgFile, kXdgFile, true}},
    {"TheHomeFileIsNotReadWhenXdgIsSet",
     kBuild,
     false,
     "/xdg",
     "/home/tech",
     {kHomeFile},
     {kBeside, kXdgFile, true}},
    // Installed: never beside the program, even when the folder is writable (root); the
    // user's own file, else the site's default.
    {"InstalledFirstRunReadsTheSiteDefaultAndWritesPerUser",
     kSite,
     true,
     "/xdg",
     "/home/tech",
     {kSite, kBeside},
     {kSite, kXdgFile, true}},
    {"InstalledReadOnlyFolderTheSame",
     kSite,
     false,
     "/xdg",
     "/home/tech",
     {kSite},
     {kSite, kXdgFile, true}},
    {"InstalledUserFileWins",
     kSite,
     true,
     "/xdg",
     "/home/tech",
     {kXdgFile, kSite, kBeside},
     {kXdgFile, kXdgFile, true}},
    {"InstalledNeverReadsBesideTheProgram",
     kSite,
     true,
     "/xdg",
     "/home/tech",
     {kBeside},
     {kSite, kXdgFile, true}},
    {"InstalledUnderAPrefix",
     std::string("/opt/pfx/etc/rq270/W_rq270.ini"),
     true,
     std::nullopt,
     "/home/tech",
     {},
     {"/opt/pfx/etc/rq270/W_rq270.ini", kHomeFile, true}},
    {"InstalledHomeUserFileWins",
     kSite,
     true,
     std::nullopt,
     "/home/tech",
     {kHomeFile, kSite},
     {kHomeFile, kHomeFile, true}},
    {"InstalledWithoutASiteDefault",
     std::string(),
     true,
     "/xdg",
     "/home/tech",
     {kBeside},
     {kXdgFile, kXdgFile, true}},
    // Installed without a home: the site's default is read and nothing is written.
    {"InstalledWithoutAnyHome",
     kSite,
     true,
     std::nullopt,
     std::nullopt,
     {kSite},
     {kSite, "", true}},
    {"InstalledWithoutAnyHomeOrSiteDefault",
     std::string(),
     true,
     std::nullopt,
     "",
     {kBeside},
     {"", "", true}},
    // Nowhere else to go: the file stays beside the program (and writing it fails).
    {"NoHomeAtAll", kBuild, false, std::nullopt, std::nullopt, {}, {kBeside, kBeside, false}},
    {"EmptyHome", kBuild, false, std::nullopt, "", {kBeside}, {kBeside, kBeside, false}},
};

class SettingsLocationTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(SettingsLocationTest, ReadsAndWritesWhereTheRuleSays) {
    const LocationCase& c = GetParam();
    for (const char* directory : {"/opt/rq270", "/opt/rq270/"}) {
        SCOPED_TRACE(directory);
        SettingsEnvironment environment;
        environment.ProgramDirectory = directory;
        environment.ProgramDirectoryWritable = c.programWritable;
        environment.Installed = c.installed.has_value();
        environment.SiteDefault = c.installed.value_or("");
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

// The marker beside the program: what it says, as the install step writes it and as an
// administrator might leave it.
struct MarkerCase {
    const char* name;
    std::optional<std::string> marker;  // nullopt: no marker
    bool installed;
    std::string siteDefault;  // relative to the test's folder; "" for none
};

void PrintTo(const MarkerCase& c, std::ostream* os) {
    *os << c.name;
}

const MarkerCase kMarkerCases[] = {
    {"NoMarkerIsNotInstalled", std::nullopt, false, ""},
    {"RelativeToTheProgramFolder", "../../etc/rq270/W_rq270.ini\n", true, "etc/rq270/W_rq270.ini"},
    {"Absolute", "@/site.ini\n", true, "site.ini"},
    {"WithoutLineEnd", "../../etc/x.ini", true, "etc/x.ini"},
    {"CrLfAndTrailingBlanks", "../../etc/x.ini \t\r\nmore\r\n", true, "etc/x.ini"},
    {"EmptyMarkerNamesNoSiteDefault", "", true, ""},
    {"BlankLineNamesNoSiteDefault", "  \n../../etc/x.ini\n", true, ""},
};

class InstalledMarkerTest : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(InstalledMarkerTest, SaysWhetherInstalledAndWhereTheSiteDefaultLies) {
    const MarkerCase& c = GetParam();
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string program = dir.File("lib/rq270");
    ASSERT_TRUE(std::filesystem::create_directories(program));
    if (c.marker) {
        std::string text = *c.marker;
        if (!text.empty() && text.front() == '@') text = dir.Path() + text.substr(1);
        WriteFileBytes(program + "/" + platform::kInstalledMarkerName, text);
    }
    for (const std::string& directory : {program, program + "/"}) {
        SCOPED_TRACE(directory);
        const SettingsEnvironment environment = platform::CurrentSettingsEnvironment(directory);
        EXPECT_EQ(environment.Installed, c.installed);
        EXPECT_EQ(environment.SiteDefault, c.siteDefault.empty() ? "" : dir.File(c.siteDefault));
    }
}

INSTANTIATE_TEST_SUITE_P(Markers, InstalledMarkerTest, ::testing::ValuesIn(kMarkerCases),
                         [](const ::testing::TestParamInfo<MarkerCase>& info) {
                             return info.param.name;
                         });

TEST(InstalledMarker, AMarkerThatCannotBeReadStillMeansInstalled) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    ASSERT_EQ(::mkdir(dir.File(platform::kInstalledMarkerName).c_str(), 0700), 0);
    const SettingsEnvironment environment = platform::CurrentSettingsEnvironment(dir.Path());
    EXPECT_TRUE(environment.Installed);
    EXPECT_EQ(environment.SiteDefault, "");
}

TEST(MakeParentDirectories, MakesEachMissingFolderPrivate) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string file = dir.File("config/rq270/W_rq270.ini");
    std::string error;
    ASSERT_TRUE(platform::MakeParentDirectories(file, error)) << error;
    for (const std::string& folder : {dir.File("config"), dir.File("config/rq270")}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    // Again: everything is there already.
    EXPECT_TRUE(platform::MakeParentDirectories(file, error)) << error;
}

TEST(MakeParentDirectories, AFileInTheWayIsReportedWithTheFolder) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    dir.Write("config", "not a folder");
    std::string error;
    EXPECT_FALSE(platform::MakeParentDirectories(dir.File("config/rq270/W_rq270.ini"), error));
    EXPECT_NE(error.find(dir.File("config")), std::string::npos) << error;
}

}  // namespace
