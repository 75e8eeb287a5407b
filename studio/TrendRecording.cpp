#include "studio/TrendRecording.h"

#include <algorithm>

#include "link/AinCsv.h"
#include "platform/LocalTime.h"
#include "studio/TrendExport.h"

namespace studio {

bool TrendRecording::Start(const QString& path, const std::array<const char*, kTrendInputs>& units,
                           const RecordingModule& module, QString& error) {
    Stop();
    path_ = path;
    rows_ = 0;
    whole_ = 0;
    failure_.clear();
    pending_.clear();
    pendingRows_ = 0;
    haveFirst_ = false;
    // Unbuffered: each write reaches the system at once and its failure is seen there.
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        error = QStringLiteral("Soubor %1 nelze zapsat: %2").arg(path, file_.errorString());
        return false;
    }
    if (module.Known()) pending_ = RecordingModuleLine(module) + "\n";
    pending_ += rqlink::WithSecondsColumn(rqlink::AinCsvHeader(units)) + "\n";
    if (!Flush()) {
        error = QStringLiteral("Soubor %1 nelze zapsat: %2").arg(path, failure_);
        return false;
    }
    return true;
}

void TrendRecording::Stop() {
    if (!file_.isOpen()) return;
    // Rows that came after the last batch's write.
    Flush();
    file_.close();
}

void TrendRecording::Write(const TrendReading& reading) {
    if (!file_.isOpen()) return;
    if (!haveFirst_) {
        haveFirst_ = true;
        firstTime_ = reading.Time;
    }
    pending_ += TrendCsvRow(reading, reading.Time - firstTime_) + "\n";
    ++pendingRows_;
}

void TrendRecording::WriteLine(const std::string& line) {
    if (!file_.isOpen()) return;
    pending_ += line + "\n";
    ++pendingRows_;
}

bool TrendRecording::Flush() {
    if (!file_.isOpen()) return failure_.isEmpty();
    if (pending_.empty()) return true;
    const auto size = static_cast<qint64>(pending_.size());
    // A short write is tried on for the rest: the system then says why it stopped.
    qint64 written = 0;
    while (written < size) {
        const qint64 wrote = file_.write(pending_.data() + written, size - written);
        if (wrote <= 0) break;
        written += wrote;
    }
    if (written == size) {
        whole_ += size;
        rows_ += pendingRows_;
        pending_.clear();
        pendingRows_ = 0;
        return true;
    }
    failure_ = file_.error() != QFileDevice::NoError
                   ? file_.errorString()
                   : QStringLiteral("zápis skončil po %1 z %2 bajtů").arg(written).arg(size);
    // The rows that went out whole stay; a part of a row is no row: the file ends after the
    // last one written whole.
    const std::size_t lastEnd =
        pending_.rfind('\n', static_cast<std::size_t>(std::max<qint64>(written, 1) - 1));
    if (written > 0 && lastEnd != std::string::npos) {
        whole_ += static_cast<qint64>(lastEnd + 1);
        rows_ += static_cast<uint64_t>(
            std::count(pending_.begin(), pending_.begin() + static_cast<long>(lastEnd + 1), '\n'));
    }
    file_.resize(whole_);
    pending_.clear();
    pendingRows_ = 0;
    file_.close();
    return false;
}

}  // namespace studio
