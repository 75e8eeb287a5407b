#include "report/PdfFonts.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <signal.h>

#include <mutex>
#include <thread>

#include "report/PdfReport.h"

namespace report {

namespace {

struct Fonts {
    std::mutex Mutex;
    std::thread Preparing;
    PangoFontMap* Map = nullptr;
    PangoContext* Context = nullptr;
    // A program that ends early (a link that does not open) still lets the preparation end.
    ~Fonts() {
        if (Preparing.joinable()) Preparing.join();
    }
};

Fonts& TheFonts() {
    static Fonts fonts;
    return fonts;
}

cairo_status_t Nowhere(void*, const unsigned char*, unsigned int) {
    return CAIRO_STATUS_SUCCESS;
}

// Every letter of the report's two languages, digits and signs, in the sizes and weights the
// report's styles use: after one line of each, the faces are open, their glyphs shaped and
// cairo's scaled fonts made.
constexpr const char* kSample =
    "RQ-270 0123456789 .,:;()/%+-=<>\"'?!_#&* "
    "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ "
    "áčďéěíňóřšťúůýž ÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ °±µ–…";
constexpr struct {
    double Size;
    bool Bold;
} kStyles[] = {{15, true}, {11.5, true}, {9, false}, {8, false}, {8, true}, {7, false}};

void SetUp(Fonts& fonts) {
    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContext* context = pango_font_map_create_context(map);
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(Nowhere, nullptr, 595, 842);
    cairo_t* cr = cairo_create(surface);
    pango_cairo_update_context(cr, context);
    for (const auto& style : kStyles) {
        PangoLayout* layout = pango_layout_new(context);
        PangoFontDescription* font = pango_font_description_from_string(kPdfFont);
        pango_font_description_set_size(font, static_cast<int>(style.Size * PANGO_SCALE));
        pango_font_description_set_weight(font,
                                          style.Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        pango_layout_set_text(layout, kSample, -1);
        cairo_move_to(cr, 0, 0);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    fonts.Map = map;
    fonts.Context = context;
}

// With the mutex held: the preparation, if one runs, has ended.
void Join(Fonts& fonts) {
    if (fonts.Preparing.joinable()) fonts.Preparing.join();
}

}  // namespace

void PrepareFontsThen(std::function<void(PangoContext*)> then) {
    Fonts& fonts = TheFonts();
    std::lock_guard<std::mutex> lock(fonts.Mutex);
    if (fonts.Context != nullptr || fonts.Preparing.joinable()) return;
    // The thread only fills the two pointers; they are read after it is joined. It takes no
    // signal: an interrupt belongs to the thread that reads the module.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    fonts.Preparing = std::thread([&fonts, then = std::move(then)] {
        SetUp(fonts);
        if (then) then(fonts.Context);
    });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

PangoContext* PdfContext() {
    Fonts& fonts = TheFonts();
    std::lock_guard<std::mutex> lock(fonts.Mutex);
    Join(fonts);
    if (fonts.Context == nullptr) SetUp(fonts);
    return fonts.Context;
}

void ReleasePdfContext() {
    Fonts& fonts = TheFonts();
    std::lock_guard<std::mutex> lock(fonts.Mutex);
    Join(fonts);
    if (fonts.Context != nullptr) g_object_unref(fonts.Context);
    if (fonts.Map != nullptr) g_object_unref(fonts.Map);
    fonts.Context = nullptr;
    fonts.Map = nullptr;
}

}  // namespace report
