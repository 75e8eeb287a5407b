#pragma once
// The trend's recording: the CSV file written while sampling, with rq270ctl read ain --csv's
// header and a row per reading (its local time, the seconds since the recording's first row
// and the values), written after each batch so that the file is whole whenever it is read.
// A comment line before the header names the module (studio/RecordingFile reads it back). Every
// write is checked: the first that fails ends the recording, and the file is cut back to its last
// whole row.
#include <QFile>
#include <QString>
#include <array>
#include <cstdint>
#include <string>

#include "studio/RecordingFile.h"
#include "studio/SampleStore.h"
#include "studio/SamplingJob.h"

namespace studio {

class TrendRecording {
  public:
    TrendRecording() = default;
    ~TrendRecording() { Stop(); }
    TrendRecording(const TrendRecording&) = delete;
    TrendRecording& operator=(const TrendRecording&) = delete;

    // The file at `path` (written anew) with the line of `module` (when known) and the header
    // of the inputs' `units`; false with `error` when it cannot be written.
    bool Start(const QString& path, const std::array<const char*, kTrendInputs>& units,
               const RecordingModule& module, QString& error);
    void Stop();
    bool Active() const { return file_.isOpen(); }
    // A row of `reading` while recording; Flush writes the batch's rows.
    void Write(const TrendReading& reading);
    // A line of another kind among the rows (an alarm's "# alarm,..."), written as a row is.
    void WriteLine(const std::string& line);
    // False when the batch could not be written whole: the recording has then stopped,
    // Failure() says why, and the file holds Rows() whole rows.
    bool Flush();
    const QString& Path() const { return path_; }
    // The rows in the file.
    uint64_t Rows() const { return rows_; }
    const QString& Failure() const { return failure_; }

  private:
    QFile file_;
    QString path_;
    QString failure_;
    std::string pending_;  // the rows of the batch not yet written
    uint64_t pendingRows_ = 0;
    qint64 whole_ = 0;  // the bytes of the header and the rows written whole
    uint64_t rows_ = 0;
    bool haveFirst_ = false;
    double firstTime_ = 0;  // the trend's time of the first row
};

}  // namespace studio
