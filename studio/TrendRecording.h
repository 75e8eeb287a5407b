#pragma once
// The trend's recording: the CSV file written while sampling, with rq270ctl read ain --csv's
// header and a row per reading, written after each batch so that the file is whole whenever it
// is read. Every write is checked: the first that fails ends the recording, and the file is
// cut back to its last whole row.
#include <QFile>
#include <QString>
#include <array>
#include <cstdint>
#include <string>

#include "studio/SampleStore.h"
#include "studio/SamplingJob.h"

namespace studio {

class TrendRecording {
  public:
    TrendRecording() = default;
    ~TrendRecording() { Stop(); }
    TrendRecording(const TrendRecording&) = delete;
    TrendRecording& operator=(const TrendRecording&) = delete;

    // The file at `path` (written anew) with the header of the inputs' `units`; false with
    // `error` when it cannot be written.
    bool Start(const QString& path, const std::array<const char*, kTrendInputs>& units,
               QString& error);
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
};

}  // namespace studio
