/*
 * Runs three jobs on a module's analog input through a LinkWorker: reading its range and
 * calibration constant, taking a series of readings, and calibrating it against a value the user
 * entered. Each job is independent, holds no state between calls and answers with exactly one
 * signal on every path, whose first argument tells success. Bytes of the configuration memory go
 * through ReadByte and WriteVerified, so a write counts only once it has been read back equal.
 * Calibrate saves the bytes it will overwrite, writes the start values, measures, then writes the
 * constant; a failure after the first write attempt puts the saved bytes back.
 */
#include "studio/VerifyJob.h"

#include <QThread>
#include <array>
#include <vector>

#include "link/Calibration.h"
#include "link/ConfigMemory.h"
#include "protocol/ModuleCommands.h"
#include "service/MessageText.h"
#include "service/ModuleLink.h"
#include "service/ModuleWrite.h"
#include "service/WriteStory.h"
#include "studio/LinkWorker.h"

namespace studio {

namespace {

// One byte of the configuration memory, through the worker (which counts it).
uint8_t ReadByte(LinkWorker& worker, uint8_t address, uint8_t& value) {
    // The address goes out twice, and in WriteVerified the value does too. The same array brings
    // back the answer, with the byte read in b[3].
    std::array<uint8_t, 5> b{0, address, address, 0, 0};
    const uint8_t result = worker.Request(ReadConfig, 0, b);
    // Set even when the request failed, so callers must check the result before they use the
    // value.
    value = b[3];
    return result;
}

// Writes `value` at `address` and reads it back; empty when done, otherwise what failed.
QString WriteVerified(LinkWorker& worker, uint8_t address, uint8_t value) {
    std::array<uint8_t, 5> b{0, address, address, value, value};
    uint8_t result = worker.Request(WriteConfig, 0, b);
    const QString item = QString::fromStdString(ctl::ItemName(address));
    if (result != kResultOk)
        return QStringLiteral("Zápis %1 selhal: %2").arg(item, worker.ResultText(result));
    uint8_t back = 0;
    result = ReadByte(worker, address, back);
    if (result != kResultOk)
        return QStringLiteral("Kontrola %1 selhala: %2").arg(item, worker.ResultText(result));
    // Both requests can succeed and the byte still differ: writing 7 and reading back 5 ends here,
    // with both numbers in the text.
    if (back != value)
        return QStringLiteral("Kontrola %1: zapsáno %2, modul vrátil %3")
            .arg(item)
            .arg(value)
            .arg(back);
    return QString();
}

}  // namespace

// The input's number serves directly as the address of its range byte. That byte must be read
// first, because it decides which of the input's two calibration constants is read next.
void VerifyJob::Begin(LinkWorker& worker, int input) {
    worker.Entering("VerifyJob::Begin");
    const QString link = QString::fromStdString(ctl::LinkDescription(worker.Data()));
    const int address = worker.Data().ModuleAddress;
    if (!worker.IsOpen()) {
        emit Began(false, 0, 0, link, address, QStringLiteral("Modul není připojen."));
        return;
    }
    uint8_t config = 0;
    uint8_t result = ReadByte(worker, static_cast<uint8_t>(input), config);
    if (result != kResultOk) {
        emit Began(false, 0, 0, link, address,
                   QStringLiteral("Rozsah AIN%1 nelze přečíst: %2")
                       .arg(input)
                       .arg(worker.ResultText(result)));
        return;
    }
    // Range codes from 5 up select the current constant, lower ones the voltage constant: code 4
    // gives Voltage, code 5 Current.
    const bool current = rqlink::AinRangeCode(config) >= 5;
    uint8_t constant = 0;
    result = ReadByte(worker,
                      rqlink::CalibrationConstantAddress(
                          static_cast<uint8_t>(input),
                          current ? rqlink::RangeKind::Current : rqlink::RangeKind::Voltage),
                      constant);
    if (result != kResultOk) {
        // The range byte was read by now, so it is passed on despite the failure; the earlier
        // failures send 0 in its place.
        emit Began(false, config, 0, link, address,
                   QStringLiteral("Kalibrační konstantu AIN%1 nelze přečíst: %2")
                       .arg(input)
                       .arg(worker.ResultText(result)));
        return;
    }
    emit Began(true, config, rqlink::CalibrationConstantValue(constant), link, address, QString());
}

void VerifyJob::Measure(LinkWorker& worker, int input, int samples) {
    worker.Entering("VerifyJob::Measure");
    QVector<double> readings;
    if (!worker.IsOpen()) {
        emit Measured(false, readings, QStringLiteral("Modul není připojen."));
        return;
    }
    // Blocks the calling thread for the settling time, once before the whole series and not
    // between the samples.
    QThread::msleep(static_cast<unsigned long>(rqlink::kCalibrationSettleTime.count()));
    for (int k = 0; k < samples; ++k) {
        std::array<uint8_t, 5> b{};
        const uint8_t result = worker.Request(ReadChannel, static_cast<uint8_t>(input), b);
        if (result != kResultOk) {
            // The readings taken so far go along with the failure: if the fourth request fails,
            // the list holds three values.
            emit Measured(false, readings,
                          QStringLiteral("AIN%1 nelze přečíst: %2")
                              .arg(input)
                              .arg(worker.ResultText(result)));
            return;
        }
        readings.push_back(DecodeValue(b[1], b[2], b[3], b[4]));
    }
    emit Measured(true, readings, QString());
}

void VerifyJob::Calibrate(LinkWorker& worker, int input, bool current, double entered) {
    worker.Entering("VerifyJob::Calibrate");
    if (!worker.IsOpen()) {
        emit Calibrated(false, QStringLiteral("Modul není připojen, nic nebylo zapsáno."));
        return;
    }
    const rqlink::RangeKind kind =
        current ? rqlink::RangeKind::Current : rqlink::RangeKind::Voltage;
    // Checked before the lock and before any request, so a value out of range leaves the module
    // untouched.
    if (!rqlink::EnteredValueAccepted(kind, entered)) {
        emit Calibrated(false, current
                                   ? QStringLiteral("Hodnota proudu musí být v rozsahu 18-20mA.")
                                   : QStringLiteral("Hodnota napětí musí být v rozsahu 9-10V."));
        return;
    }
    ctl::ModuleWrite write(worker.Data(), "rq270-studio", "calibrate");
    std::string refused;
    // Taken before the old bytes are read and kept through the restore, so that the saved values
    // and the writes belong to one locked operation.
    if (!write.TryLock(refused)) {
        emit Calibrated(false, QString::fromStdString(
                                   ctl::Format(ctl::Tr("%s; nothing was written"), {refused})));
        return;
    }
    const auto in = static_cast<uint8_t>(input);
    const std::array<rqlink::CalibrationWrite, 2> start = rqlink::CalibrationStartWrites(in, kind);
    // What the start overwrites, to be put back should the calibration not finish.
    rqlink::ConfigImage before{};
    // The addresses that are saved, reported and restored. Only these entries of `before` hold
    // bytes read from the module; the rest stay zero.
    std::vector<uint8_t> written;
    for (const rqlink::CalibrationWrite& w : start) {
        uint8_t value = 0;
        const uint8_t result = ReadByte(worker, w.Address, value);
        if (result != kResultOk) {
            emit Calibrated(false, QStringLiteral("%1 nelze přečíst (nic nebylo zapsáno): %2")
                                       .arg(QString::fromStdString(ctl::ItemName(w.Address)),
                                            worker.ResultText(result)));
            return;
        }
        before.at(w.Address) = value;
        written.push_back(w.Address);
    }
    rqlink::ConfigImage after = before;
    for (const rqlink::CalibrationWrite& w : start) after.at(w.Address) = w.Value;
    // The record opens only after every old byte is known and before the first write. From here
    // each path must end in RecordFailed or RecordDone.
    write.Begin(ctl::ConfigItems(before, after, written));
    // Restores every saved address, even those the calibration had not reached yet, and goes on
    // when one of them fails. Each failed restore is appended to the reason after "; "; the text
    // claims the old setting is back only when none failed.
    const auto fail = [&](const QString& why) {
        QString back;
        for (const uint8_t address : written) {
            const QString failed = WriteVerified(worker, address, before.at(address));
            if (!failed.isEmpty()) back += QStringLiteral("; ") + failed;
        }
        const QString text =
            why +
            (back.isEmpty() ? QStringLiteral("; předchozí nastavení vstupu je vráceno") : back);
        write.RecordFailed(text.toStdString());
        emit Calibrated(false, text);
    };
    for (const rqlink::CalibrationWrite& w : start) {
        const QString failed = WriteVerified(worker, w.Address, w.Value);
        if (!failed.isEmpty()) return fail(failed);
    }
    // The input gets time to settle with the start values before the one reading that the constant
    // is computed from.
    QThread::msleep(static_cast<unsigned long>(rqlink::kCalibrationSettleTime.count()));
    std::array<uint8_t, 5> b{};
    const uint8_t result = worker.Request(ReadChannel, in, b);
    if (result != kResultOk)
        return fail(
            QStringLiteral("AIN%1 nelze změřit: %2").arg(input).arg(worker.ResultText(result)));
    // The reading is brought to the unit of the entered value, since the ratio compares the two
    // directly.
    const double measured = rqlink::ReadingInEnteredUnit(kind, DecodeValue(b[1], b[2], b[3], b[4]));
    const std::optional<double> ratio = rqlink::CalibrationRatio(entered, measured);
    // An empty ratio means no constant can be derived from this reading, so the start values must
    // not stay in the module.
    if (!ratio)
        return fail(
            QStringLiteral("Chyba naměřených hodnot. Zkontroluj připojení vstupu a proveď "
                           "znovu kalibraci."));
    const uint8_t address = rqlink::CalibrationConstantAddress(in, kind);
    const uint8_t constant = rqlink::CalibrationConstantByte(*ratio);
    after.at(address) = constant;
    // The items are renewed before the write, so the record has the final constant even if that
    // write fails. `written` is not extended here: the constant is listed and restored only
    // through the start writes, which must therefore include its address.
    write.SetItems(ctl::ConfigItems(before, after, written));
    const QString failed = WriteVerified(worker, address, constant);
    if (!failed.isEmpty()) return fail(failed);
    write.RecordDone();
    emit Calibrated(true, QStringLiteral("Vstup zkalibrován: cal.%1.%2 = %3; AIN%1 je nastaven na "
                                         "%4, jednotka V,mA.")
                              .arg(input)
                              .arg(current ? QStringLiteral("current") : QStringLiteral("voltage"))
                              .arg(rqlink::CalibrationConstantValue(constant))
                              .arg(current ? QStringLiteral("0-20mA") : QStringLiteral("10V")));
}

}  // namespace studio
