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
    if (!cells.empty() && cells.back().find_first_not_of(" \t\r") == std::string::npos)
        cells.pop_back();
    return cells;
}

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
    if (from == std::string::npos || to == std::string::npos || to < from) {
        error = "the page has no " + begin + " ... " + end + " table";
        return false;
    }
    std::stringstream table(page.substr(from + begin.size(), to - from - begin.size()));
    rules.clear();
    int row = 0;
    for (std::string line; std::getline(table, line);) {
        if (line.find('|') == std::string::npos) continue;
        if (++row <= 2) continue;  // the heading and its rule
        const std::vector<std::string> cells = Cells(line);
        LayerRule rule;
        rule.Row = line;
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

std::vector<std::string> SourceFiles(const std::string& root) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    fs::recursive_directory_iterator it(root), end;
    for (; it != end; ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name.rfind("build", 0) == 0 || name[0] == '.')) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string ext = it->path().extension().string();
        if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        files.push_back(fs::relative(it->path(), root).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace tree_test
