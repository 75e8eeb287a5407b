// A settings file that is not what it should be: read or refused, quickly, and a refused
// one is treated like an unreadable one (defaults, and left as it is at closing); a FIFO, a
// device or a folder is refused without being opened.
#include <gtest/gtest.h>

#include <string>

#include "link/Dekl.h"
#include "platform/Cp1250.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TempDir.h"

namespace {

class HostileSettingsFile : public testing::TestWithParam<hostile::File> {};

TEST_P(HostileSettingsFile, IsReadOrRefusedInTime) {
    const hostile::File& file = GetParam();
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string path = rqlink::SettingsFilePath(dir.Path());
    // The USB converter is no default, so reading it shows that the file was read.
    file.make(path, platform::Utf8ToCp1250("[Připojení]\nRozhraní=USB-1417\n"));
    const std::string before = hostile::Fingerprint(path);
    hostile::OpenWatch watch(path);
    ASSERT_TRUE(watch.Valid());

    TData data;
    SetDefaults(&data);
    bool read = false;
    bool written = false;
    std::string error;
    const double ms = hostile::Timed([&] {
        read = ReadSettings(&data, dir.Path());
        written = WriteSettings(&data, dir.Path(), error);
    });

    EXPECT_EQ(read, file.read);
    EXPECT_EQ(written, file.read) << error;
    if (file.read) {
        EXPECT_EQ(data.Kind, ikUsbConverter);
        hostile::Report("settings", file, "read and saved", ms);
        return;
    }
    TData defaults;
    SetDefaults(&defaults);
    EXPECT_EQ(data.Kind, defaults.Kind);
    // The reason names the file and what is wrong with it; the file is left as it was.
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(file.refusal), std::string::npos) << error;
    EXPECT_EQ(hostile::Fingerprint(path), before);
    if (file.unopened) {
        EXPECT_EQ(watch.Opens(), 0) << "opened before it was refused";
    }
    hostile::Report("settings", file, "defaults, not saved: " + error, ms);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileSettingsFile, testing::ValuesIn(hostile::kFiles),
                         [](const testing::TestParamInfo<hostile::File>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
