// The layers hold: every include of the tree is one its folder's row of docs/DEVELOPING.md
// allows, and the check itself finds a wrong include, naming the file, the line and the rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/TempDir.h"
#include "tests/tree/IncludeRules.h"

namespace {

using tree_test::LayerRule;
using tree_test::Violation;

// A file that cannot be opened gives an empty string, which ParseLayerTable then refuses for its
// missing markers.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(IncludeRules, EveryIncludeOfTheTreeIsOneItsFolderMayMake) {
    std::vector<LayerRule> rules;
    std::string error;
    ASSERT_TRUE(ParseLayerTable(ReadFile(RQ_SOURCE_DIR "/docs/DEVELOPING.md"), rules, error))
        << error;
    const std::vector<std::string> files = tree_test::SourceFiles(RQ_SOURCE_DIR);
    // Without a lower bound, a wrong root with few or no sources would let the loop below pass
    // with nothing checked.
    ASSERT_GT(files.size(), 100u) << "the tree was not found at " RQ_SOURCE_DIR;
    for (const Violation& v : tree_test::CheckIncludes(RQ_SOURCE_DIR, files, rules))
        ADD_FAILURE() << v.File << ":" << v.Line << ": includes \"" << v.Include
                      << "\", which its row does not allow: " << v.Why;
}

// The comparison is exact, down to the two spaces between places and the final newline, so a
// change to the table's places or permissions can require a new picture. The failure message
// prints the text to paste.
TEST(IncludeRules, ThePagesPictureIsDrawnFromItsTable) {
    const std::string page = ReadFile(RQ_SOURCE_DIR "/docs/DEVELOPING.md");
    std::vector<LayerRule> rules;
    std::string error;
    ASSERT_TRUE(ParseLayerTable(page, rules, error)) << error;
    EXPECT_EQ(tree_test::PagePicture(page), tree_test::LayerPicture(rules))
        << "put this picture between the markers of docs/DEVELOPING.md:\n"
        << tree_test::LayerPicture(rules);
}

// The first row's second cell has no back quotes, so base/ allows nothing but itself. No row owns
// other/, yet one of its files is allowed by name.
const char kPage[] = R"(Prose before.
<!-- layers: begin -->
| folder | may include | why |
| --- | --- | --- |
| `base/` | nothing of ours | |
| `lib/` | `base/` | |
| `app/`, `tool/` | `lib/`, `base/`, and `other/One.h` | |
| `app/inner/` | `app/` | |
| `main.cpp` | `app/` | |
<!-- layers: end -->
)";

TEST(IncludeRules, APlantedWrongIncludeIsFoundWithFileLineAndRule) {
    TempDir dir;
    // The includes are only compared as text, so headers such as base/C.h need not exist. The
    // blank third line and the spaced-out directive in lib/L.cpp test the line count and the
    // pattern.
    const std::vector<std::pair<std::string, std::string>> tree = {
        {"base/B.h", "#pragma once\n#include \"base/C.h\"\n"},
        {"lib/L.cpp", "#include \"lib/L.h\"\n#include \"base/B.h\"\n\n  #  include \"app/A.h\"\n"},
        {"app/A.cpp", "#include <vector>\n#include \"other/One.h\"\n#include \"other/Two.h\"\n"},
        {"app/inner/I.cpp", "#include \"app/A.h\"\n#include \"lib/L.h\"\n"},
        {"tool/T.cpp", "#include \"app/A.h\"\n"},
        {"main.cpp", "#include \"app/A.h\"\n"},
        {"stray/S.cpp", "#include \"base/B.h\"\n"},
    };
    std::vector<std::string> files;
    for (const auto& [path, text] : tree) {
        std::filesystem::create_directories(std::filesystem::path(dir.File(path)).parent_path());
        dir.Write(path, text);
        files.push_back(path);
    }
    std::vector<LayerRule> rules;
    std::string error;
    ASSERT_TRUE(ParseLayerTable(kPage, rules, error)) << error;
    // Seven lines with bars, less the heading and its rule, leave five rows.
    ASSERT_EQ(rules.size(), 5u);
    EXPECT_EQ(rules[2].Places, (std::vector<std::string>{"app/", "tool/"}));
    EXPECT_EQ(rules[2].Allowed, (std::vector<std::string>{"lib/", "base/", "other/One.h"}));

    // base/ is at level 0, lib/ at 1 and the app/ row at 2; app/inner/ and main.cpp both build on
    // app/ and share level 3. The unowned other/One.h does not count.
    EXPECT_EQ(tree_test::LayerPicture(rules), "app/inner/  main.cpp\napp/  tool/\nlib/\nbase/\n");

    std::vector<std::string> found;
    for (const Violation& v : tree_test::CheckIncludes(dir.Path(), files, rules))
        found.push_back(v.File + ":" + std::to_string(v.Line) + " " + v.Include + " | " +
                        (v.Place.empty() ? v.Why : v.Place));
    // Permissions are not inherited: app/ may include lib/, but app/inner/ may not. Sharing a row
    // does not help tool/ to reach app/ either. The stray file has no place, so its reason is
    // shown instead.
    EXPECT_EQ(found, (std::vector<std::string>{
                         "lib/L.cpp:4 app/A.h | lib/",
                         "app/A.cpp:3 other/Two.h | app/",
                         "app/inner/I.cpp:2 lib/L.h | app/inner/",
                         "tool/T.cpp:1 app/A.h | tool/",
                         "stray/S.cpp:1 base/B.h | no row of the table covers it",
                     }));
}

// Two refusals are told apart by their messages: a page without markers, and a table whose first
// row after the heading has no back-quoted name.
TEST(IncludeRules, APageWithoutTheTableIsAnError) {
    std::vector<LayerRule> rules;
    std::string error;
    EXPECT_FALSE(ParseLayerTable("| a | b |\n", rules, error));
    EXPECT_NE(error.find("layers: begin"), std::string::npos) << error;
    EXPECT_FALSE(
        ParseLayerTable("<!-- layers: begin -->\n| a | b |\n| - | - |\n| x | y |\n"
                        "<!-- layers: end -->",
                        rules, error));
    EXPECT_NE(error.find("names no folder"), std::string::npos) << error;
}

}  // namespace
