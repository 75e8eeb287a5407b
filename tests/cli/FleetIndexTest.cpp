// The index of a fleet backup (DIR/index.ini): merging a run's modules into what the folder
// holds, as the settings file's own writer would; the lock that keeps two runs' entries; and
// the index that cannot be written, which is refused and left as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fleet/FleetIndex.h"
#include "platform/IniFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

namespace {

using ctl::IndexEntry;

IndexEntry Entry(const std::string& module, const std::string& identity = "RQ-270   v.1.03") {
    return {module,
            {{"file", module + ".txt"},
             {"identity", identity},
             {"date", "2026-12-16T16:12:40.093+01:00"},
             {"link", "RQ-1417 10.0.0.5:5000"},
             {"address", "7"}}};
}

// What the program's settings file writer makes of the same: the index's format before it was
// merged in one pass, which every index written since must keep.
std::string AsIniFileWrites(const std::string& existing, const std::vector<IndexEntry>& entries) {
    platform::IniFile file("unused.ini");
    file.SetContent(existing);
    for (const IndexEntry& e : entries)
        for (const auto& [key, value] : e.Facts) file.WriteString(e.Module, key, value);
    return file.Content();
}

struct MergeCase {
    const char* name;
    std::string existing;
    std::vector<IndexEntry> entries;
};

void PrintTo(const MergeCase& c, std::ostream* os) {
    *os << c.name;
}

class MergeIndex : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeIndex, GivesWhatTheSettingsFileWriterGives) {
    const MergeCase& c = GetParam();
    EXPECT_EQ(ctl::MergeIndex(c.existing, c.entries), AsIniFileWrites(c.existing, c.entries));
}

const IndexEntry kChanged = {"Press-B", {{"identity", "RQ-270   v.1.04"}, {"note", "new key"}}};

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeIndex,
    ::testing::Values(
        MergeCase{"NewIndex", "", {Entry("press-a"), Entry("press-b")}},
        MergeCase{"OtherModulesKept",
                  "[oven]\nfile=oven.txt\nidentity=RQ-270   v.1.02\n",
                  {Entry("press-a")}},
        // Keys of a module listed already change in place; a key new to it goes after its
        // last key; the comment, the blank lines and the other sections stay.
        MergeCase{"ModuleListedAlready",
                  "; saved by hand\n[press-b]\nfile = press-b.txt\nidentity = old\n\n[oven]\n"
                  "file=oven.txt\n",
                  {kChanged, Entry("press-a")}},
        MergeCase{"ModuleListedTwice",
                  "[press-b]\nidentity=one\n[oven]\nfile=oven.txt\n[PRESS-B]\nnote=two\n",
                  {kChanged}},
        MergeCase{"WindowsLineEndings", "[oven]\r\nfile=oven.txt\r\n", {Entry("press-a")}},
        MergeCase{"NoEndingAfterTheLastLine", "[oven]\nfile=oven.txt", {Entry("oven", "new")}},
        MergeCase{"NoEndingAndANewModule", "[oven]\nfile=oven.txt", {Entry("press-a")}},
        MergeCase{"LastSectionGetsAKey", "[oven]\nfile=oven.txt\n", {{"oven", {{"note", "x"}}}}},
        MergeCase{"OnlyAComment", "; nothing yet", {Entry("press-a")}},
        MergeCase{"ALineBreakInAValue", "", {{"oven", {{"identity", "RQ-270\r\nv.1.03"}}}}},
        MergeCase{"CzechLettersInAValue", "", {{"oven", {{"site", "Hala č. 2, Žilina"}}}}}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

// The index as a map: module (lower case), key: value.
std::map<std::string, std::map<std::string, std::string>> Parsed(const std::string& bytes) {
    platform::IniFile file("unused.ini");
    file.SetContent(bytes);
    std::map<std::string, std::map<std::string, std::string>> modules;
    std::string section;
    for (const platform::IniLine& line : file.Lines()) {
        if (line.LineKind == platform::IniLine::Section) {
            section = line.Name;
            EXPECT_EQ(modules.count(section), 0u) << section << " is listed twice";
            modules[section];
        } else if (line.LineKind == platform::IniLine::Key) {
            modules[section][line.Name] = line.Value;
        }
    }
    return modules;
}

class UpdateIndex : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.Valid()); }
    bool Update(const std::vector<IndexEntry>& entries) {
        error.clear();
        return ctl::UpdateIndex(dir.Path(), entries, error);
    }
    std::string Index() const { return dir.Read(ctl::kIndexFileName); }
    // The temporary files of saves beside the index.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> found;
        for (const std::string& name : dir.Names())
            if (name.rfind(".index.ini.", 0) == 0) found.push_back(name);
        return found;
    }

    TempDir dir;
    std::string error;
};

TEST_F(UpdateIndex, ASecondRunKeepsTheFirstRunsEntries) {
    ASSERT_TRUE(Update({Entry("press-a"), Entry("press-b")})) << error;
    ASSERT_TRUE(Update({Entry("oven"), Entry("press-b", "RQ-270   v.1.04")})) << error;
    const auto modules = Parsed(Index());
    ASSERT_EQ(modules.size(), 3u) << Index();
    EXPECT_EQ(modules.at("press-a").at("file"), "press-a.txt");
    EXPECT_EQ(modules.at("press-b").at("identity"), "RQ-270   v.1.04");
    EXPECT_EQ(modules.at("oven").at("address"), "7");
    EXPECT_TRUE(Leftovers().empty());
}

// Runs at the same time, each its own module: each reads the index only once it holds the
// folder's lock, so none writes over another's entry.
TEST_F(UpdateIndex, RunsAtTheSameTimeKeepEachOthersEntries) {
    constexpr int kRuns = 8;
    constexpr int kRounds = 10;
    std::vector<std::thread> runs;
    std::vector<std::string> errors(kRuns);
    for (int r = 0; r < kRuns; ++r) {
        runs.emplace_back([&, r] {
            for (int round = 0; round < kRounds; ++round) {
                const std::string module = "m" + std::to_string(r) + "-" + std::to_string(round);
                if (!ctl::UpdateIndex(dir.Path(), {Entry(module)}, errors[r])) return;
            }
        });
    }
    for (std::thread& t : runs) t.join();
    for (const std::string& e : errors) EXPECT_EQ(e, "");
    const auto modules = Parsed(Index());
    EXPECT_EQ(modules.size(), static_cast<std::size_t>(kRuns * kRounds)) << Index();
}

// Another run holds the lock: this one waits, then merges what the other wrote.
TEST_F(UpdateIndex, WaitsForTheLockAndMergesWhatTheHolderWrote) {
    const int held = ::open(dir.File(ctl::kIndexLockFileName).c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    bool ok = false;
    std::thread waiting([&] { ok = ctl::UpdateIndex(dir.Path(), {Entry("oven")}, error); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(std::filesystem::exists(dir.File(ctl::kIndexFileName)))
        << "written while another run held the lock";
    dir.Write(ctl::kIndexFileName, "[press-a]\nfile=press-a.txt\n");
    ::close(held);
    waiting.join();
    EXPECT_TRUE(ok) << error;
    const auto modules = Parsed(Index());
    EXPECT_EQ(modules.size(), 2u) << Index();
    EXPECT_EQ(modules.count("press-a"), 1u) << Index();
    EXPECT_EQ(modules.count("oven"), 1u) << Index();
}

TEST_F(UpdateIndex, ALockHeldTooLongFailsAndLeavesTheIndex) {
    dir.Write(ctl::kIndexFileName, "[press-a]\nfile=press-a.txt\n");
    const int held = ::open(dir.File(ctl::kIndexLockFileName).c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_FALSE(
        ctl::UpdateIndex(dir.Path(), {Entry("oven")}, error, std::chrono::milliseconds(200)));
    ::close(held);
    EXPECT_NE(error.find(dir.File(ctl::kIndexLockFileName)), std::string::npos) << error;
    EXPECT_EQ(Index(), "[press-a]\nfile=press-a.txt\n");
}

// 10,000 modules merged into an index of 10,000, half of them the same modules: each module
// once, with the run's values where it has them and the earlier ones elsewhere.
TEST_F(UpdateIndex, TenThousandModulesMergeIntoTenThousand) {
    constexpr int kModules = 10000;
    std::vector<IndexEntry> first;
    std::vector<IndexEntry> second;
    for (int k = 0; k < kModules; ++k) first.push_back(Entry("m" + std::to_string(k), "first"));
    for (int k = kModules / 2; k < kModules + kModules / 2; ++k)
        second.push_back(Entry("m" + std::to_string(k), "second"));
    ASSERT_TRUE(Update(first)) << error;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Update(second)) << error;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // A guard against a pass per module, not a measure (bench/FleetBench.cpp measures it).
    EXPECT_LT(took.count(), 10.0);
    const auto modules = Parsed(Index());
    ASSERT_EQ(modules.size(), static_cast<std::size_t>(kModules + kModules / 2));
    for (int k = 0; k < kModules + kModules / 2; ++k) {
        const std::string name = "m" + std::to_string(k);
        const auto& keys = modules.at(name);
        EXPECT_EQ(keys.at("identity"), k < kModules / 2 ? "first" : "second") << name;
        EXPECT_EQ(keys.at("file"), name + ".txt") << name;
        EXPECT_EQ(keys.size(), 5u) << name;
    }
}

TEST_F(UpdateIndex, KeepsThePermissionBitsAndClearsLeftoversOfAKilledSave) {
    dir.Write(ctl::kIndexFileName, "[press-a]\nfile=press-a.txt\n");
    ASSERT_EQ(::chmod(dir.File(ctl::kIndexFileName).c_str(), 0640), 0);
    dir.Write(".index.ini.a1B2c3", "half an index");
    dir.Write(".index.ini.keep", "not a temporary file of ours");
    ASSERT_TRUE(Update({Entry("oven")})) << error;
    struct stat st {};
    ASSERT_EQ(::stat(dir.File(ctl::kIndexFileName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_FALSE(std::filesystem::exists(dir.File(".index.ini.a1B2c3")));
    EXPECT_TRUE(std::filesystem::exists(dir.File(".index.ini.keep")));
}

// What lies at the index's or the lock's place that is not a file of ours: refused with a
// reason naming it, nothing written through it, nothing left behind.
struct Planted {
    const char* name;
    const char* at;  // the index or its lock
    void (*make)(const std::string& path, const std::string& outside);
    const char* reason;
};

void PrintTo(const Planted& p, std::ostream* os) {
    *os << p.name;
}

class IndexPlace : public UpdateIndex, public ::testing::WithParamInterface<Planted> {};

TEST_P(IndexPlace, IsRefusedAndNothingOutsideChanges) {
    const Planted& p = GetParam();
    TempDir outside;
    ASSERT_TRUE(outside.Valid());
    outside.Write("victim", "someone else's file\n");
    const std::string place = dir.File(p.at);
    p.make(place, outside.File("victim"));
    struct stat before {};
    ASSERT_EQ(::lstat(place.c_str(), &before), 0);
    EXPECT_FALSE(Update({Entry("press-a")}));
    EXPECT_NE(error.find(place), std::string::npos) << error;
    EXPECT_NE(error.find(p.reason), std::string::npos) << error;
    EXPECT_EQ(outside.Read("victim"), "someone else's file\n");
    struct stat after {};
    ASSERT_EQ(::lstat(place.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IndexPlace,
    ::testing::Values(Planted{"LinkAtTheIndex", ctl::kIndexFileName,
                              [](const std::string& path, const std::string& outside) {
                                  ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0);
                              },
                              "symbolic link"},
                      Planted{"DanglingLinkAtTheIndex", ctl::kIndexFileName,
                              [](const std::string& path, const std::string& outside) {
                                  ASSERT_EQ(::symlink((outside + ".new").c_str(), path.c_str()), 0);
                              },
                              "symbolic link"},
                      Planted{"FifoAtTheIndex", ctl::kIndexFileName,
                              [](const std::string& path, const std::string&) {
                                  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
                              },
                              "no regular file"},
                      Planted{"FolderAtTheIndex", ctl::kIndexFileName,
                              [](const std::string& path, const std::string&) {
                                  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
                              },
                              "no regular file"},
                      Planted{"LinkAtTheLock", ctl::kIndexLockFileName,
                              [](const std::string& path, const std::string& outside) {
                                  ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0);
                              },
                              "symbolic link"},
                      Planted{"FifoAtTheLock", ctl::kIndexLockFileName,
                              [](const std::string& path, const std::string&) {
                                  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
                              },
                              "no regular file"}),
    [](const ::testing::TestParamInfo<Planted>& info) { return std::string(info.param.name); });

// A folder this user may not write (root, who may, runs it as nobody): the index is left as
// it was, and the reason is the system's.
TEST_F(UpdateIndex, AReadOnlyFolderFailsWithTheSystemsReason) {
    dir.Write(ctl::kIndexFileName, "[press-a]\nfile=press-a.txt\n");
    dir.Write(ctl::kIndexLockFileName, "");
    ASSERT_EQ(::chmod(dir.File(ctl::kIndexLockFileName).c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
    const std::optional<std::string> answer = RunUnprivileged([&] {
        std::string why;
        return ctl::UpdateIndex(dir.Path(), {Entry("oven")}, why) ? std::string("written") : why;
    });
    ::chmod(dir.Path().c_str(), 0700);
    ASSERT_TRUE(answer.has_value());
    EXPECT_NE(answer->find("cannot write " + dir.File(ctl::kIndexFileName) + ": "),
              std::string::npos)
        << *answer;
    EXPECT_EQ(Index(), "[press-a]\nfile=press-a.txt\n");
}

}  // namespace
