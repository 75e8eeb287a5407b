#pragma once
// What the two windows that show a 32-bit signal word share (digital inputs, status
// register): the 32 signals, a row of buttons ending in "Cancel", the one-panel status bar, and
// the timer whose tick reads the word with one request.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

#include "live/SignalGrid.h"

class QPushButton;
class QStatusBar;
class QTimer;
struct TData;

class SignalWordWindow : public QDialog {
    Q_OBJECT
  public:
    TData* Data = nullptr;
    uint8_t ModuleAddressCopy = 0;

    void FormCreate();
    void FormShow();
    void Button1Click();
    // One request with B0-B4 = 0, the 32 bits into the signals, the result text into the
    // status bar. Nothing happens without Data; without a usable link only the
    // not-initialised text is shown. A failed request shows its text and leaves the signals
    // as they were.
    void Timer1Timer();

  protected:
    // The request a tick sends, and the ticks' interval.
    struct WordRequest {
        uint8_t Command;
        uint8_t Channel;
        int IntervalMs;
    };

    // Signal i is named names[i]. The buttons named in `leftButtons` stand left of "Cancel"
    // (Button1) in that order, as Button2, Button3, ...; LeftButton gives them.
    SignalWordWindow(QWidget* parent, const QString& objectName, const QString& caption,
                     const std::array<QString, SignalGrid::kSignals>& names, WordRequest request,
                     const QStringList& leftButtons = QStringList());

    QPushButton* LeftButton(int index) const;

    void showEvent(QShowEvent* event) override;
    void done(int result) override;

    QStatusBar* StatusBar1 = nullptr;

  private:
    WordRequest request_;
    SignalGrid* grid_ = nullptr;
    std::vector<QPushButton*> leftButtons_;
    QPushButton* Button1 = nullptr;
    QTimer* Timer1 = nullptr;
};
