// rq270-docgen: writes the manual pages and the bash completion of rq270ctl and rq270-sim
// from the programs' own tables at build time. Not shipped.
//
//   rq270-docgen man rq270|rq270-studio|rq270ctl|rq270-sim TEMPLATE OUTPUT
//   rq270-docgen completion rq270ctl|rq270-sim OUTPUT
//   rq270-docgen map      (the register map's rows, for the manual page's test)
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "packaging/docgen/BashCompletion.h"
#include "packaging/docgen/ManPages.h"

namespace {

bool Write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

int Usage() {
    std::fputs(
        "usage: rq270-docgen man rq270|rq270-studio|rq270ctl|rq270-sim TEMPLATE OUTPUT\n"
        "       rq270-docgen completion rq270ctl|rq270-sim OUTPUT\n"
        "       rq270-docgen map\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "map") {
        std::fputs(docgen::RegisterMapRows().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc < 4) return Usage();
    const std::string what = argv[1];
    const std::string program = argv[2];
    // The two desktop programs' pages have nothing written from tables, only the version.
    const bool desktop = program == "rq270" || program == "rq270-studio";
    if (!desktop && program != "rq270ctl" && program != "rq270-sim") return Usage();
    std::string text;
    std::string output;
    if (what == "man" && argc == 5) {
        std::ifstream in(argv[3], std::ios::binary);
        std::stringstream page;
        page << in.rdbuf();
        if (!in) {
            std::fprintf(stderr, "rq270-docgen: cannot read %s\n", argv[3]);
            return 1;
        }
        const std::map<std::string, std::string> sections =
            program == "rq270ctl"    ? docgen::CtlSections()
            : program == "rq270-sim" ? docgen::SimSections()
                                     : std::map<std::string, std::string>();
        text = docgen::FillTemplate(page.str(), sections);
        output = argv[4];
    } else if (what == "completion" && argc == 4 && !desktop) {
        text = program == "rq270ctl" ? docgen::CtlCompletion() : docgen::SimCompletion();
        output = argv[3];
    } else {
        return Usage();
    }
    if (!Write(output, text)) {
        std::fprintf(stderr, "rq270-docgen: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
