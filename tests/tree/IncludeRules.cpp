/*
 * Turns the layer table of a Markdown page into rules and holds the quoted includes of a source
 * tree against them, comparing paths as text. ParseLayerTable has to fill the rules first;
 * CheckIncludes and LayerPicture work from that vector, and both find the row of a path through
 * RuleOf. SourceFiles supplies root-relative paths in the form CheckIncludes expects. PagePicture
 * cuts the drawn picture out of the page, so that a caller can compare it with the one
 * LayerPicture makes from the rules.
 */
#include "tests/tree/IncludeRules.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace tree_test {

namespace {

// The back-quoted names of a table cell.
std::vector<std::string> Quoted(const std::string& cell) {
    std::vector<std::string> names;
    for (std::size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', at)) {
        const std::size_t end = cell.find('`', at + 1);
        // A back quote without a partner ends the search; the names found before it are kept.
        if (end == std::string::npos) break;
        names.push_back(cell.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return names;
}

std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream in(line);
    std::string cell;
    std::getline(in, cell, '|');  // before the first bar
    while (std::getline(in, cell, '|')) cells.push_back(cell);
    // A blank last column, or a carriage return after the closing bar, leaves one blank cell at
    // the end. It is dropped, so "| lib/ | base/ | |" gives two cells.
    if (!cells.empty() && cells.back().find_first_not_of(" \t\r") == std::string::npos)
        cells.pop_back();
    return cells;
}

// A place ending in a slash covers whatever starts with it, subfolders included; another place
// must equal the whole path. As the slash is compared too, app/ covers app/inner/I.cpp but not
// apple/A.h.
bool Covers(const std::string& place, const std::string& path) {
    if (place.empty()) return false;
    if (place.back() == '/') return path.rfind(place, 0) == 0;
    return path == place;
}

// The place of the row that owns `path` (longest prefix), or nullptr.
const LayerRule* RuleOf(const std::string& path, const std::vector<LayerRule>& rules,
                        std::string& place) {
    const LayerRule* best = nullptr;
    place.clear();
    for (const LayerRule& rule : rules)
        for (const std::string& p : rule.Places)
            if (Covers(p, path) && p.size() > place.size()) {
                // Only a strictly longer place takes over, so of two equal places the earlier row
                // wins. For app/inner/I.cpp, app/ (4 characters) gives way to app/inner/ (10). The
                // pointer leads into the caller's vector and holds only while that is unchanged.
                best = &rule;
                place = p;
            }
    return best;
}

}  // namespace

bool ParseLayerTable(const std::string& page, std::vector<LayerRule>& rules, std::string& error) {
    const std::string begin = "<!-- layers: begin -->";
    const std::string end = "<!-- layers: end -->";
    const std::size_t from = page.find(begin);
    const std::size_t to = page.find(end);
    // Markers in the wrong order are refused here, or the unsigned length taken below would wrap
    // around.
    if (from == std::string::npos || to == std::string::npos || to < from) {
        error = "the page has no " + begin + " ... " + end + " table";
        return false;
    }
    std::stringstream table(page.substr(from + begin.size(), to - from - begin.size()));
    rules.clear();
    int row = 0;
    for (std::string line; std::getline(table, line);) {
        // Skipped before the count, so that blank lines or prose between the markers do not shift
        // the two heading rows.
        if (line.find('|') == std::string::npos) continue;
        if (++row <= 2) continue;  // the heading and its rule
        const std::vector<std::string> cells = Cells(line);
        LayerRule rule;
        rule.Row = line;
        // A row with fewer than two cells keeps Places empty and is refused below. The rows read
        // before it stay in the vector, so the return value decides whether the rules can be used.
        if (cells.size() >= 2) {
            rule.Places = Quoted(cells[0]);
            rule.Allowed = Quoted(cells[1]);
        }
        if (rule.Places.empty()) {
            error = "a row names no folder: " + line;
            return false;
        }
        rules.push_back(rule);
    }
    if (rules.empty()) error = "the table has no rows";
    return !rules.empty();
}

std::vector<Violation> CheckIncludes(const std::string& root, const std::vector<std::string>& files,
                                     const std::vector<LayerRule>& rules) {
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<Violation> violations;
    for (const std::string& file : files) {
        std::string place;
        const LayerRule* rule = RuleOf(file, rules, place);
        std::ifstream in(std::filesystem::path(root) / file);
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            std::smatch match;
            if (!std::regex_search(line, match, include)) continue;
            const std::string included = match[1];
            if (rule == nullptr) {
                violations.push_back({file, number, included, "", "no row of the table covers it"});
                continue;
            }
            // The path is looked up as written, so it must start at the root to meet a place.
            // Places are compared, not rows: two folders sharing a row still need permission to
            // include each other.
            std::string theirs;
            RuleOf(included, rules, theirs);
            if (!theirs.empty() && theirs == place) continue;  // its own folder
            const bool allowed =
                std::any_of(rule->Allowed.begin(), rule->Allowed.end(),
                            [&](const std::string& a) { return Covers(a, included); });
            if (!allowed) violations.push_back({file, number, included, place, rule->Row});
        }
    }
    return violations;
}

std::string LayerPicture(const std::vector<LayerRule>& rules) {
    // A row's level: one above the highest row it may include (a file counts as its row's).
    std::vector<int> level(rules.size(), -1);
    const auto rowOf = [&](const std::string& name) -> int {
        std::string place;
        const LayerRule* rule = RuleOf(name, rules, place);
        // The distance from the first rule is the row's index; a name that no row owns gives -1
        // and adds no height.
        return rule == nullptr ? -1 : static_cast<int>(rule - rules.data());
    };
    // Passes repeat until one raises nothing, because a row may stand before those it builds on.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t r = 0; r < rules.size(); ++r) {
            int highest = -1;
            for (const std::string& allowed : rules[r].Allowed) {
                const int below = rowOf(allowed);
                if (below >= 0 && below != static_cast<int>(r))
                    highest = std::max(highest, level[below]);
            }
            // The cap ends the climb when rows allow each other in a circle: two such rows stop at
            // levels 2 and 1 instead of rising forever.
            if (highest + 1 > level[r] && highest + 1 <= static_cast<int>(rules.size())) {
                level[r] = highest + 1;
                changed = true;
            }
        }
    }
    // Needs at least one rule, since an empty vector has no largest element to read;
    // ParseLayerTable returns false for an empty table.
    const int top = *std::max_element(level.begin(), level.end());
    std::string picture;
    for (int l = top; l >= 0; --l) {
        std::string line;
        for (std::size_t r = 0; r < rules.size(); ++r)
            if (level[r] == l)
                for (const std::string& place : rules[r].Places)
                    line += (line.empty() ? "" : "  ") + place;
        picture += line + "\n";
    }
    return picture;
}

std::string PagePicture(const std::string& page) {
    const std::string begin = "<!-- layers picture: begin -->";
    const std::string end = "<!-- layers picture: end -->";
    const std::size_t from = page.find(begin);
    const std::size_t to = page.find(end);
    if (from == std::string::npos || to == std::string::npos || to < from) return std::string();
    std::string block = page.substr(from + begin.size(), to - from - begin.size());
    // Inside the fence only.
    const std::size_t open = block.find("```\n");
    const std::size_t close = block.rfind("```");
    if (open == std::string::npos || close == std::string::npos || close <= open) return block;
    // Four characters skip the opening fence and its newline. The newline before the closing fence
    // stays, matching the one LayerPicture puts after each level.
    return block.substr(open + 4, close - open - 4);
}

std::vector<std::string> SourceFiles(const std::string& root) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    fs::recursive_directory_iterator it(root), end;
    for (; it != end; ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name.rfind("build", 0) == 0 || name[0] == '.')) {
            // Must come before the iterator advances, as that is when it would enter the folder.
            // The prefix also catches names such as build-debug.
            it.disable_recursion_pending();
            continue;
        }
        const std::string ext = it->path().extension().string();
        if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        files.push_back(fs::relative(it->path(), root).generic_string());
    }
    // Directory iteration has no specified order; sorting makes the violations come out in the
    // same order on each run.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace tree_test
