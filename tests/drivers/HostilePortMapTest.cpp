// A port map that is not what it should be makes a serial library's Init fail quickly with a
// text that names the file (and the line), and a device that cannot be opened is named in
// the text of its result code.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <optional>
#include <string>

#include "drivers/PortMap.h"
#include "drivers/ResultCodes.h"
#include "platform/Cp1250.h"
#include "tests/drivers/LibraryFile.h"
#include "tests/drivers/PtyPeer.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TempDir.h"

using namespace drivers;

namespace {

// The text the library's Error gives for `code`.
std::string ErrorText(const LibraryFile& library, uint32_t code) {
    std::array<uint32_t, kCharArrayWords> words{};
    EXPECT_EQ(library.Error(code, words.data()), rcOk);
    std::string bytes;
    for (int i = 1; i < kCharArrayWords && words[i] != 0; ++i) {
        bytes.push_back(static_cast<char>(words[i]));
    }
    return platform::Cp1250ToUtf8(bytes);
}

class MapVariable {
  public:
    explicit MapVariable(const std::string& path) { setenv(kPortMapVariable, path.c_str(), 1); }
    ~MapVariable() { unsetenv(kPortMapVariable); }
};

class HostilePortMap : public testing::TestWithParam<hostile::File> {};

TEST_P(HostilePortMap, IsReadOrRefusedInTime) {
    const hostile::File& file = GetParam();
    PtyPeer peer;
    ASSERT_TRUE(peer.Valid());
    TempDir dir;
    const std::string path = dir.File(kPortMapFileName);
    file.make(path, "# test bench\nCOM1=" + peer.Path() + "\n");
    const MapVariable variable(path);
    const std::string before = hostile::Fingerprint(path);

    LibraryFile library("TCOM417");
    ASSERT_TRUE(library.Complete());
    uint32_t handle = 0;
    uint32_t code = rcOk;
    const double ms = hostile::Timed([&] { code = library.InitValue()(&handle, 1); });
    const std::string text = ErrorText(library, code);
    EXPECT_EQ(hostile::Fingerprint(path), before);

    const bool badLine = std::string(file.name) == "BadLine";
    if (file.read && !badLine) {
        EXPECT_EQ(code, rcOk) << text;
        EXPECT_EQ(library.Done(&handle), rcOk);
        hostile::Report("port map", file, "read, Init 0", ms);
        return;
    }
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(code, badLine ? rcPortMapBadLine : rcPortMapUnreadable);
    EXPECT_NE(text.find(path), std::string::npos) << text;
    if (badLine) {
        EXPECT_NE(text.find("řádek " + std::to_string(hostile::kBadLineNumber)), std::string::npos)
            << text;
    } else {
        EXPECT_NE(text.find(file.refusal), std::string::npos) << text;
    }
    hostile::Report("port map", file, "Init " + std::to_string(code) + ": " + text, ms);
}

INSTANTIATE_TEST_SUITE_P(Files, HostilePortMap, testing::ValuesIn(hostile::kFiles),
                         [](const testing::TestParamInfo<hostile::File>& info) {
                             return std::string(info.param.name);
                         });

// What a user may write (or fail to write) where RQ270_PORT_MAP points, through a library's
// Init: the device it opens, or the code and the text naming the file.
TEST(SerialLibraries, OpenTheDeviceTheMapNamesOrSayWhyNot) {
    PtyPeer peer;
    ASSERT_TRUE(peer.Valid());
    struct Case {
        const char* name;
        std::optional<std::string> map;  // none: the named file does not exist
        uint32_t code;
        std::string text;  // a part of the text, besides the file's name
    };
    const Case cases[] = {
        {"a comment after the device", "COM1=" + peer.Path() + "   # the test bench\n", rcOk, ""},
        {"a NUL after the device", "# bench\nCOM1=" + peer.Path() + std::string(1, '\0') + "x\n",
         rcPortMapBadLine, "chybný řádek 2"},
        {"an escape in the device", "COM1=" + peer.Path() + "\x1b[A\n", rcPortMapBadLine,
         "chybný řádek 1"},
        {"the named file is missing", std::nullopt, rcPortMapUnreadable, "soubor neexistuje"},
    };
    LibraryFile library("TCOM417");
    ASSERT_TRUE(library.Complete());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File(kPortMapFileName);
        if (c.map) dir.Write(kPortMapFileName, *c.map);
        const MapVariable variable(path);
        uint32_t handle = 0;
        const uint32_t code = library.InitValue()(&handle, 1);
        EXPECT_EQ(code, c.code);
        if (code == rcOk) {
            EXPECT_EQ(library.Done(&handle), rcOk);
            continue;
        }
        EXPECT_EQ(handle, 0u);
        const std::string text = ErrorText(library, code);
        EXPECT_NE(text.find(path), std::string::npos) << text;
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
    }
}

TEST(SerialLibraries, NameTheDeviceTheyCouldNotOpen) {
    TempDir dir;
    const std::string gone = dir.File("ttyGone");
    dir.Write(kPortMapFileName, "USB=" + gone + "\n");
    const MapVariable variable(dir.File(kPortMapFileName));
    LibraryFile library("TUSB1417");
    ASSERT_TRUE(library.Complete());
    uint32_t handle = 0;
    ASSERT_EQ(library.InitPlain()(&handle), rcPortMissing);
    const std::string text = ErrorText(library, rcPortMissing);
    EXPECT_NE(text.find("port nebyl nalezen"), std::string::npos) << text;
    EXPECT_NE(text.find(gone), std::string::npos) << text;
    // The general text of other codes stays as it is.
    EXPECT_EQ(ErrorText(library, rcPortBusy), ResultText(Result::PortBusy));
}

}  // namespace
