/*
 * Declares a dialog whose check boxes hold the wanted output states until Button1 sends them.
 */
#pragma once
// "Zápis na digitální výstupy": the 32 digital outputs, written together in one request.
#include <QDialog>
#include <array>
#include <cstdint>

#include "link/Txxx417.h"

class QCheckBox;
class QPushButton;
class QStatusBar;
struct TData;

class TForm9 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm9(QWidget* parent = nullptr);

    // Not owned. Set it before showing the window, which copies the address from it.
    TData* Data = nullptr;
    uint8_t ModuleAddressCopy = 0;

    void FormCreate();
    void FormShow();
    void Button1Click();
    void Button2Click();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    static constexpr int kOutputs = kSignalCount;
    // The index is the output's bit number in the word.
    std::array<QCheckBox*, kOutputs> boxes_{};  // CheckBox1-CheckBox32: DOUT0-DOUT31
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
};
