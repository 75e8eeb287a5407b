#pragma once
// A column of value labels on a sunken panel in the colours of an edit box, with a column of names
// beside it whose lines match the values' lines.
#include <QString>

class QFrame;
class QLabel;
class QVBoxLayout;
class QWidget;

// The sunken panel "Panel<number>" with an empty column layout for its labels.
QFrame* MakeValuePanel(int number, QWidget* parent);
// The column layout for the names beside `panel`, offset so that its lines match the panel's.
QVBoxLayout* MakeNameColumn(const QFrame* panel);
// A label "Label<number>" of one line's height.
QLabel* MakeLineLabel(const QString& caption, int number, QWidget* parent);
