// The adapter with real library files: small libraries built for the test, each named like
// the PCI card's library file and kept in a directory of its own.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "link/Txxx417.h"
#include "tests/support/TempDir.h"

namespace {

// RQ_TESTLIBS_DIR comes from the build. Both directories hold a file named TPCI1417.DLL, so a test
// picks the whole or the faulty library by directory alone.
const std::string kTestLibs = RQ_TESTLIBS_DIR;
const std::string kCompleteDir = kTestLibs + "/complete";
const std::string kBrokenDir = kTestLibs + "/broken";

// Whether the file is mapped into the process now.
bool IsMapped(const std::string& path) {
    // RTLD_NOLOAD loads nothing: it gives a handle only if the file is already mapped. That handle
    // counts as one more reference, so it must be closed again, or the probe itself would keep the
    // library mapped.
    void* probe = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (probe == nullptr) return false;
    dlclose(probe);
    return true;
}

// Loads files from one directory for as long as it lives.
class FilesFrom {
  public:
    explicit FilesFrom(const std::string& directory) : loader_(directory) {
        rqlink::SetLibraryLoader(&loader_);
    }
    // The adapter is given only the address of loader_, so it must let go of it here, before the
    // member is destroyed.
    ~FilesFrom() { rqlink::SetLibraryLoader(nullptr); }

  private:
    rqlink::FileLibraryLoader loader_;
};

TEST(LibraryFile, CompleteLibraryIsBoundUsedAndUnloaded) {
    const std::string path = kCompleteDir + "/TPCI1417.DLL";
    // If the file were mapped already, the check after LinkOpen would prove nothing.
    ASSERT_FALSE(IsMapped(path));
    FilesFrom files(kCompleteDir);

    uint32_t handle = 0;
    ASSERT_EQ(LinkOpen(ikPciCard, &handle, LinkParamBlock{}), kResultOk);
    EXPECT_EQ(handle, 42u);
    EXPECT_TRUE(IsMapped(path));
    EXPECT_EQ(LinkSetConfig(ikPciCard, handle, 9600, 200, 2), kResultOk);
    // With handle 43 instead of 42 the library answers 6, and its code comes back unchanged.
    EXPECT_EQ(LinkSetConfig(ikPciCard, handle + 1, 9600, 200, 2), 6u);
    EXPECT_EQ(rqlink::LinkResultText(ikPciCard, 6), "chyba 6");

    uint8_t b0 = 5, b1 = 10, b2 = 20, b3 = 30, b4 = 40, result = 99;
    ReplyBuffer reply{};
    ModuleRequest(ikPciCard, handle, 1, ReadChannel, 0, b0, b1, b2, b3, b4, result, reply);
    EXPECT_EQ(result, 0);
    // This library adds 1 to B1-B4, so 10 comes back as 11, while B0 returns as 5.
    EXPECT_EQ((std::array<int, 5>{b0, b1, b2, b3, b4}), (std::array<int, 5>{5, 11, 21, 31, 41}));

    EXPECT_EQ(LinkClose(ikPciCard, &handle), kResultOk);
    EXPECT_EQ(handle, 0u);
    EXPECT_FALSE(IsMapped(path));
    // Handle 42 was good a moment ago, but closing also unbinds the functions.
    EXPECT_EQ(LinkSetConfig(ikPciCard, 42, 9600, 200, 2), kResultNotBound);
}

TEST(LibraryFile, LibraryLackingAnExportIsFaultyAndUnloaded) {
    const std::string path = kBrokenDir + "/TPCI1417.DLL";
    FilesFrom files(kBrokenDir);
    uint32_t handle = 0;
    // The file is found here, so the code differs from the 100 + kind of a missing file. The
    // library is unloaded again and the handle stays 0.
    EXPECT_EQ(LinkOpen(ikPciCard, &handle, LinkParamBlock{}), 112u);
    EXPECT_EQ(handle, 0u);
    EXPECT_FALSE(IsMapped(path));
    EXPECT_EQ(rqlink::LinkResultText(ikPciCard, 112), "chybná knihovna TPCI1417.DLL");
    EXPECT_EQ(LinkSetConfig(ikPciCard, 42, 9600, 200, 2), kResultNotBound);
}

TEST(LibraryFile, MissingFileGivesLoadFailedOfTheKind) {
    TempDir empty;
    FilesFrom files(empty.Path());
    for (uint8_t kind = 0; kind < kInterfaceKindCount; ++kind) {
        uint32_t handle = 0;
        EXPECT_EQ(LinkOpen(kind, &handle, LinkParamBlock{}), 100u + kind);
    }
    // A directory holding only another kind's file.
    FilesFrom complete(kCompleteDir);
    uint32_t handle = 0;
    EXPECT_EQ(LinkOpen(ikUsbConverter, &handle, LinkParamBlock{}), 103u);
    // The code alone names the library: 103 gives the USB text even when asked for the COM kind.
    EXPECT_EQ(rqlink::LinkResultText(ikStandardCom, 103),
              "chyba inicializace knihovny TUSB1417.DLL");
}

TEST(FileLibraryLoader, LoadsByPathWithOrWithoutTheTrailingSlash) {
    for (const std::string& directory : {kCompleteDir, kCompleteDir + "/"}) {
        rqlink::FileLibraryLoader loader(directory);
        void* module = loader.Load("TPCI1417.DLL");
        ASSERT_NE(module, nullptr) << directory;
        EXPECT_NE(loader.Symbol(module, "TPCI1417_Send"), nullptr);
        // A name the library does not export gives null, as does a missing file below.
        EXPECT_EQ(loader.Symbol(module, "TCOM417_Send"), nullptr);
        loader.Unload(module);
        EXPECT_EQ(loader.Load("TCOM417.DLL"), nullptr);
    }
}

}  // namespace
