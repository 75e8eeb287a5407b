#pragma once
// The scan's page: an address range and the speeds to try through the window's interface,
// a progress bar, a cancel that stops after the probe under way, and the modules found in a
// table; a double click (or Enter) on one links to it.
#include <QWidget>
#include <array>

#include "studio/LinkWorker.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace studio {

class ScanPage : public QWidget {
    Q_OBJECT
  public:
    ScanPage(StudioLink& link, QWidget* parent = nullptr);

    // The interface the scan goes through (the window's link settings); a LAN converter
    // carries one speed, the link's, unless others are ticked.
    void SetInterface(const TData& settings);
    void Start();
    void Cancel();
    bool Scanning() const { return scanning_; }

    QSpinBox* FirstSpin = nullptr;
    QSpinBox* LastSpin = nullptr;
    std::array<QCheckBox*, kBaudCodeCount> SpeedBoxes{};
    QSpinBox* WaitSpin = nullptr;
    QPushButton* StartButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QProgressBar* Progress = nullptr;
    QLabel* ProgressLabel = nullptr;
    QLabel* InterfaceLabel = nullptr;
    QTableWidget* Found = nullptr;

  signals:
    // A scan begins: the window's link is closed for it.
    void Started();
    // The user chose a module found: link to it at `address` and `rate`.
    void ConnectTo(int address, uint32_t rate);

  private:
    void Progressed(int done, int total, const QString& where);
    void FoundOne(int address, uint32_t rate, const QString& identity);
    void Finished(const QString& text, bool complete);
    void ChooseRow(int row);
    void ShowState();

    StudioLink& link_;
    TData settings_;
    bool scanning_ = false;
};

}  // namespace studio
