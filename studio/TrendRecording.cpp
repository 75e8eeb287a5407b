#include "studio/TrendRecording.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "link/AinCsv.h"
#include "platform/LocalTime.h"
#include "studio/TrendExport.h"

namespace studio {

bool TrendRecording::Start(const QString& path, const std::array<const char*, kTrendInputs>& units,
                           QString& error) {
    Stop();
    std::FILE* file = std::fopen(path.toLocal8Bit().constData(), "w");
    if (file == nullptr) {
        error = QStringLiteral("Soubor %1 nelze zapsat: %2")
                    .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    file_ = file;
    path_ = path;
    rows_ = 0;
    const std::string header = rqlink::AinCsvHeader(units) + "\n";
    std::fputs(header.c_str(), file_);
    std::fflush(file_);
    return true;
}

void TrendRecording::Stop() {
    if (file_ == nullptr) return;
    std::fclose(file_);
    file_ = nullptr;
}

void TrendRecording::Write(const TrendReading& reading) {
    if (file_ == nullptr) return;
    const std::string row = TrendCsvRow(reading) + "\n";
    std::fputs(row.c_str(), file_);
    ++rows_;
}

void TrendRecording::Flush() {
    if (file_ != nullptr) std::fflush(file_);
}

}  // namespace studio
