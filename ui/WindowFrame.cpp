/*
 * Sets up a dialog in two steps around the caller's own work. MakeWindowFrame builds the layout
 * with an empty Body, the caller fills Body, and FixWindowSize then freezes the size; called
 * earlier, it would measure a window without its controls.
 */
#include "ui/WindowFrame.h"

#include <QDialog>
#include <QFontMetrics>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/KeyboardRules.h"
#include "ui/StatusPanels.h"
#include "ui/Utf8.h"

WindowFrame MakeWindowFrame(QDialog* dialog, const QString& objectName, const QString& caption,
                            bool minimiseBox) {
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(caption);
    Qt::WindowFlags flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (minimiseBox) flags |= Qt::WindowMinimizeButtonHint;
    // Done before the window is shown, since setWindowFlags hides a visible one.
    dialog->setWindowFlags(flags);

    WindowFrame frame;
    auto* outer = new QVBoxLayout(dialog);
    // No margins here, so the status bar reaches the edges; Body brings its own.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    frame.Body = new QVBoxLayout;
    frame.Body->setContentsMargins(12, 12, 12, 8);
    frame.Body->setSpacing(10);
    outer->addLayout(frame.Body);
    frame.StatusBar1 = MakeStatusBar(dialog, {0});
    outer->addWidget(frame.StatusBar1);
    return frame;
}

void FixWindowSize(QDialog* dialog) {
    // Room for the longest text a live window shows itself, with the bar's own margins.
    const int textWidth = dialog->fontMetrics().horizontalAdvance(Utf8(kLinkNotInitialisedText));
    const QSize hint = dialog->sizeHint();
    // With a hint 300 wide and a text of 320, the window becomes 360 wide.
    dialog->setFixedSize(std::max(hint.width(), textWidth + 40), hint.height());
}

QPushButton* MakeButton(const QString& caption, const QString& objectName, QDialog* parent) {
    return new CommandButton(caption, objectName, parent);
}
