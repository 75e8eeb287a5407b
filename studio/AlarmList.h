#pragma once
// The trend's alarm list: a line for each alarm, the newest at the top (time, input, value,
// the limit or change, and when it was acknowledged), in the alarm look until the user
// acknowledges it ("Potvrdit vybrané" for the lines chosen, or the line the keyboard stands on,
// "Potvrdit všechny"). It keeps
// the latest kMaxLines; the recording and the log of alarms keep every one.
#include <QDateTime>
#include <QWidget>
#include <deque>
#include <set>

#include "studio/TrendLimits.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace studio {

class AlarmList : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMaxLines = 1000;

    explicit AlarmList(QWidget* parent = nullptr);

    void Add(const AlarmEvent& event);
    void AcknowledgeSelected();
    void AcknowledgeAll();
    int Lines() const { return static_cast<int>(lines_.size()); }
    // Line 0 is the newest.
    const AlarmEvent& Event(int line) const { return lines_[static_cast<std::size_t>(line)].Event; }
    bool Acknowledged(int line) const {
        return lines_[static_cast<std::size_t>(line)].Acknowledged;
    }
    // The inputs with a line not yet acknowledged (bit n: AINn, DINn).
    unsigned UnacknowledgedAin() const;
    uint32_t UnacknowledgedDin() const;
    // A line under the list: why the log of alarms could not be written (empty: nothing).
    void SetNote(const QString& text);

    // The texts of an alarm as the list shows them.
    static QString InputText(const AlarmEvent& event);
    static QString ValueText(const AlarmEvent& event);
    static QString LimitText(const AlarmEvent& event);

    QTableWidget* Table = nullptr;
    QPushButton* AckButton = nullptr;
    QPushButton* AckAllButton = nullptr;
    QLabel* Note = nullptr;

  signals:
    // A line came or was acknowledged.
    void Changed();

  protected:
    // A new palette (a light or dark scheme chosen while running): the lines' look follows.
    void changeEvent(QEvent* event) override;

  private:
    struct Line {
        AlarmEvent Event;
        bool Acknowledged = false;
        QDateTime When;  // of the acknowledgement
    };
    // The lines of `rows` not yet acknowledged, acknowledged now.
    void Acknowledge(const std::set<int>& rows);
    void ShowLine(int row);
    void ShowButtons();

    std::deque<Line> lines_;
};

}  // namespace studio
