#pragma once
// A recording looked at again: the file read by studio/RecordingFile into a store of its own
// and shown in the trend's view, read only, in a window of its own: the inputs shown or
// hidden, zoom, pan, the cursor (with the local time of its sample) and the statistics of the
// span shown, and the exports with the module's title from the file. Nothing here talks to a
// module.
#include <QWidget>
#include <array>
#include <memory>

#include "studio/RecordingFile.h"
#include "studio/TrendExport.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace studio {

class TrendStatsTable;
class TrendView;

class RecordingView : public QWidget {
    Q_OBJECT
  public:
    // The recording at `path` in a new window, or nullptr with `error` saying which line of
    // the file is wrong and why.
    static std::unique_ptr<RecordingView> Open(const QString& path, QString& error,
                                               QWidget* parent = nullptr);
    RecordingView(Recording&& recording, const QString& path, QWidget* parent = nullptr);

    const Recording& Data() const { return recording_; }
    const QString& Path() const { return path_; }
    TrendView* View() const { return view_; }
    // The exports' heading: the module the file names and the local time of its first row.
    ExportTitle Title() const;
    bool ExportPng(const QString& path);
    bool ExportSvg(const QString& path);

    std::array<QCheckBox*, kTrendInputs> InputBoxes{};
    QLabel* InfoLabel = nullptr;
    QLabel* CursorLabel = nullptr;
    QLabel* StateLabel = nullptr;
    QPushButton* PngButton = nullptr;
    QPushButton* SvgButton = nullptr;
    TrendStatsTable* StatsTable = nullptr;

  private:
    QString Describe() const;
    void ShowCursor();
    void ShowStats();
    void ChooseExport(bool svg);

    Recording recording_;
    QString path_;
    TrendView* view_ = nullptr;
};

}  // namespace studio
