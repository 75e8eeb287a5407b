#pragma once
// "Okamžité hodnoty digitálních vstupů": the 32 digital inputs, read ten times a second.
#include <QDialog>
#include <cstdint>

class QPushButton;
class QStatusBar;
class QTimer;
class SignalGrid;
struct TData;

class TForm11 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm11(QWidget* parent = nullptr);

    TData* Data = nullptr;
    uint8_t ModuleAddressCopy = 0;

    void FormCreate();
    void FormShow();
    void Button1Click();
    void Timer1Timer();

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    SignalGrid* grid_ = nullptr;
    QPushButton* Button1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QTimer* Timer1 = nullptr;
};
