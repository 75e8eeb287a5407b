#pragma once
// The module at a glance, on the Modul page: identity, address, speed and the link's health;
// the six analog inputs with value, range, a bar of the value within the range and where it
// lies; the 32 digital inputs and outputs as lamps; the status register's bits by name. Live
// while a link is open and the page is shown, without starting anything (the worker's
// OverviewJob reads it, sharing the line with the trend). The outputs are set here: a lamp's
// click toggles a pending word that "Zapsat výstupy" writes after asking; the status register
// is cleared after asking.
#include <QVector>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "link/ConfigMemory.h"
#include "protocol/ModuleCommands.h"
#include "studio/LinkWorker.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace studio {

class Lamp;

class ModulePage : public QWidget {
    Q_OBJECT
  public:
    explicit ModulePage(StudioLink& link, QWidget* parent = nullptr);

    // The link as the window has it.
    void LinkOpened(const LinkState& state);
    void LinkGone();
    // The overview is asked for (the link open and the page shown) and has not ended.
    bool Live() const { return asked_; }
    // The worker reads for the page (its start has been heard and no stop yet).
    bool Watching() const { return watching_; }

    // An output's lamp clicked: its bit of the pending word toggles.
    void ToggleOutput(int output);
    uint32_t PendingOutputs() const { return pending_; }
    // The word last written from here since the link opened.
    std::optional<uint32_t> WrittenOutputs() const { return written_; }
    // Asks before writing the pending word ("Zapsat výstupy"); only its "Zapsat" writes.
    void AskWriteOutputs();
    // Asks before clearing the status register; only its "Smazat" clears.
    void AskClearStatus();
    bool Busy() const { return busy_; }

    QLabel* IdentityValue = nullptr;
    QLabel* AddressValue = nullptr;
    QLabel* SpeedValue = nullptr;
    QLabel* HealthValue = nullptr;
    std::array<QLabel*, rqlink::kAinInputCount> AinValues{};
    std::array<QLabel*, rqlink::kAinInputCount> AinRanges{};
    std::array<QProgressBar*, rqlink::kAinInputCount> AinBars{};
    std::array<QLabel*, rqlink::kAinInputCount> AinStates{};
    std::array<Lamp*, kSignalCount> DinLamps{};
    std::array<Lamp*, kSignalCount> DoutLamps{};
    std::array<Lamp*, kSignalCount> StatusLamps{};
    QLabel* OutputsNote = nullptr;  // what the lamps of the outputs show
    QPushButton* WriteOutputsButton = nullptr;
    QPushButton* ClearStatusButton = nullptr;
    QLabel* StateLabel = nullptr;

  signals:
    // A write or clear asked for has ended (`ok`: the module took it).
    void WriteFinished(bool ok);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void Want();
    void Started(const QVector<int>& configs, int measured, uint32_t initial);
    void Arrived(const OverviewReading& reading);
    void Stopped(const QString& why);
    void ShowInputs();
    void ShowOutputs();
    void ShowButtons();
    void Say(const QString& text);
    QString ModuleText() const;

    StudioLink& link_;
    bool linkOpen_ = false;
    LinkState state_;
    // After a start that failed, the next one.
    static constexpr std::chrono::milliseconds kRetryStart{2000};
    bool asked_ = false;        // a start is posted and no stop since
    bool watching_ = false;     // its start has been heard
    bool busy_ = false;         // a write or clear is on its way
    bool failureSaid_ = false;  // the state line says a read failed
    QVector<int> configs_;
    int measured_ = rqlink::kAinInputCount;
    std::optional<OverviewReading> reading_;
    uint32_t pending_ = 0;
    bool pendingSet_ = false;  // the pending word has been taken from the module or the user
    std::optional<uint32_t> written_;
    uint32_t initial_ = 0;
};

}  // namespace studio
