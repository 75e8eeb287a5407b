#pragma once
// Opening recordings: `rq270-studio FILE.csv...` at the start, and the window's menu entry.
// A file that is no recording is refused with its line and why.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "studio/RecordingView.h"

class QAction;
class QMenu;
class QWidget;

namespace studio {

// The files named on the command line: the arguments after the program's that are no options
// (Qt has taken its own out); everything after "--" is a file.
QStringList RecordingArguments(const QStringList& arguments);

// Each of `files` in a window of its own, shown; the refusals in `errors`, one a file.
std::vector<std::unique_ptr<RecordingView>> OpenRecordings(const QStringList& files,
                                                           QStringList& errors);

// The program started with recordings to show: each in its window, a refusal said on standard
// error and in a message box; runs until the last window closes. 1 when no file opened.
int RunRecordings(const QStringList& files);

// "Otevřít záznam trendu…" (Ctrl+O) in `menu`: asks for a file and shows it in a window that
// `window` owns, or says why it is refused.
QAction* AddOpenRecordingAction(QMenu& menu, QWidget& window);
// The same without the file dialog, for the action and its tests: the window, or nullptr
// after a message box (made and shown, not waited for) that says why.
RecordingView* OpenRecordingFor(QWidget& window, const QString& path);

}  // namespace studio
