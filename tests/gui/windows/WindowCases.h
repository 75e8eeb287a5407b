#pragma once
// The nine windows that the main window opens, each as a row of one table: how it is opened
// on a TData, where its keyboard focus starts and the order in which Tab walks its widgets.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

struct TData;

namespace windows_test {

struct WindowCase {
    const char* Name;  // the window's object name
    std::function<std::unique_ptr<QDialog>(TData*)> Open;
    // Tab order from the widget that has the focus when the window opens, by object name;
    // Tab after the last one comes back to the first.
    std::function<QStringList()> TabOrder;
    // Whether Space and Return on the first widget close the window ("Cancel" has the focus
    // in windows without fields).
    bool FocusOnCancel;
};

// A link through COM1 (so the connection dialog shows its port field).
const std::vector<WindowCase>& AllWindows();

// Stops the window's own timers, so that only keys can make it send anything.
void StopTimers(QDialog& window);

// Widgets of `window` that Tab reaches, in the order of its focus chain.
std::vector<QWidget*> TabWidgets(QWidget& window);

inline void PrintTo(const WindowCase& c, std::ostream* out) {
    *out << c.Name;
}

}  // namespace windows_test

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
