#pragma once
// The loop check's requests, a job of the link's thread: before a run the input's byte and its
// range's calibration constant, then the readings of each test point; and the adjustment, the
// calibration of that input and range as rq270ctl calibrate makes it (under the module's
// write lock, its record in the log of writes, the input's bytes put back when it does not
// finish). The object lives in the link's thread; its signals reach the page queued.
#include <QObject>
#include <QString>
#include <QVector>

namespace studio {

class LinkWorker;

class VerifyJob : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    void Begin(LinkWorker& worker, int input);
    // `samples` readings of `input` after the settling time, in what the module reports (V,
    // A or per cent).
    void Measure(LinkWorker& worker, int input, int samples);
    // The gain calibration of `input` against `entered` (V, or mA on a current range).
    void Calibrate(LinkWorker& worker, int input, bool current, double entered);

  signals:
    // `ok` false: `text` says what failed.
    void Began(bool ok, int config, int constant, QString link, int address, QString text);
    void Measured(bool ok, QVector<double> readings, QString text);
    void Calibrated(bool ok, QString text);
};

}  // namespace studio
