#pragma once
// Status bars whose panels are QLabels named "Panel0", "Panel1", ... in panel order.
#include <QString>
#include <vector>

class QLabel;
class QStatusBar;
class QWidget;

// The text every window shows when asked to talk to a module before the link is usable.
extern const char* const kLinkNotInitialisedText;

// A status bar named `objectName` with one panel per width in pixels; a width of 0 makes the
// panel take all the room left, so its texts are seen whole. The panels show plain text.
QStatusBar* MakeStatusBar(QWidget* parent, const std::vector<int>& widths,
                          const QString& objectName = QStringLiteral("StatusBar1"));
QLabel* StatusPanel(QStatusBar* bar, int panel);
// Sets the panel's text and repaints it at once, so it is seen while the next synchronous
// library call blocks the window.
void SetStatusText(QStatusBar* bar, int panel, const QString& text);
QString StatusText(QStatusBar* bar, int panel);
