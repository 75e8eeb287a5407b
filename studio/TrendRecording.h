#pragma once
// The trend's recording: the CSV file written while sampling, with rq270ctl read ain --csv's
// header and a row per reading, flushed after each batch so that the file is whole whenever it
// is read.
#include <QString>
#include <array>
#include <cstdint>
#include <cstdio>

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
    bool Active() const { return file_ != nullptr; }
    // A row of `reading` while recording; Flush after a batch.
    void Write(const TrendReading& reading);
    void Flush();
    const QString& Path() const { return path_; }
    uint64_t Rows() const { return rows_; }

  private:
    std::FILE* file_ = nullptr;
    QString path_;
    uint64_t rows_ = 0;
};

}  // namespace studio
