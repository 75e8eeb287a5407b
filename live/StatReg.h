#pragma once
// "Status registr": the module's 32-bit status register, read twice a second, and its
// clearing ("Vynulovat").
#include "live/SignalWordWindow.h"

class TForm15 : public SignalWordWindow {
    Q_OBJECT
  public:
    explicit TForm15(QWidget* parent = nullptr);

    void Button2Click();

  private:
    QPushButton* Button2 = nullptr;
};
