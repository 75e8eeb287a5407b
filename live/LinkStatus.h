#pragma once
// Status-bar texts of the live windows: the link test before any traffic and the text of a
// request's result.
#include <QString>
#include <cstdint>

class QStatusBar;
struct TData;

// True when the window may talk to the module. Without `data` nothing is shown; with a link
// that is not usable the bar shows the not-initialised text.
bool LinkUsableOrReport(const TData* data, QStatusBar* bar);

// Sets the text of the bar's one panel and repaints it at once, unless it already shows that
// text: the windows' timers put the same text there again on every tick, and repainting an
// unchanged bar would cost the tick more than its request. A text longer than the panel
// widens the window, so it is seen whole.
void ShowStatus(QStatusBar* bar, const QString& text);

// " " followed by the link library's text for `result`.
QString ResultStatusText(uint8_t kind, uint8_t result);
