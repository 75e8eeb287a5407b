#include "report/PdfReport.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <tuple>

#include "report/PdfFonts.h"
#include "report/PlotScale.h"
#include "service/MessageText.h"

namespace report {

namespace {

// A4 in points, and the frame the content keeps to.
constexpr double kPageWidth = 595.276;
constexpr double kPageHeight = 841.890;
constexpr double kMarginX = 48;
constexpr double kTop = 48;
constexpr double kBottom = kPageHeight - 56;
constexpr double kFooterY = kPageHeight - 38;
constexpr double kContentWidth = kPageWidth - 2 * kMarginX;
constexpr double kCellPad = 2.5;
constexpr double kPlotHeight = 230;
constexpr double kLegendRow = 13;
constexpr double kSignatureSpace = 60;
constexpr const char* kFont = kPdfFont;

struct Style {
    double Size;
    bool Bold;
};
constexpr Style kTitle{15, true};
constexpr Style kHeading{11.5, true};
constexpr Style kText{9, false};
constexpr Style kCell{8, false};
constexpr Style kCellBold{8, true};
constexpr Style kSmall{7, false};

void Colour(cairo_t* cr, const char* hex) {
    const long rgb = std::strtol(hex + 1, nullptr, 16);
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                         (rgb & 0xFF) / 255.0);
}

cairo_status_t AppendTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t Discard(void*, const unsigned char*, unsigned int) {
    return CAIRO_STATUS_SUCCESS;
}

struct LayoutDeleter {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using Layout = std::unique_ptr<PangoLayout, LayoutDeleter>;

// The layouts of one report, by text, style and width: counting the pages, trying whether a
// section fits and drawing lay out the same texts again and again, and a layout keeps its
// lines once made.
using LayoutKey = std::tuple<std::string, double, bool, double>;
using LayoutCache = std::map<LayoutKey, Layout>;

// Lays the document out on pages and, when `draw`, draws it: run once to count the pages,
// then again to draw them with "page N of M".
class Writer {
  public:
    Writer(cairo_t* cr, PangoContext* context, LayoutCache& layouts, const Document& document,
           bool draw, int pages)
        : cr_(cr),
          context_(context),
          layouts_(layouts),
          doc_(document),
          draw_(draw),
          pages_(pages) {}

    int Run() {
        const std::vector<Block>& blocks = doc_.Blocks;
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            // A section that fits a page starts on a new one rather than break in two.
            if (blocks[k].What == Block::Heading && y_ > kTop) {
                std::size_t end = k + 1;
                while (end < blocks.size() && blocks[end].What != Block::Heading) ++end;
                if (Breaks(k, end) && !Breaks(k, end, kTop)) NewPage();
            }
            Put(blocks[k]);
        }
        Footer();
        return page_;
    }

  private:
    // Whether blocks [from, to) laid out from `top` (the cursor when negative) would run
    // onto another page; nothing is drawn and the cursor stays where it was.
    bool Breaks(std::size_t from, std::size_t to, double top = -1) {
        const double y = y_;
        const int page = page_;
        const bool drawing = draw_;
        draw_ = false;
        if (top >= 0) y_ = top;
        for (std::size_t k = from; k < to; ++k) Put(doc_.Blocks[k]);
        const bool broke = page_ != page;
        y_ = y;
        page_ = page;
        draw_ = drawing;
        return broke;
    }

    // A layout of the report's context, shared through the cache (a new reference).
    Layout Text(const std::string& text, Style style, double width) {
        Layout& cached = layouts_[LayoutKey(text, style.Size, style.Bold, width)];
        if (!cached) cached = NewLayout(context_, text, style, width);
        return Layout(static_cast<PangoLayout*>(g_object_ref(cached.get())));
    }
    // Rotated text gets a context of its own: brought to the rotation, a shared context would
    // change every layout made in it.
    Layout RotatedText(const std::string& text, Style style, double width) {
        PangoContext* context = pango_font_map_create_context(pango_context_get_font_map(context_));
        pango_cairo_update_context(cr_, context);
        Layout layout = NewLayout(context, text, style, width);
        g_object_unref(context);
        return layout;
    }
    static Layout NewLayout(PangoContext* context, const std::string& text, Style style,
                            double width) {
        Layout layout(pango_layout_new(context));
        PangoFontDescription* font = pango_font_description_from_string(kFont);
        pango_font_description_set_size(font, static_cast<int>(style.Size * PANGO_SCALE));
        pango_font_description_set_weight(font,
                                          style.Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_layout_set_font_description(layout.get(), font);
        pango_font_description_free(font);
        pango_layout_set_width(layout.get(),
                               width > 0 ? static_cast<int>(width * PANGO_SCALE) : -1);
        // Lines break between words only, never inside a hexadecimal word or a setting's
        // name; only a word wider than the whole width is broken where it must be.
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD);
        pango_layout_set_text(layout.get(), text.c_str(), static_cast<int>(text.size()));
        if (width > 0 && Width(layout) > width)
            pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        return layout;
    }
    // Whether a word of the layout was wider than its width and had to be broken.
    static bool Broken(const Layout& layout) {
        return pango_layout_get_wrap(layout.get()) == PANGO_WRAP_WORD_CHAR;
    }
    static double Width(const Layout& layout) {
        int w = 0;
        int h = 0;
        pango_layout_get_size(layout.get(), &w, &h);
        return static_cast<double>(w) / PANGO_SCALE;
    }
    static double Height(const Layout& layout) {
        int w = 0;
        int h = 0;
        pango_layout_get_size(layout.get(), &w, &h);
        return static_cast<double>(h) / PANGO_SCALE;
    }
    void Show(const Layout& layout, double x, double y) {
        if (!draw_) return;
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_move_to(cr_, x, y);
        pango_cairo_show_layout(cr_, layout.get());
    }
    // A line of text at the cursor, on a new page when it does not fit.
    void Line(const std::string& text, Style style, double before, double after,
              double indent = 0) {
        const Layout layout = Text(text, style, kContentWidth - indent);
        const double h = Height(layout);
        // A text that fits a page starts a new one rather than break; a longer one flows on.
        if (y_ + before + h > kBottom && h <= kBottom - kTop) NewPage();
        if (y_ > kTop) y_ += before;
        if (y_ + h > kBottom) {
            Flow(layout, kMarginX + indent);
        } else {
            Show(layout, kMarginX + indent, y_);
            y_ += h;
        }
        y_ += after;
    }
    // A text longer than a page, line by line over as many pages as it needs.
    void Flow(const Layout& layout, double x) {
        PangoLayoutIter* lines = pango_layout_get_iter(layout.get());
        double top = 0;  // where, within the layout, the part on this page starts
        do {
            PangoRectangle extent;
            pango_layout_iter_get_line_extents(lines, nullptr, &extent);
            const double lineTop = static_cast<double>(extent.y) / PANGO_SCALE;
            const double lineHeight = static_cast<double>(extent.height) / PANGO_SCALE;
            if (y_ + (lineTop - top) + lineHeight > kBottom) {
                NewPage();
                top = lineTop;
            }
            if (draw_) {
                const double baseline =
                    static_cast<double>(pango_layout_iter_get_baseline(lines)) / PANGO_SCALE;
                cairo_set_source_rgb(cr_, 0, 0, 0);
                cairo_move_to(cr_, x + static_cast<double>(extent.x) / PANGO_SCALE,
                              y_ + baseline - top);
                pango_cairo_show_layout_line(cr_, pango_layout_iter_get_line_readonly(lines));
            }
        } while (pango_layout_iter_next_line(lines));
        PangoRectangle last;
        pango_layout_iter_get_line_extents(lines, nullptr, &last);
        y_ += static_cast<double>(last.y + last.height) / PANGO_SCALE - top;
        pango_layout_iter_free(lines);
    }

    void Footer() {
        if (!draw_) return;
        const std::string number =
            ctl::Format(doc_.PagePattern, {std::to_string(page_), std::to_string(pages_)});
        const Layout left = Text(doc_.Footer, kSmall, kContentWidth / 2);
        Show(left, kMarginX, kFooterY);
        const Layout right = Text(number, kSmall, kContentWidth / 2);
        pango_layout_set_alignment(right.get(), PANGO_ALIGN_RIGHT);
        Show(right, kMarginX + kContentWidth / 2, kFooterY);
    }
    void NewPage() {
        Footer();
        if (draw_) cairo_show_page(cr_);
        ++page_;
        y_ = kTop;
    }

    // The table's columns in points: each at least as wide as its widest word, so that no
    // word needs breaking; what a column takes beyond its share comes from those with room.
    std::vector<double> Columns(const Table& table, Style style) {
        std::vector<double> widths;
        for (const double part : table.Widths) widths.push_back(part * kContentWidth);
        std::vector<double> least(widths.size(), 0.0);
        // Only a cell whose layout at its share overflows is measured word by word: the
        // layouts at the shares are the ones drawn when nothing needs widening.
        const auto widen = [&](const std::vector<std::string>& cells, Style face) {
            for (std::size_t c = 0; c < cells.size() && c < least.size(); ++c) {
                const double inner = widths[c] - 2 * kCellPad;
                if (!Broken(Text(cells[c], face, inner))) continue;
                least[c] = std::max(least[c], WidestWord(cells[c], face) + 2 * kCellPad + 1);
            }
        };
        widen(table.Header, kCellBold);
        for (std::size_t r = 0; r < table.Rows.size(); ++r)
            widen(table.Rows[r], table.Marked.at(r) ? kCellBold : style);
        double short_ = 0;
        double room = 0;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            short_ += std::max(0.0, least[c] - widths[c]);
            room += std::max(0.0, widths[c] - least[c]);
        }
        if (short_ <= 0 || room < short_) return widths;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            if (widths[c] < least[c])
                widths[c] = least[c];
            else
                widths[c] -= (widths[c] - least[c]) * short_ / room;
        }
        return widths;
    }
    double WidestWord(const std::string& text, Style style) {
        double widest = 0;
        std::size_t from = 0;
        while (from < text.size()) {
            std::size_t to = text.find(' ', from);
            if (to == std::string::npos) to = text.size();
            if (to > from)
                widest = std::max(widest, Width(Text(text.substr(from, to - from), style, -1)));
            from = to + 1;
        }
        return widest;
    }
    // One row of cells; false when it did not fit below the cursor (nothing drawn).
    bool Row(const std::vector<std::string>& cells, const std::vector<double>& widths, Style style,
             bool boxed, const char* fill) {
        std::vector<Layout> layouts;
        double h = 0;
        for (std::size_t c = 0; c < cells.size() && c < widths.size(); ++c) {
            layouts.push_back(Text(cells[c], style, widths[c] - 2 * kCellPad));
            h = std::max(h, Height(layouts.back()));
        }
        h += 2 * kCellPad;
        if (y_ + h > kBottom) return false;
        double x = kMarginX;
        for (std::size_t c = 0; c < layouts.size(); ++c) {
            if (draw_ && fill != nullptr) {
                Colour(cr_, fill);
                cairo_rectangle(cr_, x, y_, widths[c], h);
                cairo_fill(cr_);
            }
            if (draw_ && boxed) {
                cairo_set_source_rgb(cr_, 0.6, 0.6, 0.6);
                cairo_set_line_width(cr_, 0.5);
                cairo_rectangle(cr_, x, y_, widths[c], h);
                cairo_stroke(cr_);
            }
            Show(layouts[c], x + kCellPad, y_ + kCellPad);
            x += widths[c];
        }
        y_ += h;
        return true;
    }
    void TableOf(const Table& table, bool fields) {
        const std::vector<double> widths = Columns(table, fields                     ? kText
                                                          : table.Widths.size() >= 8 ? kSmall
                                                                                     : kCell);
        const bool header = !table.Header.empty();
        const auto head = [&] {
            if (header) Row(table.Header, widths, kCellBold, true, "#eeeeee");
        };
        y_ += 3;
        // The header never stands alone at the foot of a page.
        if (!table.Rows.empty()) {
            const double before = y_;
            const bool drawing = draw_;
            draw_ = false;
            const bool fits = (!header || Row(table.Header, widths, kCellBold, true, nullptr)) &&
                              Row(table.Rows.front(), widths, kCell, true, nullptr);
            draw_ = drawing;
            y_ = before;
            if (!fits) NewPage();
        }
        head();
        for (std::size_t r = 0; r < table.Rows.size(); ++r) {
            const bool marked = table.Marked.at(r);
            // Eight columns of bits take the smaller face, so that "DOUT31: 1" keeps to a line.
            const Style style = marked                     ? kCellBold
                                : fields                   ? kText
                                : table.Widths.size() >= 8 ? kSmall
                                                           : kCell;
            const char* fill = marked ? "#fde2e2" : nullptr;
            if (!Row(table.Rows[r], widths, style, !fields, fill)) {
                NewPage();
                head();
                if (Row(table.Rows[r], widths, style, !fields, fill)) continue;
                // Taller than a page (a long note): its cells as text that flows on.
                std::string text;
                for (const std::string& cell : table.Rows[r])
                    text += (text.empty() ? "" : ": ") + cell;
                Line(text, style, 0, 2);
            }
        }
        y_ += 4;
    }

    void PlotOf(const Plot& plot) {
        const double legend = kLegendRow * static_cast<double>((plot.Series.size() + 2) / 3);
        const double needed = kPlotHeight + legend + 6;
        if (y_ + needed > kBottom) NewPage();
        const double left = kMarginX + 42;
        const double top = y_ + 6;
        const double w = kContentWidth - 42 - 8;
        const double h = kPlotHeight - 40;
        const Axis time = TimeAxis(plot);
        const Axis value = ValueAxis(plot);
        const auto x = [&](double t) { return left + (t - time.Low) / (time.High - time.Low) * w; };
        const auto yOf = [&](double v) {
            return top + h - (v - value.Low) / (value.High - value.Low) * h;
        };
        if (draw_) {
            cairo_set_line_width(cr_, 0.3);
            cairo_set_source_rgb(cr_, 0.85, 0.85, 0.85);
            for (const double t : time.Ticks) {
                cairo_move_to(cr_, x(t), top);
                cairo_line_to(cr_, x(t), top + h);
            }
            for (const double v : value.Ticks) {
                cairo_move_to(cr_, left, yOf(v));
                cairo_line_to(cr_, left + w, yOf(v));
            }
            cairo_stroke(cr_);
            cairo_set_source_rgb(cr_, 0, 0, 0);
            cairo_set_line_width(cr_, 0.8);
            cairo_rectangle(cr_, left, top, w, h);
            cairo_stroke(cr_);
        }
        // The axes' labels in reading order: the value ticks, the series, then time.
        if (draw_) {
            cairo_save(cr_);
            cairo_move_to(cr_, kMarginX, top + h);
            cairo_rotate(cr_, -3.14159265358979 / 2);
            const Layout yLabel = RotatedText(plot.YLabel, kSmall, h);
            pango_layout_set_alignment(yLabel.get(), PANGO_ALIGN_CENTER);
            cairo_set_source_rgb(cr_, 0, 0, 0);
            pango_cairo_show_layout(cr_, yLabel.get());
            cairo_restore(cr_);
        }
        for (const double v : value.Ticks) {
            const Layout label = Text(NumberText(v, value.Decimals, doc_.Lang), kSmall, 28);
            pango_layout_set_alignment(label.get(), PANGO_ALIGN_RIGHT);
            Show(label, left - 31, yOf(v) - Height(label) / 2);
        }
        for (std::size_t s = 0; s < plot.Series.size(); ++s) {
            const PlotSeries& series = plot.Series[s];
            if (!draw_ || series.Values.empty()) continue;
            Colour(cr_, SeriesColour(plot.Series[s].Colour));
            cairo_set_line_width(cr_, 1.2);
            cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
            cairo_move_to(cr_, x(series.Times[0]), yOf(series.Values[0]));
            for (std::size_t k = 1; k < series.Values.size(); ++k)
                cairo_line_to(cr_, x(series.Times[k]), yOf(series.Values[k]));
            if (series.Values.size() == 1) cairo_rel_line_to(cr_, 1, 0);
            cairo_stroke(cr_);
        }
        for (const double t : time.Ticks) {
            const Layout label = Text(NumberText(t, time.Decimals, doc_.Lang), kSmall, 30);
            pango_layout_set_alignment(label.get(), PANGO_ALIGN_CENTER);
            Show(label, x(t) - 15, top + h + 3);
        }
        const Layout xLabel = Text(plot.XLabel, kSmall, w);
        pango_layout_set_alignment(xLabel.get(), PANGO_ALIGN_CENTER);
        Show(xLabel, left, top + h + 16);
        for (std::size_t s = 0; s < plot.Series.size(); ++s) {
            const double lx = left + static_cast<double>(s % 3) * (w / 3);
            const double ly = top + h + 34 + static_cast<double>(s / 3) * kLegendRow;
            if (draw_) {
                Colour(cr_, SeriesColour(plot.Series[s].Colour));
                cairo_rectangle(cr_, lx, ly + 3, 16, 3);
                cairo_fill(cr_);
            }
            Show(Text(plot.Series[s].Name, kSmall, w / 3 - 22), lx + 22, ly);
        }
        y_ = top + h + 34 + legend + 4;
    }

    void Signatures(const std::vector<std::string>& labels) {
        if (y_ + kSignatureSpace + 20 > kBottom) NewPage();
        const double width = (kContentWidth - 40) / static_cast<double>(labels.size());
        const double line = y_ + kSignatureSpace;
        for (std::size_t k = 0; k < labels.size(); ++k) {
            const double x = kMarginX + static_cast<double>(k) * (width + 40);
            if (draw_) {
                cairo_set_source_rgb(cr_, 0, 0, 0);
                cairo_set_line_width(cr_, 0.6);
                cairo_move_to(cr_, x, line);
                cairo_line_to(cr_, x + width, line);
                cairo_stroke(cr_);
            }
            Show(Text(labels[k], kText, width), x, line + 3);
        }
        y_ = line + 20;
    }

    void Put(const Block& block) {
        switch (block.What) {
            case Block::Title:
                Line(block.Text, kTitle, 0, 8);
                break;
            case Block::Heading: {
                // A heading keeps at least a few lines below it on its page.
                if (y_ + 80 > kBottom) NewPage();
                Line(block.Text, kHeading, 10, 4);
                break;
            }
            case Block::Paragraph:
                Line(block.Text, kText, 2, 2);
                break;
            case Block::Fields:
                TableOf(block.Data, true);
                break;
            case Block::TableOf:
                TableOf(block.Data, false);
                break;
            case Block::PlotOf:
                PlotOf(block.Chart);
                break;
            case Block::Findings:
                if (block.Items.empty()) Line(block.Text, kText, 2, 2);
                for (const std::string& item : block.Items) Line("\u2022 " + item, kText, 1, 1, 6);
                break;
            case Block::Signatures:
                Signatures(block.Items);
                break;
        }
    }

    cairo_t* cr_;
    PangoContext* context_;
    LayoutCache& layouts_;
    const Document& doc_;
    bool draw_;
    int pages_;
    int page_ = 1;
    double y_ = kTop;
};

// Lays out (and when `out` is given, draws) the document; the number of pages.
int Render(const Document& document, PangoContext* context, LayoutCache& layouts, std::string* out,
           int pages, std::string& error) {
    cairo_surface_t* surface =
        out != nullptr
            ? cairo_pdf_surface_create_for_stream(AppendTo, out, kPageWidth, kPageHeight)
            : cairo_pdf_surface_create_for_stream(Discard, nullptr, kPageWidth, kPageHeight);
    if (out != nullptr) {
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, document.Title.c_str());
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "rq270ctl");
    }
    cairo_t* cr = cairo_create(surface);
    const int count = Writer(cr, context, layouts, document, out != nullptr, pages).Run();
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = cairo_status_to_string(status);
        return 0;
    }
    return count;
}

// The layouts a preparation made of a report's sketch: written by the preparing thread only,
// taken by the report's thread only after it has joined that thread (PdfContext).
// Never destroyed: a program that ends before its report may end while the thread runs.
LayoutCache& PreparedLayouts() {
    static LayoutCache* const layouts = new LayoutCache;
    return *layouts;
}

}  // namespace

void PrepareFonts() {
    PrepareFontsThen({});
}

void PrepareReport(Document sketch) {
    PrepareFontsThen([sketch = std::move(sketch)](PangoContext* context) {
        std::string ignored;
        Render(sketch, context, PreparedLayouts(), nullptr, 0, ignored);
    });
}

bool PdfReport(const Document& document, std::string& pdf, std::string& error) {
    PangoContext* const context = PdfContext();
    LayoutCache layouts = std::move(PreparedLayouts());
    PreparedLayouts().clear();
    const int pages = Render(document, context, layouts, nullptr, 0, error);
    if (pages == 0) return false;
    pdf.clear();
    return Render(document, context, layouts, &pdf, pages, error) != 0;
}

void ReleaseFonts() {
    ReleasePdfContext();
    PreparedLayouts().clear();
    pango_cairo_font_map_set_default(nullptr);
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace report
