#pragma once
// The frame of every window that has a status bar: a fixed dialog border, the window's
// controls above and its one-panel status bar below, taking the full width.
#include <QString>

class QDialog;
class QPushButton;
class QStatusBar;
class QVBoxLayout;

struct WindowFrame {
    QVBoxLayout* Body = nullptr;  // the window's controls go here
    QStatusBar* StatusBar1 = nullptr;
};

// Sets the object name and caption, builds the layout and the status bar. `minimiseBox`
// adds a minimise button to the close box.
WindowFrame MakeWindowFrame(QDialog* dialog, const QString& objectName, const QString& caption,
                            bool minimiseBox = false);

// Fixes the window at the size its controls need, at least wide enough for the status texts.
void FixWindowSize(QDialog* dialog);

// A push button with its caption and object name; never a default button.
QPushButton* MakeButton(const QString& caption, const QString& objectName, QDialog* parent);
