#pragma once
// "Status registr": the module's 32-bit status register, read twice a second, and its
// clearing ("Vynulovat").
#include <QDialog>
#include <cstdint>

class QPushButton;
class QStatusBar;
class QTimer;
class SignalGrid;
struct TData;

class TForm15 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm15(QWidget* parent = nullptr);

    TData* Data = nullptr;
    uint8_t ModuleAddressCopy = 0;

    void FormCreate();
    void FormShow();
    void Button1Click();
    void Button2Click();
    void Timer1Timer();

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    SignalGrid* grid_ = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QTimer* Timer1 = nullptr;
};
