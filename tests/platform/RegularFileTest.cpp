// The one reader of small files the user may have got wrong (the settings file, the port
// map): each kind of file read or refused with its reason, quickly, and a FIFO, a device or
// a folder refused before it is opened.
#include <gtest/gtest.h>

#include <string>

#include "platform/RegularFile.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TempDir.h"

using platform::FileRead;
using platform::ReadRegularFile;

namespace {

class RegularFileTest : public testing::TestWithParam<hostile::File> {};

TEST_P(RegularFileTest, ReadsOrRefusesInTime) {
    const hostile::File& file = GetParam();
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string path = dir.File("ports.map");
    const std::string text = "# test bench\nCOM1=/dev/ttyS0\n";
    file.make(path, text);
    const std::string before = hostile::Fingerprint(path);
    hostile::OpenWatch watch(path);
    ASSERT_TRUE(watch.Valid());

    std::string bytes;
    std::string error;
    FileRead read = FileRead::Failed;
    const double ms = hostile::Timed([&] { read = ReadRegularFile(path, bytes, error); });
    const int opens = watch.Opens();

    EXPECT_EQ(hostile::Fingerprint(path), before);
    if (file.read) {
        EXPECT_EQ(read, FileRead::Read) << error;
        EXPECT_EQ(bytes.compare(0, text.size(), text), 0);
        EXPECT_EQ(opens, 1);
        hostile::Report("file", file, "read", ms);
        return;
    }
    EXPECT_EQ(read, FileRead::Refused);
    EXPECT_TRUE(bytes.empty());
    EXPECT_NE(error.find(file.refusal), std::string::npos) << error;
    if (file.unopened) {
        EXPECT_EQ(opens, 0) << "opened before it was refused";
    }
    hostile::Report("file", file, "refused: " + error, ms);
}

INSTANTIATE_TEST_SUITE_P(Files, RegularFileTest, testing::ValuesIn(hostile::kFiles),
                         [](const testing::TestParamInfo<hostile::File>& info) {
                             return std::string(info.param.name);
                         });

TEST(RegularFile, AMissingFileIsMissingWithoutAReason) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    std::string bytes = "old";
    std::string error = "old";
    EXPECT_EQ(ReadRegularFile(dir.File("none"), bytes, error), FileRead::Missing);
    EXPECT_EQ(ReadRegularFile(dir.File("none/deeper"), bytes, error), FileRead::Missing);
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(error.empty());
}

}  // namespace
