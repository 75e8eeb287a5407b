#include "live/ValueColumn.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kLineSpacing = 2;
constexpr int kPanelPadding = 2;

// Names and values sit in separate columns; equal line heights, spacing and top offsets keep
// each name on the line of its value.
QVBoxLayout* MakeColumn(int verticalMargin) {
    auto* column = new QVBoxLayout;
    column->setSpacing(kLineSpacing);
    column->setContentsMargins(kPanelPadding, verticalMargin, kPanelPadding, verticalMargin);
    return column;
}

}  // namespace

QFrame* MakeValuePanel(int number, QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("Panel%1").arg(number));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The background of an edit box, and so its text colour for the labels on it (a label
    // takes the background role of its parent and the matching text role): white with black
    // text in a light theme, readable in a dark one too.
    panel->setBackgroundRole(QPalette::Base);
    panel->setAutoFillBackground(true);
    panel->setLayout(MakeColumn(kPanelPadding));
    return panel;
}

QVBoxLayout* MakeNameColumn(const QFrame* panel) {
    return MakeColumn(panel->frameWidth() + kPanelPadding);
}

QLabel* MakeLineLabel(const QString& caption, int number, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QStringLiteral("Label%1").arg(number));
    label->setTextFormat(Qt::PlainText);  // no guessing at markup on every new value
    label->setFixedHeight(label->fontMetrics().height() + 2);
    return label;
}
