#pragma once
// Acting on a modal dialog from inside its modal loop.
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

// Calls `open`, which may show a modal dialog; once the dialog runs, `act` gets it, and the
// dialog is closed afterwards if `act` left it open. Returns the objectName of the dialog, or
// an empty text when `open` showed none.
inline QString WithModalDialog(const std::function<void()>& open,
                               const std::function<void(QDialog*)>& act = {}) {
    struct Seen {
        bool fired = false;
        QString name;
    };
    auto seen = std::make_shared<Seen>();
    QTimer::singleShot(0, [seen, act] {
        seen->fired = true;
        QPointer<QDialog> dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        seen->name = dialog->objectName();
        if (act) act(dialog);
        if (dialog != nullptr && dialog->isVisible()) dialog->reject();
    });
    open();
    // Without a dialog the timer is still pending; let it run and find no modal widget.
    for (int i = 0; i < 100 && !seen->fired; ++i) QCoreApplication::processEvents();
    return seen->name;
}
