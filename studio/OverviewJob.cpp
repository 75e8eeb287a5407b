/*
 * Reads a module's analog inputs, digital inputs and status register in a repeating cycle on the
 * worker's thread, one step per turn of a single-shot timer, and carries out output writes and
 * status clears between those steps. Results gather in one shared reading, which Flush sends out
 * as a signal. While the trend samples, its passes supply the analog values and AfterTrendPass
 * adds a few requests of its own; the timer's cycle then runs only in the gaps. Start must have
 * read the configuration first, because units and the number of measured inputs steer what is
 * read.
 */
#include "studio/OverviewJob.h"

#include <QTimer>
#include <algorithm>

#include "link/AinPass.h"
#include "link/ConfigTransfer.h"
#include "protocol/ModuleCommands.h"
#include "service/MessageText.h"
#include "service/ModuleWrite.h"
#include "service/WriteStory.h"
#include "studio/LinkWorker.h"

namespace studio {

namespace {

using Clock = std::chrono::steady_clock;

// Bit 0 is named first: 0x00000005 with "DOUT" gives "DOUT0, DOUT2". A zero word gives an empty
// text, for which WriteOutputs substitutes its own wording.
QString BitList(uint32_t word, const char* prefix) {
    QStringList names;
    for (int bit = 0; bit < kSignalCount; ++bit)
        if ((word >> bit) & 1u) names << QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(bit);
    return names.join(QStringLiteral(", "));
}

// A write of ours to the module: refused at once while another program holds its lock (said
// in `why`), and recorded in the log of writes.
bool Locked(ctl::ModuleWrite& write, QString& why) {
    std::string refused;
    if (write.TryLock(refused)) return true;
    why = QString::fromStdString(ctl::Format(ctl::Tr("%s; nothing was written"), {refused}));
    return false;
}

}  // namespace

// A second call while running does nothing and emits no signal.
void OverviewJob::Start() {
    worker_.Entering("OverviewJob::Start");
    if (running_) return;
    if (!worker_.IsOpen()) {
        emit worker_.OverviewStopped(QStringLiteral("Modul není připojen"));
        return;
    }
    QVector<int> configs;
    uint32_t initial = 0;
    // ReadConfig has already emitted OverviewStopped when it fails, so nothing more is said here,
    // and running_ is still false.
    if (!ReadConfig(configs, measured_, initial)) return;
    running_ = true;
    reading_ = OverviewReading();
    next_ = Read::Ain0;
    nextBeside_ = Read::Din;
    trendReadsDin_ = false;
    cycleStart_ = Clock::now();
    lastFlush_ = cycleStart_;
    // The timer is made once and used again by later starts. Being single-shot, it fires again
    // only when Tick arms it, so steps cannot pile up.
    if (timer_ == nullptr) {
        timer_ = new QTimer(&worker_);
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, &worker_, [this] { Tick(); });
    }
    emit worker_.OverviewStarted(configs, measured_, initial);
    worker_.EmitHealth();
    // One request a turn of the thread: a job posted meanwhile (a stop, a write, the trend)
    // waits for one request at most.
    timer_->start(0);
}

// The inputs' bytes (range and unit), how many the module measures, and the outputs'
// state at power-on, the only state of them the module can tell.
bool OverviewJob::ReadConfig(QVector<int>& configs, int& measured, uint32_t& initial) {
    std::vector<uint8_t> addresses;
    for (int i = 0; i < rqlink::kAinInputCount; ++i)
        addresses.push_back(static_cast<uint8_t>(kAinConfigAddress + i));
    addresses.push_back(kAinCountAddress);
    // The four bytes of the outputs' word lie three addresses apart, at offsets 0, 3, 6 and 9.
    for (int g = 0; g < 4; ++g)
        addresses.push_back(static_cast<uint8_t>(kDoutInitialAddress + 3 * g));
    rqlink::ConfigImage image{};
    for (const uint8_t address : addresses) {
        uint8_t value = 0;
        const uint8_t result = rqlink::ReadConfigByte(worker_.Target(), address, value);
        worker_.Count(result);
        // The first byte that cannot be read ends the start. units_ and the output parameters are
        // filled only after all bytes have arrived, so a failure leaves them as they were.
        if (result != kResultOk) {
            emit worker_.OverviewStopped(QStringLiteral("%1 nelze přečíst: %2")
                                             .arg(QString::fromStdString(ctl::ItemName(address)),
                                                  worker_.ResultText(result)));
            worker_.EmitHealth();
            return false;
        }
        image.at(address) = value;
    }
    for (int i = 0; i < rqlink::kAinInputCount; ++i) {
        const uint8_t config = image.at(static_cast<std::size_t>(kAinConfigAddress + i));
        units_[i] = rqlink::AinUnitText(config);
        configs << config;
    }
    // A count the module does not know measures all six, as the module reads them.
    const int count = image.at(kAinCountAddress);
    measured = count >= 1 && count <= rqlink::kAinInputCount ? count : rqlink::kAinInputCount;
    initial = rqlink::ConfigWord(image, kDoutInitialAddress);
    return true;
}

// Flush comes before the signal so that values read since the last one still reach the listener
// ahead of the stop. The empty text means no reason is given, also when Tick stops because the
// link has closed.
void OverviewJob::Stop() {
    worker_.Entering("OverviewJob::Stop");
    if (!running_) return;
    running_ = false;
    timer_->stop();
    Flush(true);
    emit worker_.OverviewStopped(QString());
}

// Unlike Stop, this emits nothing. Deleting the timer ends the calls to Tick, and the null pointer
// lets a later Start make a new one.
void OverviewJob::Shutdown() {
    if (running_) {
        running_ = false;
        timer_->stop();
    }
    delete timer_;
    timer_ = nullptr;
}

// Relies on the enum's order: analog inputs from zero, then Din, with Count last. With four inputs
// measured, the step after input 3 would be 4, which is skipped to Din; past the last read it
// wraps to the first input.
OverviewJob::Read OverviewJob::Next(Read after, bool besideTrend) const {
    if (besideTrend) {
        // Beside the trend only what its passes do not read, in turns.
        if (trendReadsDin_) return Read::Status;
        return after == Read::Din ? Read::Status : Read::Din;
    }
    int next = static_cast<int>(after) + 1;
    if (next < static_cast<int>(Read::Din) && next >= measured_) next = static_cast<int>(Read::Din);
    if (next >= static_cast<int>(Read::Count)) next = 0;
    return static_cast<Read>(next);
}

void OverviewJob::Tick() {
    if (!running_) return;
    if (!worker_.IsOpen()) return Stop();
    // While the trend samples its passes give the overview its share (AfterTrendPass); the
    // overview's own cycle goes on only where the trend leaves the line idle, as between the
    // passes of a trend with an interval: never when the next pass is due before two
    // requests could be made.
    const int toPass = worker_.MsToNextTrendPass();
    // With a last step of 30 ms, a pass due in 50 ms is under the 60 ms two steps need, so the
    // line is left to the trend. next_ is not advanced, and the cycle resumes at the same read. A
    // negative toPass holds nothing back.
    if (toPass >= 0 && toPass < 2 * std::max(1, stepMs_)) {
        timer_->start(std::max(toPass + 1, kOverviewFlushMs));
        return;
    }
    const Clock::time_point began = Clock::now();
    if (next_ == Read::Ain0) cycleStart_ = began;
    Make(next_);
    const Clock::time_point done = Clock::now();
    // Rounded up, so a step shorter than a millisecond still counts as one.
    stepMs_ = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(done - began).count());
    // Advances even when the read failed, so one input that does not answer cannot hold up the
    // others.
    next_ = Next(next_, false);
    if (next_ != Read::Ain0) {
        timer_->start(0);
        return;
    }
    // A cycle ends: what it read goes out, and the next starts kOverviewFlushMs after it began.
    Flush(true);
    // Measured from the cycle's start, not its end: were the interval 500 ms and the cycle 180 ms
    // long, the wait would be 320 ms. A cycle longer than the interval gives a negative wait, cut
    // to zero below.
    const auto wait = std::chrono::milliseconds(kOverviewFlushMs) - (done - cycleStart_);
    timer_->start(static_cast<int>(
        std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(wait).count())));
}

// Called with each pass's reading; a gap brings no values and leaves the overview untouched,
// without extra requests.
void OverviewJob::AfterTrendPass(const TrendReading& reading) {
    if (!running_ || reading.Gap) return;
    for (int i = 0; i < rqlink::kAinInputCount; ++i)
        reading_.Ain[static_cast<std::size_t>(i)] = reading.Ain[static_cast<std::size_t>(i)];
    // All values are copied, but only measured inputs are marked as read: four measured give 0x0F.
    reading_.AinRead = static_cast<uint8_t>((1u << measured_) - 1);
    // Set before the loop below, because Next uses it to choose between Status alone and turns of
    // Din and Status.
    trendReadsDin_ = reading.DinRead;
    if (reading.DinRead) {
        reading_.Din = reading.Din;
        reading_.DinRead = true;
    }
    reading_.Failure.clear();
    changed_ = true;
    for (int k = 0; k < kOverviewRequestsPerTrendPass; ++k) {
        // Advanced before the read, unlike next_ in Tick, so nextBeside_ holds the last read made.
        // After Start sets it to Din, the first one here is Status.
        nextBeside_ = Next(nextBeside_, true);
        Make(nextBeside_);
    }
    // Passes may come faster than the flush interval; what is held back stays marked in changed_
    // and goes out with a later flush.
    Flush(false);
}

// Makes one read and stores its result in reading_. A failure sets only the Failure text, so the
// last good value and its read mark stay. changed_ is set up front so that failures are sent out
// too.
bool OverviewJob::Make(Read read) {
    changed_ = true;
    if (read == Read::Din || read == Read::Status) {
        std::array<uint8_t, 5> b{};
        const bool din = read == Read::Din;
        const uint8_t result =
            worker_.Request(din ? ReadChannel : ::ReadStatus, din ? kDigitalChannel : 0, b);
        if (result != kResultOk) {
            reading_.Failure =
                (din ? QStringLiteral("DIN: ") : QStringLiteral("Stavový registr: ")) +
                worker_.ResultText(result);
            return false;
        }
        // The word is in the last four bytes; the first is not part of it, as in the write below.
        const uint32_t word = SignalWordFromBytes(b[1], b[2], b[3], b[4]);
        if (din) {
            reading_.Din = word;
            reading_.DinRead = true;
        } else {
            reading_.Status = word;
            reading_.StatusRead = true;
        }
        reading_.Failure.clear();
        return true;
    }
    const int input = static_cast<int>(read);
    // The mask selects a single input, 0x04 for input 2, which keeps a timer step short.
    // FailedInput is negative when the input was read.
    const rqlink::AinPassResult pass = rqlink::ReadAinPass(
        [this](uint8_t command, uint8_t channel, std::array<uint8_t, 5>& b) {
            return worker_.Request(command, channel, b);
        },
        units_, static_cast<uint8_t>(1u << input));
    if (pass.FailedInput >= 0) {
        reading_.Failure =
            QStringLiteral("AIN%1: %2")
                .arg(input)
                .arg(worker_.ResultText(pass.Results[static_cast<std::size_t>(input)]));
        return false;
    }
    reading_.Ain[static_cast<std::size_t>(input)] = pass.Values[static_cast<std::size_t>(input)];
    reading_.AinRead |= static_cast<uint8_t>(1u << input);
    reading_.Failure.clear();
    return true;
}

// `now` skips only the interval check; with nothing changed, no signal goes out either way. A
// forced flush also restarts the interval.
void OverviewJob::Flush(bool now) {
    const Clock::time_point at = Clock::now();
    if (!changed_ || (!now && at - lastFlush_ < std::chrono::milliseconds(kOverviewFlushMs)))
        return;
    lastFlush_ = at;
    changed_ = false;
    worker_.EmitHealth();
    emit worker_.OverviewRead(reading_);
}

// Sends the whole word, so all 32 outputs take the state of their bits, not just those that
// differ. It works whether or not the overview is running.
void OverviewJob::WriteOutputs(uint32_t word) {
    worker_.Entering("OverviewJob::WriteOutputs");
    if (!worker_.IsOpen()) {
        emit worker_.OutputsWritten(false, word,
                                    QStringLiteral("Modul není připojen, nic nebylo zapsáno"));
        return;
    }
    ctl::ModuleWrite write(worker_.Data(), "rq270-studio", "write dout");
    QString refused;
    if (!Locked(write, refused)) {
        emit worker_.OutputsWritten(false, word, refused);
        return;
    }
    // The module cannot say which outputs were on: the record has no old value.
    write.Begin({{"dout", std::nullopt, ctl::WordText(word)}});
    std::array<uint8_t, 5> b{0, SignalWordByte(word, 0), SignalWordByte(word, 1),
                             SignalWordByte(word, 2), SignalWordByte(word, 3)};
    const uint8_t result = worker_.Request(WriteChannel, kDigitalChannel, b);
    worker_.EmitHealth();
    const QString hex = QString::fromStdString(ctl::WordText(word));
    if (result != kResultOk) {
        const QString text = worker_.ResultText(result);
        write.RecordFailed(std::string(ctl::Tr("cannot write the digital outputs")) + ": " +
                           text.toStdString());
        // A write without its reply may have been taken or not.
        emit worker_.OutputsWritten(
            false, word,
            QStringLiteral("Výstupy %1 nelze zapsat: %2; zda je modul přijal, nelze říct")
                .arg(hex, text));
        return;
    }
    write.RecordDone();
    const QString on = BitList(word, "DOUT");
    emit worker_.OutputsWritten(
        true, word,
        QStringLiteral("Výstupy %1 zapsány, modul zápis potvrdil (%2); zpět je modul hlásit neumí")
            .arg(hex, on.isEmpty() ? QStringLiteral("všechny vypnuty")
                                   : QStringLiteral("zapnuty ") + on));
}

// Runs in a fixed order: read the bits, begin the record, clear, read back. Each early return
// reports through StatusCleared, so the caller gets one answer per call.
void OverviewJob::ClearStatus() {
    worker_.Entering("OverviewJob::ClearStatus");
    if (!worker_.IsOpen()) {
        emit worker_.StatusCleared(false,
                                   QStringLiteral("Modul není připojen, nic nebylo smazáno"));
        return;
    }
    ctl::ModuleWrite write(worker_.Data(), "rq270-studio", "clear-status");
    QString refused;
    if (!Locked(write, refused)) {
        emit worker_.StatusCleared(false, refused);
        return;
    }
    // The bits it clears, for the log of writes.
    std::array<uint8_t, 5> before{};
    const uint8_t read = worker_.Request(::ReadStatus, 0, before);
    // Without the old bits the record could not say what was cleared, so nothing is cleared and no
    // record is begun.
    if (read != kResultOk) {
        worker_.EmitHealth();
        emit worker_.StatusCleared(
            false, QStringLiteral("Stavový registr nelze přečíst (nic nebylo smazáno): %1")
                       .arg(worker_.ResultText(read)));
        return;
    }
    const uint32_t set = SignalWordFromBytes(before[1], before[2], before[3], before[4]);
    write.Begin({{"status", ctl::WordText(set), ctl::WordText(0)}});
    std::array<uint8_t, 5> b{};
    // The leading colons are needed: inside this class the plain name means this method, not the
    // module's command.
    const uint8_t result = worker_.Request(::ClearStatus, 0, b);
    if (result != kResultOk) {
        const QString text = worker_.ResultText(result);
        write.RecordFailed(std::string(ctl::Tr("cannot clear the status register")) + ": " +
                           text.toStdString());
        worker_.EmitHealth();
        emit worker_.StatusCleared(false,
                                   QStringLiteral("Stavový registr nelze smazat: %1").arg(text));
        return;
    }
    // Read back: a bit the module sets again at once (a fault that lasts) stays, and the
    // record says what the register holds after the clear.
    std::array<uint8_t, 5> after{};
    const uint8_t check = worker_.Request(::ReadStatus, 0, after);
    worker_.EmitHealth();
    // The module has confirmed the clear, so this still counts as success; the record keeps the
    // zero entered by Begin.
    if (check != kResultOk) {
        write.RecordDone();
        emit worker_.StatusCleared(true,
                                   QStringLiteral("Stavový registr smazán; ověřit ho nelze: %1")
                                       .arg(worker_.ResultText(check)));
        return;
    }
    const uint32_t left = SignalWordFromBytes(after[1], after[2], after[3], after[4]);
    // If 0x00000005 was set and 0x00000001 comes back, the record changes from "to zero" to "to
    // 0x00000001", and the message names that bit's word.
    write.SetItems({{"status", ctl::WordText(set), ctl::WordText(left)}});
    write.RecordDone();
    // Puts the new status into the shared reading at once instead of waiting for its turn in the
    // cycle; OverviewRead goes out before StatusCleared.
    if (running_) {
        reading_.Status = left;
        reading_.StatusRead = true;
        changed_ = true;
        Flush(true);
    }
    emit worker_.StatusCleared(
        true, left == 0 ? QStringLiteral("Stavový registr smazán a ověřen (%1 → 0x00000000)")
                              .arg(QString::fromStdString(ctl::WordText(set)))
                        : QStringLiteral("Stavový registr smazán; modul hned znovu nastavil %1")
                              .arg(QString::fromStdString(ctl::WordText(left))));
}

}  // namespace studio
