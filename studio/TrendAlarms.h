#pragma once
// The trend's alarms: the limits and watches (studio/TrendLimits) judged on every sample that
// arrives, each alarm put into the alarm list (studio/AlarmList) and appended to the log of
// alarms, $XDG_STATE_HOME/rq270/alarms.log (~/.local/state/rq270/alarms.log), beside the log
// of writes and under its rules: the folder 0700, the file 0600, never through a symbolic
// link, each line whole under a lock. Every append is checked: a failed one is said under the
// list and once in a message, and the next alarm tries again.
#include <QObject>
#include <QString>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "studio/TrendLimits.h"

namespace studio {

class AlarmList;
class ModuleSession;

// The log of alarms' path for the running program (empty: no folder for it).
std::string AlarmsLogPath();

class TrendAlarms : public QObject {
    Q_OBJECT
  public:
    TrendAlarms(AlarmList& list, QObject* parent = nullptr);

    void SetLimits(const TrendLimits& limits);
    const TrendLimits& Limits() const { return judge_.Limits(); }
    void SetUnits(const std::array<const char*, kTrendInputs>& units);
    // The module the log names ("RQ-1417 127.0.0.1:5000, address 1").
    void SetModule(const QString& module) { module_ = module.toStdString(); }
    // The alarms `sample` raises, listed and logged.
    std::vector<AlarmEvent> Judge(const Sample& sample,
                                  std::chrono::system_clock::time_point moment);
    // A new trend: the next sample is judged as the first.
    void Reset() { judge_.Reset(); }
    // The inputs in the alarm look: outside their band or with a line not acknowledged.
    unsigned AlarmedAin() const;
    uint32_t AlarmedDin() const;
    // Why the last append failed (empty: it did not).
    const QString& LogFailure() const { return failure_; }

    // The limits and watches among the trend's choices.
    void Save(ModuleSession& settings) const;
    void Restore(ModuleSession& settings);

    // The line the log gets: the alarm's file line and the module, quoted as CSV.
    std::string LogLine(const AlarmEvent& event) const;

  signals:
    // The first append of a run of failures failed: `why` names the file and the cause.
    void LogFailed(const QString& why);

  private:
    void Log(const AlarmEvent& event);

    AlarmList& list_;
    AlarmJudge judge_;
    std::string module_;
    QString failure_;
};

}  // namespace studio
