#pragma once
// "Okamžité hodnoty digitálních vstupů": the 32 digital inputs, read ten times a second.
#include "live/SignalWordWindow.h"

class TForm11 : public SignalWordWindow {
    Q_OBJECT
  public:
    explicit TForm11(QWidget* parent = nullptr);
};
