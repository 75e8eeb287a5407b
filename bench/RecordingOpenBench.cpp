// Opening a recording of the trend: prints, from one run, the median of seven side-by-side
// runs of
// - reading a recording of 1 million rows (the studio's form: the module's line, the header,
//   local time, seconds and six values a row, a gap now and then) into the trend's store,
// - opening it in the studio's window, read and drawn once (what the user waits for),
// each against reading the same file with a plain CSV parse (every line cut at its commas,
// every field after the first converted to a number), goal 1.5x.
// Offscreen unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/Ratio.h"
#include "link/AinCsv.h"
#include "platform/LocalTime.h"
#include "studio/RecordingFile.h"
#include "studio/RecordingView.h"
#include "studio/TrendView.h"
#include "tests/support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kRows = 1000000;
constexpr int kRepetitions = 7;

// A day and more at ten rows a second, the inputs' values as the module gives them.
void WriteRecording(const std::string& path) {
    std::string text = "# module: RQ-270   v.1.03; address: 1; site: Hala 3\n";
    text += "time,seconds,AIN0 [V],AIN1 [mA],AIN2 [%],AIN3 [V],AIN4 [V],AIN5 [V]\n";
    text.reserve(kRows * 96);
    const auto start = std::chrono::system_clock::now();
    uint32_t noise = 1;
    for (std::size_t i = 0; i < kRows; ++i) {
        const double seconds =
            static_cast<double>(i) * 0.1 + 0.0000123 * static_cast<double>(i % 7);
        const auto moment = start + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                        std::chrono::duration<double>(seconds));
        // The local time of every row: what the studio writes.
        text += platform::IsoTimeText(moment);
        text += ",";
        text += rqlink::CsvSecondsText(seconds);
        if (i % 5000 == 4999) {
            text += ",,,,,,\n";
            continue;
        }
        char values[128];
        noise = noise * 1664525u + 1013904223u;
        const double wobble = static_cast<double>(noise >> 8) / (1 << 24);
        std::snprintf(values, sizeof values, ",%.2f,%.3f,%.1f,%.2f,%.2f,%.2f\n", 5 * wobble - 2.5,
                      4 + 16 * wobble, 100 * wobble, 1.5, -0.25, 9.99 * wobble);
        text += values;
    }
    std::ofstream(path, std::ios::binary) << text;
}

// The floor: the file read whole in one read, each line cut at its commas and each field
// after the first (the time's text) converted to a number into its column.
std::size_t PlainCsvParse(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string text(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    std::vector<std::vector<double>> columns(8);
    for (auto& column : columns) column.reserve(kRows);
    const char* at = text.data();
    const char* const end = at + text.size();
    std::size_t lines = 0;
    while (at < end) {
        const auto* newline = static_cast<const char*>(std::memchr(at, '\n', end - at));
        const char* const lineEnd = newline != nullptr ? newline : end;
        ++lines;
        std::size_t column = 0;
        while (at <= lineEnd) {
            const auto* comma = static_cast<const char*>(std::memchr(at, ',', lineEnd - at));
            const char* const fieldEnd = comma != nullptr ? comma : lineEnd;
            if (column > 0 && column < columns.size()) {
                double value = 0;
                std::from_chars(at, fieldEnd, value);
                columns[column].push_back(value);
            }
            ++column;
            at = fieldEnd + 1;
        }
    }
    return lines + columns[2].size();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    TempDir dir;
    const std::string path = dir.File("recording.csv");
    WriteRecording(path);
    std::printf("Opening a recording of %zu rows (%.1f MB), medians of %d runs side by side:\n",
                kRows, static_cast<double>(std::ifstream(path, std::ios::ate).tellg()) / 1e6,
                kRepetitions);

    std::vector<double> plain;
    std::vector<double> store;
    std::vector<double> window;
    volatile std::size_t keep = 0;
    for (int run = 0; run < kRepetitions; ++run) {
        auto t0 = Clock::now();
        keep = keep + PlainCsvParse(path);
        plain.push_back(std::chrono::duration<double>(Clock::now() - t0).count());

        t0 = Clock::now();
        {
            studio::Recording recording;
            studio::RecordingError error;
            if (!studio::ReadRecording(path, recording, error)) {
                std::fprintf(stderr, "line %zu: %s\n", error.Line, error.Why.c_str());
                return 2;
            }
            keep = keep + recording.Store.Size();
        }
        store.push_back(std::chrono::duration<double>(Clock::now() - t0).count());

        t0 = Clock::now();
        {
            QString error;
            std::unique_ptr<studio::RecordingView> view =
                studio::RecordingView::Open(QString::fromStdString(path), error);
            if (view == nullptr) {
                std::fprintf(stderr, "%s\n", qUtf8Printable(error));
                return 2;
            }
            view->resize(1400, 800);
            // Drawn once, at the window's size, as the first frame shows it.
            QImage image(view->View()->size(), QImage::Format_ARGB32);
            QPainter painter(&image);
            view->View()->Draw(painter, image.rect());
        }
        window.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    const Seconds floor(Median(plain));
    bool met = PrintRatio("read into the trend's store", Seconds(Median(store)), floor, 1.5);
    met = PrintRatio("opened in its window and drawn", Seconds(Median(window)), floor, 1.5) && met;
    return met ? 0 : 1;
}
