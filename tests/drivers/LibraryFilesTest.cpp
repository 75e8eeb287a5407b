// The five built interface library files, called directly: their export tables, their
// texts, the handle table and the checks of their arguments.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <array>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "drivers/PortMap.h"
#include "drivers/ResultCodes.h"
#include "platform/Cp1250.h"
#include "protocol/LinkStats.h"
#include "protocol/ParamBlock.h"
#include "protocol/WaitExport.h"
#include "tests/drivers/LibraryFile.h"
#include "tests/drivers/PtyPeer.h"
#include "tests/support/TempDir.h"

using namespace drivers;

namespace {

// Each entry is both the stem of the file's name and the start of every name that file exports.
const char* const kPrefixes[] = {"TCOM417", "TPCI417", "TPCI1417", "TUSB1417", "TRQ1417"};

// Names of the defined dynamic symbols of a file, as nm lists them.
std::set<std::string> DynamicSymbols(const std::string& path) {
    std::set<std::string> names;
    // The quotes keep a path with spaces in one piece. Error output is dropped, so a failing nm
    // gives an empty set, which the comparison with the expected names then reports.
    const std::string command = "nm -D --defined-only '" + path + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return names;
    char line[512];
    while (fgets(line, sizeof line, pipe.get()) != nullptr) {
        // A line such as "0000000000001139 T TCOM417_Send" yields its third field; a line with
        // fewer than three fields is passed over.
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name) names.insert(name);
    }
    return names;
}

// Reads a text stored one character to a word, from word 1 up to the first zero word or the end of
// the array. Only the low byte of each word is kept, and the CP1250 bytes become UTF-8 so that
// they compare with ResultText.
std::string TextOf(const std::array<uint32_t, kCharArrayWords>& words) {
    std::string bytes;
    for (int i = 1; i < kCharArrayWords && words[i] != 0; ++i) {
        bytes.push_back(static_cast<char>(words[i] & 0xFF));
    }
    return platform::Cp1250ToUtf8(bytes);
}

// A LAN parameter block for an IP text that must outlive the call.
std::array<uint32_t, kLinkParamWords> LanParams(const char* ip, uint32_t port,
                                                uint32_t timeoutMs = 200) {
    std::array<uint32_t, kLinkParamWords> params{};
    StoreTextAddress(params, ip);
    params[1] = port;
    params[2] = timeoutMs;
    return params;
}

// Puts a port map in a temporary file and names it in the environment for as long as the object
// lives. The variable belongs to the whole process, so two of these at once would overwrite each
// other. The destructor unsets it before the directory member is destroyed, and does not bring
// back an earlier value.
class PortMapFile {
  public:
    explicit PortMapFile(const std::string& text) {
        directory_.Write("ports.map", text);
        setenv(kPortMapVariable, directory_.File("ports.map").c_str(), 1);
    }
    ~PortMapFile() { unsetenv(kPortMapVariable); }

  private:
    TempDir directory_;
};

}  // namespace

TEST(LibraryFiles, EachExportsExactlyItsSevenFunctionsAndItsStatistics) {
    for (const char* prefix : kPrefixes) {
        std::set<std::string> expected;
        for (const char* suffix : kExportSuffixes) expected.insert(std::string(prefix) + suffix);
        expected.insert(std::string(prefix) + kStatsExportSuffix);
        expected.insert(std::string(prefix) + kSetWaitExportSuffix);
        // Comparing whole sets catches a stray export as well as a missing one.
        EXPECT_EQ(expected, DynamicSymbols(LibraryFile::Path(prefix))) << prefix;
        LibraryFile library(prefix);
        EXPECT_TRUE(library.Complete()) << prefix << ": " << dlerror();
    }
}

TEST(LibraryFiles, EachGivesItsVersionAndATextForEveryCode) {
    for (const char* prefix : kPrefixes) {
        LibraryFile library(prefix);
        ASSERT_TRUE(library.Complete()) << prefix;
        uint32_t version = 0;
        EXPECT_EQ(rcOk, library.Version(&version));
        EXPECT_EQ(0x0100u, version);
        EXPECT_EQ(rcInvalidArgument, library.Version(nullptr));
        for (uint32_t code = 0; code < 100; ++code) {
            std::array<uint32_t, kCharArrayWords> text;
            // Filled with ones so that nothing left unwritten passes for an end mark: without its
            // own zero word the text would run on to the end of the array and differ.
            text.fill(0xFFFFFFFF);
            // The return value tells whether the call worked, not what the code means, so it is
            // rcOk for error codes too.
            EXPECT_EQ(rcOk, library.Error(code, text.data()));
            EXPECT_EQ(0u, text[0]);  // the text begins at word 1
            EXPECT_EQ(ResultText(static_cast<Result>(code)), TextOf(text)) << prefix << " " << code;
        }
        EXPECT_EQ(rcInvalidArgument, library.Error(1, nullptr));
    }
}

TEST(LanLibrary, RefusesParameterBlocksThatNameNoConverter) {
    LibraryFile library("TRQ1417");
    ASSERT_TRUE(library.Complete());
    const std::string longText(1000, '1');
    struct Case {
        const char* ip;
        uint32_t port;
        uint32_t code;
    };
    // Each row spoils one field and keeps the other good, so the code names the field at fault.
    // The large ports catch a cut to 16 bits: 65536 would become 0, and 0xFFFFFFFF would become
    // 65535, which looks like a usable port.
    const Case cases[] = {
        {"", 5000, rcInvalidIpAddress},          {"not an address", 5000, rcInvalidIpAddress},
        {"256.0.0.1", 5000, rcInvalidIpAddress}, {"127.0.0.1 ", 5000, rcInvalidIpAddress},
        {"1.2.3", 5000, rcInvalidIpAddress},     {"::1", 5000, rcInvalidIpAddress},
        {"localhost", 5000, rcInvalidIpAddress}, {longText.c_str(), 5000, rcInvalidIpAddress},
        {nullptr, 5000, rcInvalidIpAddress},     {"127.0.0.1", 0, rcInvalidUdpPort},
        {"127.0.0.1", 65536, rcInvalidUdpPort},  {"127.0.0.1", 0xFFFFFFFF, rcInvalidUdpPort},
    };
    for (const Case& c : cases) {
        // A null pointer cannot become a std::string, and the cut to 20 characters keeps the
        // thousand digits out of the messages.
        SCOPED_TRACE(c.ip == nullptr ? "(no text)" : std::string(c.ip).substr(0, 20));
        const auto params = LanParams(c.ip, c.port);
        // Starts at a value other than zero, so the zero expected below must have been written by
        // the failed call.
        uint32_t handle = 77;
        EXPECT_EQ(c.code, library.InitParams()(&handle, params.data()));
        EXPECT_EQ(0u, handle);
    }
    uint32_t handle = 77;
    EXPECT_EQ(rcInvalidArgument, library.InitParams()(&handle, nullptr));
    const auto params = LanParams("127.0.0.1", 5000);
    EXPECT_EQ(rcInvalidArgument, library.InitParams()(nullptr, params.data()));
}

TEST(LanLibrary, HandsOutSmallDistinctHandlesAndForgetsClosedOnes) {
    LibraryFile library("TRQ1417");
    ASSERT_TRUE(library.Complete());
    const char ip[] = "127.0.0.1";
    const auto params = LanParams(ip, 9);
    std::set<uint32_t> handles;
    std::array<uint32_t, 3> open{};
    for (uint32_t& handle : open) {
        ASSERT_EQ(rcOk, library.InitParams()(&handle, params.data()));
        EXPECT_NE(0u, handle);
        // Zero is what a failed call leaves in the handle, so an open link must have another
        // value; the upper bound holds handles to 16 bits.
        EXPECT_LT(handle, 0x10000u);
        handles.insert(handle);
    }
    EXPECT_EQ(3u, handles.size());

    // Each link keeps its own configuration.
    EXPECT_EQ(rcOk, library.SetConfig(open[0], 19200, 150, 2));
    EXPECT_EQ(rcOk, library.SetConfig(open[1], 600, 900, 1));
    // A refused call must change nothing: the link was set to 600, 900, 1 just before, and
    // GetConfig below must still give those three values.
    EXPECT_EQ(rcUnsupportedSpeed, library.SetConfig(open[1], 300, 100, 2));
    uint32_t speed = 0, time = 0, mode = 0;
    EXPECT_EQ(rcOk, library.GetConfig(open[0], &speed, &time, &mode));
    EXPECT_EQ((std::array<uint32_t, 3>{19200, 150, 2}),
              (std::array<uint32_t, 3>{speed, time, mode}));
    EXPECT_EQ(rcOk, library.GetConfig(open[1], &speed, &time, &mode));
    EXPECT_EQ((std::array<uint32_t, 3>{600, 900, 1}), (std::array<uint32_t, 3>{speed, time, mode}));
    EXPECT_EQ(rcInvalidArgument, library.GetConfig(open[1], nullptr, &time, &mode));

    // Done clears the variable it is given, so it works on a copy and open[1] keeps the old value
    // for the checks of a closed handle.
    uint32_t closed = open[1];
    EXPECT_EQ(rcOk, library.Done(&closed));
    EXPECT_EQ(0u, closed);
    closed = open[1];
    EXPECT_EQ(rcInvalidHandle, library.Done(&closed));
    EXPECT_EQ(rcInvalidHandle, library.SetConfig(open[1], 9600, 100, 2));
    EXPECT_EQ(rcInvalidHandle, library.GetConfig(open[1], &speed, &time, &mode));
    EXPECT_EQ(rcInvalidHandle, library.SetConfig(0, 9600, 100, 2));
    EXPECT_EQ(rcInvalidArgument, library.Done(nullptr));

    // A new link does not get the handle that was just given back.
    uint32_t fresh = 0;
    ASSERT_EQ(rcOk, library.InitParams()(&fresh, params.data()));
    // The set still holds the closed handle. If it were handed out again, a caller that kept the
    // old value would reach another caller's link.
    EXPECT_EQ(0u, handles.count(fresh));
    // The loop variable is a copy, which gives Done something it may set to zero.
    for (uint32_t handle : {open[0], open[2], fresh}) EXPECT_EQ(rcOk, library.Done(&handle));
}

TEST(LanLibrary, HasRoomForManyLinksButNotForEndlessOnes) {
    LibraryFile library("TRQ1417");
    ASSERT_TRUE(library.Complete());
    const auto params = LanParams("127.0.0.1", 9);
    std::vector<uint32_t> handles;
    uint32_t code = rcOk;
    // The limit of 1000 ends the loop if the library never refuses; the code is then still rcOk
    // and the check below fails.
    while (code == rcOk && handles.size() < 1000) {
        uint32_t handle = 0;
        code = library.InitParams()(&handle, params.data());
        if (code == rcOk) handles.push_back(handle);
    }
    EXPECT_EQ(rcTooManyLinks, code);
    EXPECT_GE(handles.size(), 16u);
    for (uint32_t& handle : handles) EXPECT_EQ(rcOk, library.Done(&handle));
    // After all links are closed one more must open, which shows that Done frees the place in the
    // table and does not merely invalidate the handle.
    uint32_t handle = 0;
    EXPECT_EQ(rcOk, library.InitParams()(&handle, params.data()));
    EXPECT_EQ(rcOk, library.Done(&handle));
}

TEST(LanLibrary, SendChecksItsArgumentsBeforeAnyTraffic) {
    LibraryFile library("TRQ1417");
    ASSERT_TRUE(library.Complete());
    const auto params = LanParams("127.0.0.1", 9);
    uint32_t handle = 0;
    ASSERT_EQ(rcOk, library.InitParams()(&handle, params.data()));

    std::array<uint32_t, kRecordWords> request{};
    std::array<uint32_t, kRecordWords> reply;
    uint32_t extra = 5, result = 5;
    // Refills the reply before each call, so a zero found afterwards comes from that call. The
    // arguments are pointers so that each check can replace one of them with null.
    auto send = [&](uint32_t h, const uint32_t* req, uint32_t* rep, uint32_t* ext, uint32_t* res) {
        reply.fill(0xAAAA);
        return library.Send(h, req, rep, ext, res);
    };
    // This test opened one link, so the next number belongs to none. The refusal must show in the
    // return value and in the result word alike.
    EXPECT_EQ(rcInvalidHandle, send(handle + 1, request.data(), reply.data(), &extra, &result));
    EXPECT_EQ(rcInvalidHandle, result);
    EXPECT_EQ(0u, extra);
    EXPECT_EQ(0u, reply[0]);  // no stale bytes look like an answer
    EXPECT_EQ(rcInvalidArgument, send(handle, nullptr, reply.data(), &extra, &result));
    EXPECT_EQ(rcInvalidArgument, result);
    EXPECT_EQ(rcInvalidArgument, send(handle, request.data(), nullptr, &extra, &result));
    EXPECT_EQ(rcInvalidArgument, send(handle, request.data(), reply.data(), nullptr, &result));
    // With no result word to write to, the return value alone carries the code.
    EXPECT_EQ(rcInvalidArgument, send(handle, request.data(), reply.data(), &extra, nullptr));
    // Tries each of the first eight request words in turn. 0x100 is the smallest value that does
    // not fit a byte, and its low byte is 0, so a library that merely cut it down would accept it
    // as a plain zero.
    for (int word = 0; word < 8; ++word) {
        std::array<uint32_t, kRecordWords> wide{};
        wide[word] = 0x100;  // not a byte
        result = 0;
        EXPECT_EQ(rcInvalidArgument, send(handle, wide.data(), reply.data(), &extra, &result))
            << word;
        EXPECT_EQ(rcInvalidArgument, result);
    }
    EXPECT_EQ(rcOk, library.Done(&handle));
}

TEST(SerialLibraries, FindTheirDeviceThroughThePortMap) {
    PtyPeer peer;
    ASSERT_TRUE(peer.Valid());
    TempDir devices;
    devices.Write("plain", "");
    // COM1 and ISA 300 lead to the live terminal, COM2 and USB to a path that does not exist, and
    // COM3 to an ordinary file, which opens but is no terminal. PCI has no line at all.
    PortMapFile map("COM1=" + peer.Path() + "\nCOM2=" + devices.File("gone") +
                    "\nCOM3=" + devices.File("plain") + "\nISA 300=" + peer.Path() +
                    "\nUSB=" + devices.File("gone") + "\n");
    struct Case {
        const char* prefix;
        uint32_t value;  // COM number or ISA base; none for PCI and USB
        uint32_t code;
    };
    // A port with no line in the map gives rcDeviceNotConfigured, as 0x310 does when only "ISA
    // 300" is listed; a line whose path is absent gives rcPortMissing. The base is written in the
    // map in hexadecimal, so 0x300 finds "ISA 300".
    const Case cases[] = {
        {"TCOM417", 0, rcInvalidArgument},
        {"TCOM417", 2, rcPortMissing},
        {"TCOM417", 3, rcPortSetupFailed},
        {"TPCI417", 0x310, rcDeviceNotConfigured},
        {"TPCI1417", 0, rcDeviceNotConfigured},
        {"TUSB1417", 0, rcPortMissing},
        {"TCOM417", 1, rcOk},
        {"TPCI417", 0x300, rcOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + " " + std::to_string(c.value));
        LibraryFile library(c.prefix);
        ASSERT_TRUE(library.Complete());
        uint32_t handle = 77;
        const std::string prefix = c.prefix;
        // The function must be called with the parameters it was built with, so the two libraries
        // that take no port value get the plain form.
        const uint32_t code = (prefix == "TPCI1417" || prefix == "TUSB1417")
                                  ? library.InitPlain()(&handle)
                                  : library.InitValue()(&handle, c.value);
        EXPECT_EQ(c.code, code);
        EXPECT_EQ(c.code == rcOk, handle != 0);
        if (code == rcOk) {
            // A refused speed must leave the link usable: the next call sets another speed on the
            // same handle.
            EXPECT_EQ(rcUnsupportedSpeed, library.SetConfig(handle, 14400, 100, 2));
            EXPECT_EQ(rcOk, library.SetConfig(handle, 115200, 100, 2));
            // The last two rows share one terminal, so the first of them must give it back before
            // the next round opens it.
            EXPECT_EQ(rcOk, library.Done(&handle));
        }
    }
}

TEST(SerialLibraries, TwoLinksNeverShareOneLine) {
    PtyPeer peer;
    ASSERT_TRUE(peer.Valid());
    // Both names lead to the same terminal, so the line must be kept exclusive within one library
    // and also between two that are loaded separately.
    PortMapFile map("COM4=" + peer.Path() + "\nPCI=" + peer.Path() + "\n");
    LibraryFile com("TCOM417");
    LibraryFile pci("TPCI1417");
    ASSERT_TRUE(com.Complete() && pci.Complete());
    uint32_t first = 0, second = 0, third = 0;
    ASSERT_EQ(rcOk, com.InitValue()(&first, 4));
    EXPECT_EQ(rcPortBusy, com.InitValue()(&second, 4));
    EXPECT_EQ(rcPortBusy, pci.InitPlain()(&third));
    // Closing the first link must free the line for the other library, which was refused just
    // above.
    EXPECT_EQ(rcOk, com.Done(&first));
    EXPECT_EQ(rcOk, pci.InitPlain()(&third));
    EXPECT_EQ(rcOk, pci.Done(&third));
}
