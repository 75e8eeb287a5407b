#pragma once
// Windows of the program open centred on the screen.
class QWidget;

// Moves the window so that it lies in the middle of the screen it is on (the primary one
// while it has none). Call it once the window has its final size.
void CentreOnScreen(QWidget* window);
