#pragma once
// The fonts a PDF report is drawn with, set up once for the process: fontconfig's
// configuration, a pango font map, its DejaVu faces loaded and a first line of each style laid
// out and drawn, so that cairo's and pango's caches hold what a report uses. That costs tens
// of milliseconds; PrepareFonts (report/PdfReport.h) lets it run on a thread of its own while
// the module is read.
#include <pango/pango.h>

#include <functional>

namespace report {

// The pango context every layout of a PDF is made in (a PDF surface's font options, no
// transformation); waits for the preparation when it runs, sets up the fonts when nothing
// started it. The caller's thread only, one report at a time.
PangoContext* PdfContext();

// Starts the set-up on a thread of its own, which then runs `then` with the context made
// (once the caller's thread has it, through PdfContext, the thread has ended).
void PrepareFontsThen(std::function<void(PangoContext*)> then);

// Waits for a preparation that runs and frees the context and the font map.
void ReleasePdfContext();

}  // namespace report
