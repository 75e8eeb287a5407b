#pragma once
// Looking into a report's files as a reader's tools do: the PDF's text and word boxes through
// poppler's pdftotext, a page as pixels through pdftoppm, and the HTML through a small check of
// its structure (every element closed in order, void elements left open, nothing that is no
// tag starting with "<").
#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CtlProcess.h"

namespace ctl_test {

// The PDF's text with its layout kept (a table's row stays on a line); empty on failure.
inline std::string PdfText(const std::string& pdf) {
    const CtlResult r = CtlProcess::RunProgram({"/usr/bin/pdftotext", "-layout", pdf, "-"});
    return r.ExitCode == 0 ? r.Out : std::string();
}

inline std::size_t PageCount(const std::string& pdf) {
    const CtlResult r = CtlProcess::RunProgram({"/usr/bin/pdfinfo", pdf});
    std::smatch m;
    static const std::regex pages("Pages:\\s+([0-9]+)");
    return std::regex_search(r.Out, m, pages) ? std::stoul(m[1]) : 0;
}

// A word of the PDF and its box, in points from the page's top left.
struct WordBox {
    int Page = 0;  // from 1
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    std::string Text;
};

inline std::vector<WordBox> WordBoxes(const std::string& pdf) {
    const CtlResult r = CtlProcess::RunProgram({"/usr/bin/pdftotext", "-bbox", pdf, "-"});
    static const std::regex word(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">"
        "([^<]*)</word>");
    std::vector<WordBox> words;
    int page = 0;
    std::istringstream in(r.Out);
    for (std::string line; std::getline(in, line);) {
        if (line.find("<page ") != std::string::npos) ++page;
        std::smatch m;
        if (!std::regex_search(line, m, word)) continue;
        words.push_back(
            {page, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), m[5]});
    }
    return words;
}

// Where the trend's plot lies, in points from the page's top left: the frame above its time
// axis' label ("time [s]"), as the PDF lays it out.
struct PlotArea {
    int Page = 0;  // 0: not found
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

inline PlotArea FindPlotArea(const std::vector<WordBox>& words, const std::string& timeWord) {
    PlotArea area;
    for (std::size_t k = 1; k < words.size(); ++k) {
        // The label stands 16 points below the frame, which is 190 points high.
        if (words[k].Text == "[s]" && words[k - 1].Text == timeWord)
            area = {words[k].Page, 92, words[k - 1].Top - 204, 537, words[k - 1].Top - 20};
    }
    return area;
}

// The fonts of the PDF as pdffonts lists them: false when any is not embedded.
inline bool AllFontsEmbedded(const std::string& pdf, std::string& fonts) {
    const CtlResult r = CtlProcess::RunProgram({"/usr/bin/pdffonts", pdf});
    fonts = r.Out;
    std::istringstream in(r.Out);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);  // the heading and its rule
    std::size_t count = 0;
    static const std::regex embedded(" (yes|no) +(yes|no) +(yes|no) +[0-9]+ +[0-9]+ *$");
    for (; std::getline(in, line); ++count) {
        std::smatch m;
        if (!std::regex_search(line, m, embedded) || m[1] != "yes") return false;
    }
    return r.ExitCode == 0 && count > 0;
}

// A page rendered at 72 dpi: one pixel a point.
struct Raster {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Rgb;

    // Pixels in the box whose colour is not a grey: red, green and blue far apart.
    std::size_t ColouredIn(double left, double top, double right, double bottom) const {
        std::size_t count = 0;
        for (int y = static_cast<int>(top); y < static_cast<int>(bottom) && y < Height; ++y) {
            for (int x = static_cast<int>(left); x < static_cast<int>(right) && x < Width; ++x) {
                if (y < 0 || x < 0) continue;
                const uint8_t* p = &Rgb[3 * (static_cast<std::size_t>(y) * Width + x)];
                const int high = std::max({p[0], p[1], p[2]});
                const int low = std::min({p[0], p[1], p[2]});
                count += high - low > 60 ? 1 : 0;
            }
        }
        return count;
    }
    // Pixels that are not white.
    std::size_t Inked() const {
        std::size_t count = 0;
        for (std::size_t k = 0; k + 2 < Rgb.size(); k += 3)
            count += (Rgb[k] < 200 || Rgb[k + 1] < 200 || Rgb[k + 2] < 200) ? 1 : 0;
        return count;
    }
};

inline Raster RenderPage(const std::string& pdf, int page) {
    const std::string prefix = pdf + ".page";
    const std::string n = std::to_string(page);
    const CtlResult r = CtlProcess::RunProgram(
        {"/usr/bin/pdftoppm", "-r", "72", "-f", n, "-l", n, "-singlefile", pdf, prefix});
    Raster raster;
    if (r.ExitCode != 0) return raster;
    std::ifstream in(prefix + ".ppm", std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> raster.Width >> raster.Height >> max;
    in.get();
    if (magic != "P6" || max != 255) return Raster{};
    raster.Rgb.resize(static_cast<std::size_t>(raster.Width) * raster.Height * 3);
    in.read(reinterpret_cast<char*>(raster.Rgb.data()),
            static_cast<std::streamsize>(raster.Rgb.size()));
    if (!in) return Raster{};
    return raster;
}

struct HtmlCheck {
    std::string Error;                            // empty when well formed
    std::map<std::string, std::size_t> Elements;  // how many of each element
};

inline HtmlCheck CheckHtml(const std::string& html) {
    static const std::vector<std::string> kVoid = {"meta", "br", "hr", "img", "input", "link"};
    HtmlCheck check;
    std::vector<std::string> open;
    std::size_t at = 0;
    const auto fail = [&](const std::string& why) {
        if (check.Error.empty()) check.Error = why + " at byte " + std::to_string(at);
    };
    while ((at = html.find('<', at)) != std::string::npos) {
        if (html.compare(at, 2, "<!") == 0) {
            at = html.find('>', at);
            if (at == std::string::npos) fail("an unclosed declaration");
            continue;
        }
        const std::size_t end = html.find('>', at);
        if (end == std::string::npos) {
            fail("an unclosed tag");
            break;
        }
        std::string tag = html.substr(at + 1, end - at - 1);
        const bool closing = !tag.empty() && tag[0] == '/';
        if (closing) tag.erase(0, 1);
        const bool selfClosed = !tag.empty() && tag.back() == '/';
        std::size_t nameEnd = 0;
        while (nameEnd < tag.size() &&
               (std::isalnum(static_cast<unsigned char>(tag[nameEnd])) || tag[nameEnd] == '-'))
            ++nameEnd;
        const std::string name = tag.substr(0, nameEnd);
        if (name.empty()) {
            fail("a \"<\" that starts no tag");
            break;
        }
        const bool isVoid = std::find(kVoid.begin(), kVoid.end(), name) != kVoid.end();
        if (closing) {
            if (open.empty() || open.back() != name) {
                fail("</" + name + "> closes " +
                     (open.empty() ? "nothing" : "<" + open.back() + ">"));
                break;
            }
            open.pop_back();
        } else {
            ++check.Elements[name];
            if (!selfClosed && !isVoid) open.push_back(name);
            if (name == "style" || name == "title") {
                // Their content is text up to their end tag.
                const std::size_t close = html.find("</" + name + ">", end);
                if (close == std::string::npos) fail("an unclosed <" + name + ">");
                at = close == std::string::npos ? html.size() : close;
                continue;
            }
        }
        at = end + 1;
    }
    if (check.Error.empty() && !open.empty()) check.Error = "<" + open.back() + "> never closed";
    return check;
}

}  // namespace ctl_test
