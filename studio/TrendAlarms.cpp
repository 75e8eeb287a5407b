/*
 * Turns each trend sample into alarms through `judge_`, puts them in the alarm list and appends
 * them to a log file. Judge drives the chain: an event goes to the list first, then Log writes its
 * line and tells a failed write as the list's note. Limits and units count for the samples judged
 * after they are set. Save and Restore carry the limits and watches as text in a module's session.
 */
#include "studio/TrendAlarms.h"

#include <QStringList>

#include "platform/WriteLog.h"
#include "studio/AlarmList.h"
#include "studio/ModuleSessions.h"

namespace studio {

namespace {

// A field is quoted only when it holds a comma, a quote or a line feed, and inner quotes are
// doubled: a"b becomes "a""b".
std::string Quoted(const std::string& field) {
    if (field.find_first_of(",\"\n") == std::string::npos) return field;
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

QString Key(const char* what, int input) {
    return QStringLiteral("trend/%1%2").arg(QLatin1String(what)).arg(input);
}

}  // namespace

std::string AlarmsLogPath() {
    // Beside the log of writes, by the same rule of folders.
    const std::string writes = platform::WritesLogPath();
    if (writes.empty()) return writes;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the bare file name is left.
    return writes.substr(0, writes.rfind('/') + 1) + "alarms.log";
}

TrendAlarms::TrendAlarms(AlarmList& list, QObject* parent) : QObject(parent), list_(list) {}

void TrendAlarms::SetLimits(const TrendLimits& limits) {
    judge_.SetLimits(limits);
}

void TrendAlarms::SetUnits(const std::array<const char*, kTrendInputs>& units) {
    std::array<std::string, kTrendInputs> texts;
    for (int input = 0; input < kTrendInputs; ++input)
        texts[input] = units[input] != nullptr ? units[input] : "";
    judge_.SetUnits(texts);
}

std::vector<AlarmEvent> TrendAlarms::Judge(const Sample& sample,
                                           std::chrono::system_clock::time_point moment) {
    std::vector<AlarmEvent> events = judge_.Judge(sample, moment);
    for (const AlarmEvent& event : events) {
        // Listed before it is logged, so an alarm whose append fails is still in the list.
        list_.Add(event);
        Log(event);
    }
    return events;
}

std::string TrendAlarms::LogLine(const AlarmEvent& event) const {
    return AlarmFileLine(event) + "," + Quoted(module_);
}

void TrendAlarms::Log(const AlarmEvent& event) {
    const std::string path = AlarmsLogPath();
    std::string error;
    if (platform::AppendLogLine(path, LogLine(event), error)) {
        // Only a note set by an earlier failure is cleared, so ordinary appends leave the list's
        // note alone.
        if (!failure_.isEmpty()) list_.SetNote(QString());
        failure_.clear();
        return;
    }
    // Must be read before `failure_` is overwritten: the signal goes out once per run of failures,
    // while the note follows the latest cause.
    const bool first = failure_.isEmpty();
    failure_ = QStringLiteral("Alarm nelze zapsat do záznamu alarmů %1: %2")
                   .arg(QString::fromStdString(path.empty() ? std::string("alarms.log") : path),
                        QString::fromStdString(error));
    list_.SetNote(failure_);
    if (first) emit LogFailed(failure_);
}

unsigned TrendAlarms::AlarmedAin() const {
    // An input stays marked while outside its band even when acknowledged, and after its return
    // until it is acknowledged.
    return judge_.Outside() | list_.UnacknowledgedAin();
}

uint32_t TrendAlarms::AlarmedDin() const {
    return list_.UnacknowledgedDin();
}

void TrendAlarms::Save(ModuleSession& settings) const {
    const TrendLimits& limits = judge_.Limits();
    for (int input = 0; input < kTrendInputs; ++input) {
        const AinLimits& in = limits.Ain[input];
        // A limit keeps every digit; an absent one is an empty text.
        settings.setValue(Key("low", input),
                          in.Low ? QString::fromStdString(BoundText(*in.Low)) : QString());
        settings.setValue(Key("high", input),
                          in.High ? QString::fromStdString(BoundText(*in.High)) : QString());
    }
    settings.setValue(QStringLiteral("trend/watches"),
                      QString::fromStdString(WatchesText(limits.Din)));
}

void TrendAlarms::Restore(ModuleSession& settings) {
    TrendLimits limits;
    const auto read = [&](const QString& key) -> std::optional<double> {
        bool ok = false;
        const double value = settings.value(key).toString().toDouble(&ok);
        if (!ok) return std::nullopt;
        return value;
    };
    for (int input = 0; input < kTrendInputs; ++input) {
        limits.Ain[input].Low = read(Key("low", input));
        limits.Ain[input].High = read(Key("high", input));
    }
    ParseWatches(settings.value(QStringLiteral("trend/watches")).toString().toStdString(),
                 limits.Din);
    judge_.SetLimits(limits);
}

}  // namespace studio
