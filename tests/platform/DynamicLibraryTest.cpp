/*
 * Checks the loading of shared libraries at run time and the lookup of the running program's
 * directory. A small library built beside the test program supplies a function with a known
 * answer, so a load counts as good when that function can be found and called. The failure tests
 * look at what remains after a load goes wrong: no library, no symbols and an error text with the
 * file's name.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "platform/DynamicLibrary.h"
#include "platform/ProgramDirectory.h"
#include "tests/support/TempDir.h"

using platform::DynamicLibrary;
using platform::ProgramDirectory;

namespace {

// Built beside the test program by this folder's CMakeLists.
constexpr const char* kTestLibrary = "TPLATFORMTEST.DLL";
constexpr const char* kTestExport = "rq270_platform_test_answer";

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The symbol must be a function without arguments that returns int, and its library must still be
// loaded during the call.
int CallAnswer(void* symbol) {
    return reinterpret_cast<int (*)()>(symbol)();
}

}  // namespace

TEST(ProgramDirectory, IsTheAbsoluteDirectoryOfTheRunningProgram) {
    const std::string directory = ProgramDirectory();
    ASSERT_FALSE(directory.empty());
    EXPECT_EQ(directory.front(), '/');
    // The closing slash lets callers append a file name directly, as the next check does.
    EXPECT_EQ(directory.back(), '/');
    EXPECT_TRUE(Exists(directory + "rq270_platform_tests"));
}

TEST(DynamicLibrary, LoadsByBareNameOrPathAndFindsExports) {
    const std::string names[] = {kTestLibrary, ProgramDirectory() + kTestLibrary};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        DynamicLibrary library;
        ASSERT_TRUE(library.Load(name)) << library.ErrorText();
        EXPECT_TRUE(library.IsLoaded());
        EXPECT_TRUE(library.ErrorText().empty());
        void* answer = library.Symbol(kTestExport);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(CallAnswer(answer), 42);
        EXPECT_EQ(library.Symbol("no_such_export"), nullptr);

        library.Unload();
        EXPECT_FALSE(library.IsLoaded());
        // After Unload a lookup gives null and not the old address, which would point into
        // unmapped code.
        EXPECT_EQ(library.Symbol(kTestExport), nullptr);
    }
}

TEST(DynamicLibrary, BareNameFallsBackToTheSystemSearch) {
    // A copy beside the program would let the load succeed without the system search, and the test
    // would prove nothing.
    ASSERT_FALSE(Exists(ProgramDirectory() + "libm.so.6"));
    DynamicLibrary library;
    ASSERT_TRUE(library.Load("libm.so.6")) << library.ErrorText();
    EXPECT_NE(library.Symbol("cos"), nullptr);
}

TEST(DynamicLibrary, FailureTellsWhichFileAndWhy) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string notALibrary = dir.File("TTEXT.DLL");
    std::ofstream(notALibrary) << "not a shared object\n";

    // A bare name found nowhere, a path to no file, and a file that exists but is no library.
    const std::string names[] = {"TMISSING1417.DLL", dir.File("TMISSING.DLL"), notALibrary};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        DynamicLibrary library;
        EXPECT_FALSE(library.Load(name));
        EXPECT_FALSE(library.IsLoaded());
        EXPECT_NE(library.ErrorText().find(name), std::string::npos) << library.ErrorText();
        EXPECT_EQ(library.Symbol(kTestExport), nullptr);
    }
}

TEST(DynamicLibrary, LoadingAgainReplacesTheLibraryAndClearsTheError) {
    DynamicLibrary library;
    EXPECT_FALSE(library.Load("TMISSING1417.DLL"));
    ASSERT_TRUE(library.Load(kTestLibrary)) << library.ErrorText();
    EXPECT_TRUE(library.ErrorText().empty());
    // A failed load also drops the library that was loaded before it; the old one does not stay in
    // use.
    EXPECT_FALSE(library.Load("TMISSING1417.DLL"));
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(library.Symbol(kTestExport), nullptr);
}
