#pragma once
// "Okamžité hodnoty analogových vstupů": the six analog inputs with their units, read
// 500 ms after the end of each pass.
#include <QDialog>
#include <QString>
#include <array>
#include <chrono>
#include <cstdint>

#include "ui/BusyGuard.h"

class QLabel;
class QPushButton;
class QStatusBar;
class QTimer;
struct TData;

class TForm3 : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kInputs = 6;

    explicit TForm3(QWidget* parent = nullptr);

    TData* Data = nullptr;
    std::array<QString, kInputs> UnitText;  // "V", "mA" or "%"; empty until learnt
    bool UnitsKnown = false;                // learnt once per opening
    uint8_t ModuleAddressCopy = 0;

    // The pause between the end of a pass and the start of the next one, never shorter.
    static constexpr std::chrono::milliseconds kPassPause{500};

    void FormCreate();
    void FormShow();
    void Button1Click();
    void Timer1Timer();

  signals:
    // A pass has returned; the pause before the next one starts now.
    void passEnded();

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    struct TickBytes;
    bool Request(TickBytes& bytes, uint8_t command, uint8_t channel);
    bool LearnUnits(TickBytes& bytes);
    void Measure(TickBytes& bytes);

    std::array<QLabel*, kInputs> values_{};  // Label18-Label23
    QPushButton* Button1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QTimer* Timer1 = nullptr;
    BusyGuard pass_;  // a pass runs
    bool closed_ = false;
};
