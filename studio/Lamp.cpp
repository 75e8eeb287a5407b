/*
 * Draws one lamp from three flags, lit, known and ringed, which Show and SetRinged set. Both
 * return early when nothing changes; otherwise they refresh the accessible text through Describe
 * and schedule a repaint. Painting reads the palette afresh each time and keeps no colours, and a
 * click by itself changes none of the flags here.
 */
#include "studio/Lamp.h"

#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace studio {

Lamp::Lamp(const QString& caption, const QString& name, bool clickable, QWidget* parent)
    : QAbstractButton(parent), caption_(caption), name_(name) {
    setObjectName(name);
    // No text of the button's own: a lamp takes no access key (its group's caption does).
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
    // Mouse events fall through to the widget beneath, so a lamp that only shows never emits a
    // click.
    if (!clickable) setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Needed here because a first Show(false, false) matches the initial flags and returns before
    // describing anything.
    Describe();
}

void Lamp::Show(bool lit, bool known) {
    if (lit == lit_ && known == known_) return;
    lit_ = lit;
    known_ = known;
    Describe();
    update();
}

void Lamp::SetRinged(bool ringed) {
    if (ringed == ringed_) return;
    ringed_ = ringed;
    Describe();
    update();
}

// Puts into words what the colours and the ring show, for example "DOUT12: 1 (čeká na zápis)". An
// unknown state hides the lit flag here as it does in the painting.
void Lamp::Describe() {
    const QString state = !known_ ? QStringLiteral("neznámý")
                          : lit_  ? QStringLiteral("1")
                                  : QStringLiteral("0");
    QString text = name_ + QStringLiteral(": ") + state;
    if (ringed_) text += QStringLiteral(" (čeká na zápis)");
    setAccessibleName(text);
    setToolTip(text);
}

QSize Lamp::sizeHint() const {
    const QFontMetrics metrics(font());
    // As wide as its caption, and no narrower than two digits beside the lamp's ring.
    const int width = std::max(metrics.horizontalAdvance(caption_) + 6,
                               metrics.horizontalAdvance(QStringLiteral("00")) + 12);
    // The 22 pixels above the caption are the same d + 6 at which paintEvent starts the text, so
    // the two must change together.
    return {std::max(width, 26), metrics.height() + 22};
}

void Lamp::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    // Lightness runs from 0 to 255; a window colour in the lower half counts as a dark scheme.
    const bool dark = pal.color(QPalette::Window).lightness() < 128;
    const int d = 16;
    const QRectF circle((width() - d) / 2.0, 3, d, d);
    QColor fill;
    if (!known_)
        fill = pal.color(QPalette::Window);
    else if (lit_)
        fill = dark ? QColor(0x4c, 0xd9, 0x64) : QColor(0x1e, 0x9e, 0x3a);
    else
        fill = dark ? QColor(0x2a, 0x2a, 0x2a) : QColor(0xd8, 0xd8, 0xd8);
    QPen edge(pal.color(QPalette::WindowText));
    edge.setWidthF(1.0);
    if (!known_) edge.setStyle(Qt::DotLine);
    painter.setPen(edge);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    if (ringed_) {
        QPen ring(pal.color(QPalette::Highlight));
        ring.setWidthF(2.5);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        // Three pixels out on each side makes a ring 22 across around the 16-pixel lamp, reaching
        // down to where the caption begins.
        painter.drawEllipse(circle.adjusted(-3, -3, 3, 3));
    }
    painter.setPen(
        pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const QRect text(0, d + 6, width(), height() - d - 6);
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop, caption_);
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(1, 1, -1, -1);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
    }
}

}  // namespace studio
