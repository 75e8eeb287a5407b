/*
 * Samples the module on a timer tied to the worker and hands the readings over in batches. Start
 * reads the units that every pass needs, then makes the first pass at once and leaves the later
 * ones to the timer. A pass ends as a reading or as a gap mark in batch_, which Flush sends and
 * empties. Stop closes a running series with a gap mark and a last flush, so plan_ must still be
 * the old one when it runs.
 */
#include "studio/SamplingJob.h"

#include <QTimer>
#include <algorithm>

#include "link/AinPass.h"
#include "link/ConfigTransfer.h"
#include "protocol/ModuleCommands.h"
#include "studio/LinkWorker.h"

namespace studio {

void SamplingJob::Start(const SamplingPlan& plan) {
    worker_.Entering("SamplingJob::Start");
    // Ends a running series while plan_ is still its own, so that its last mark carries the old
    // Origin and Generation.
    Stop();
    if (!worker_.IsOpen()) {
        emit worker_.SamplingStopped(QStringLiteral("Modul není připojen"));
        return;
    }
    QVector<int> configs;
    if (!ReadUnits(configs)) return;
    plan_ = plan;
    running_ = true;
    lastFlush_ = std::chrono::steady_clock::now();
    if (passTimer_ == nullptr) {
        passTimer_ = new QTimer(&worker_);
        passTimer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(passTimer_, &QTimer::timeout, &worker_, [this] { Pass(); });
    }
    // A zero interval runs a pass each time the thread's queue is empty, so that a job posted
    // meanwhile (stop, a new plan, closing) waits for one pass at most.
    passTimer_->start(plan.IntervalMs);
    // Sent before the first pass, so the configuration bytes go out ahead of any reading.
    emit worker_.SamplingStarted(configs);
    Pass();
}

// The units come from the inputs' configuration bytes, once, as in rq270ctl read.
bool SamplingJob::ReadUnits(QVector<int>& configs) {
    for (int i = 0; i < rqlink::kAinInputCount; ++i) {
        uint8_t config = 0;
        const uint8_t result =
            rqlink::ReadConfigByte(worker_.Target(), static_cast<uint8_t>(i), config);
        worker_.Count(result);
        if (result != kResultOk) {
            emit worker_.SamplingStopped(QStringLiteral("Jednotku AIN%1 nelze přečíst: %2")
                                             .arg(i)
                                             .arg(worker_.ResultText(result)));
            return false;
        }
        units_[i] = rqlink::AinUnitText(config);
        configs << config;
    }
    return true;
}

void SamplingJob::Stop() {
    worker_.Entering("SamplingJob::Stop");
    if (!running_) return;
    running_ = false;
    passTimer_->stop();
    TrendReading stop;
    stop.Time =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - plan_.Origin).count();
    stop.Moment = std::chrono::system_clock::now();
    stop.Generation = plan_.Generation;
    RecordGap(stop);
    Flush();
}

// The timer's own -1 for "not active" is raised to 0, which leaves -1 to mean stopped.
int SamplingJob::MsToNextPass() const {
    if (!running_) return -1;
    return plan_.IntervalMs == 0 ? 0 : std::max(0, passTimer_->remainingTime());
}

void SamplingJob::Shutdown() {
    Stop();
    delete passTimer_;
    passTimer_ = nullptr;
}

void SamplingJob::Pass() {
    if (!running_) return;
    TrendReading reading;
    // Taken before the requests, so a slow link does not shift the reading. The steady clock gives
    // Time, which a change of the wall clock therefore cannot turn back.
    const auto now = std::chrono::steady_clock::now();
    reading.Time = std::chrono::duration<double>(now - plan_.Origin).count();
    reading.Moment = std::chrono::system_clock::now();
    reading.Generation = plan_.Generation;
    const rqlink::AinPassResult pass = rqlink::ReadAinPass(
        [this](uint8_t command, uint8_t channel, std::array<uint8_t, 5>& b) {
            return worker_.Request(command, channel, b);
        },
        units_);
    // One failed input turns the whole pass into a gap; the values of the others are dropped.
    if (pass.FailedInput >= 0) {
        const uint8_t result = pass.Results[static_cast<std::size_t>(pass.FailedInput)];
        emit worker_.PassFailed(
            QStringLiteral("AIN%1: %2").arg(pass.FailedInput).arg(worker_.ResultText(result)));
        return RecordGap(reading);
    }
    reading.Ain = pass.Values;
    if (plan_.Din && !ReadDin(reading)) return RecordGap(reading);
    batch_.push_back(reading);
    worker_.TrendPassDone(reading);
    // The clock is read again because the requests took time. With passes of 15 ms back to back,
    // the third ends at 45 ms and sends three readings.
    const auto done = std::chrono::steady_clock::now();
    if (done - lastFlush_ >= std::chrono::milliseconds(40)) Flush();
}

bool SamplingJob::ReadDin(TrendReading& reading) {
    std::array<uint8_t, 5> d{};
    const uint8_t result = worker_.Request(ReadChannel, kDigitalChannel, d);
    if (result != kResultOk) {
        emit worker_.PassFailed(QStringLiteral("DIN: %1").arg(worker_.ResultText(result)));
        return false;
    }
    reading.Din = SignalWordFromBytes(d[1], d[2], d[3], d[4]);
    reading.DinRead = true;
    return true;
}

// Works on a copy stripped of its values. Only the unsent batch is checked for a mark before it.
void SamplingJob::RecordGap(TrendReading reading) {
    reading.Gap = true;
    reading.Ain = {};
    reading.DinRead = false;
    // Marks in a row are one gap.
    if (batch_.isEmpty() || !batch_.back().Gap) batch_.push_back(reading);
}

void SamplingJob::Flush() {
    lastFlush_ = std::chrono::steady_clock::now();
    worker_.EmitHealth();
    if (batch_.isEmpty()) return;
    emit worker_.Readings(batch_);
    // A queued receiver keeps its own share of the data, so clearing here does not empty what was
    // sent.
    batch_.clear();
}

}  // namespace studio
