#pragma once
// The layer table of docs/DEVELOPING.md read as rules, and every `#include "…"` of the tree
// checked against them: a folder includes its own files and what its row allows, nothing else.
#include <string>
#include <vector>

namespace tree_test {

// One row: the folders (`cli/`) or files (`W_RQ270.cpp`) it is for, and what they may include:
// folders (`link/`) or single files (`cli/BackupFile.h`).
struct LayerRule {
    std::vector<std::string> Places;
    std::vector<std::string> Allowed;
    std::string Row;  // as the page shows it, for the message
};

// The rows between "<!-- layers: begin -->" and "<!-- layers: end -->": a Markdown table whose
// first two cells hold back-quoted names (text outside back quotes is prose). False with the
// reason when the markers or a row are missing.
bool ParseLayerTable(const std::string& page, std::vector<LayerRule>& rules, std::string& error);

struct Violation {
    std::string File;
    int Line = 0;
    std::string Include;
    std::string Place;  // the place of the row that owns the file; empty: no row covers it
    std::string Why;    // the row that does not allow it, or that no row covers the file
};

// Checks each of `files` (paths relative to `root`, '/' separated). A file belongs to the row
// whose place is the longest prefix of its path.
std::vector<Violation> CheckIncludes(const std::string& root, const std::vector<std::string>& files,
                                     const std::vector<LayerRule>& rules);

// The layers as a picture: a line for each level, the top first, each row's places on the
// line above everything it may include.
std::string LayerPicture(const std::vector<LayerRule>& rules);
// The picture the page shows between "<!-- layers picture: begin -->" and
// "<!-- layers picture: end -->" (inside a fenced block); empty when it has none.
std::string PagePicture(const std::string& page);

// The C++ sources and headers below `root`, build folders and hidden ones left out.
std::vector<std::string> SourceFiles(const std::string& root);

}  // namespace tree_test
