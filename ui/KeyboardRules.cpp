#include "ui/KeyboardRules.h"

#include <QKeyEvent>
#include <QWidget>

CommandButton::CommandButton(const QString& caption, const QString& objectName, QWidget* parent)
    : QPushButton(caption, parent) {
    setObjectName(objectName);
    // An auto-default button becomes the dialog's default once it has had the focus, and
    // Return in any field would then press it.
    setAutoDefault(false);
    setDefault(false);
}

void CommandButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && modifiers == Qt::NoModifier && !event->isAutoRepeat()) {
        if (isEnabled()) click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void FocusFirstInTabOrder(QWidget* window) {
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) != 0 && w->isEnabled() && w->isVisibleTo(window) &&
            window->isAncestorOf(w)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}
