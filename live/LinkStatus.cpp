#include "live/LinkStatus.h"

#include <QLabel>
#include <QLayout>
#include <QStatusBar>

#include "link/Txxx417.h"
#include "ui/StatusPanels.h"
#include "ui/Utf8.h"

bool LinkUsableOrReport(const TData* data, QStatusBar* bar) {
    if (data == nullptr) return false;
    if (data->LinkUsable()) return true;
    ShowStatus(bar, Utf8(kLinkNotInitialisedText));
    return false;
}

QString ResultStatusText(uint8_t kind, uint8_t result) {
    return QLatin1Char(' ') + QString::fromStdString(rqlink::LinkResultText(kind, result));
}

namespace {

// The windows have a fixed size; the libraries' texts are not known in advance.
void WidenForText(QStatusBar* bar, const QString& text) {
    QLabel* panel = StatusPanel(bar, 0);
    QWidget* window = bar->window();
    if (panel == nullptr || window->layout() == nullptr) return;
    window->layout()->activate();
    const QFontMetrics metrics = panel->fontMetrics();
    // The label indents its text by about half a character inside its frame.
    const int needed =
        metrics.horizontalAdvance(text) + metrics.horizontalAdvance(QLatin1Char('x'));
    const int missing = needed - panel->contentsRect().width();
    if (missing <= 0) return;
    window->setFixedWidth(window->width() + missing);
    window->layout()->activate();
}

}  // namespace

void ShowStatus(QStatusBar* bar, const QString& text) {
    if (StatusText(bar, 0) == text) return;
    WidenForText(bar, text);
    SetStatusText(bar, 0, text);
}
