/*
 * Builds status bars and finds their panels again by object name, so no list of labels is kept.
 * MakeStatusBar and StatusPanel must therefore form the names alike. SetStatusText and StatusText
 * look the label up on each call and tolerate a panel number that has none.
 */
#include "ui/StatusPanels.h"

#include <QLabel>
#include <QStatusBar>

const char* const kLinkNotInitialisedText = " Připojení k modulu není inicializováno.";

QStatusBar* MakeStatusBar(QWidget* parent, const std::vector<int>& widths,
                          const QString& objectName) {
    auto* bar = new QStatusBar(parent);
    bar->setObjectName(objectName);
    bar->setSizeGripEnabled(false);
    for (std::size_t i = 0; i < widths.size(); ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        // The panels show texts of the module and the libraries exactly as they come.
        panel->setTextFormat(Qt::PlainText);
        // Widths {120, 0} give a Panel0 fixed at 120 pixels and a Panel1 that stretches over the
        // rest.
        if (widths[i] > 0) {
            panel->setFixedWidth(widths[i]);
            bar->addWidget(panel);
        } else {
            panel->setMinimumWidth(0);
            bar->addWidget(panel, 1);
        }
    }
    return bar;
}

QLabel* StatusPanel(QStatusBar* bar, int panel) {
    // Null when the bar has no such panel.
    return bar->findChild<QLabel*>(QStringLiteral("Panel%1").arg(panel),
                                   Qt::FindDirectChildrenOnly);
}

void SetStatusText(QStatusBar* bar, int panel, const QString& text) {
    QLabel* label = StatusPanel(bar, panel);
    if (label == nullptr) return;
    label->setText(text);
    label->repaint();
}

QString StatusText(QStatusBar* bar, int panel) {
    QLabel* label = StatusPanel(bar, panel);
    return label != nullptr ? label->text() : QString();
}
