#pragma once
// The generated sections of the manual pages, from the commands' option tables and help
// texts, so that a page cannot leave out what --help shows.
#include <map>
#include <string>

namespace docgen {

// Section name ("@OPTIONS@") -> its roff, for a page's template.
std::map<std::string, std::string> CtlSections();
std::map<std::string, std::string> SimSections();

// The register map's rows as the page's table must show them, a line each: the table's name and
// the addresses ("input registers 0-11"), for the test of the rendered page.
std::string RegisterMapRows();

// The template with each line that is a section's name replaced by its roff and "@VERSION@"
// by the version.
std::string FillTemplate(const std::string& page,
                         const std::map<std::string, std::string>& sections);

}  // namespace docgen
