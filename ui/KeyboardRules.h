#pragma once
// The keyboard rules every window follows: buttons that are never a default, and the focus on
// the first field when a window opens (windows make their fields before their buttons, so Tab
// walks the fields first).
#include <QPushButton>
#include <QString>

class QKeyEvent;
class QWidget;

// A push button that is never a dialog's default: Return in a field or on a check box of its
// window presses nothing. With the focus it is pressed by Space and, as on every desktop, by
// Return and Enter.
class CommandButton : public QPushButton {
    Q_OBJECT
  public:
    CommandButton(const QString& caption, const QString& objectName, QWidget* parent);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Gives the focus to the first widget that Tab reaches in `window`: its first field. A window not
// yet active gets it when it becomes active.
void FocusFirstInTabOrder(QWidget* window);
