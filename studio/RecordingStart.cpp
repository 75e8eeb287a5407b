/*
 * Brings recordings onto the screen by two routes. From the command line, RecordingArguments picks
 * the files and RunRecordings opens them, reports refusals and runs the event loop; from a studio
 * window, the menu action asks for a path and passes it to OpenRecordingFor. Both get their view
 * or error text from RecordingView::Open, but the first keeps ownership in unique_ptrs while the
 * second hands the view to Qt.
 */
#include "studio/RecordingStart.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <cstdio>

#include "studio/StudioStart.h"

namespace studio {

QStringList RecordingArguments(const QStringList& arguments) {
    QStringList files;
    bool onlyFiles = false;
    // Index 0 is the program's name. The arguments "--inventory a.csv -x b.csv -- -c.csv" yield
    // b.csv and -c.csv.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!onlyFiles && argument == QStringLiteral("--")) {
            onlyFiles = true;
            continue;
        }
        // The studio's one option with a value: its FILE is an inventory, not a recording.
        if (!onlyFiles && argument == QStringLiteral("--inventory")) {
            // Steps over the value as well; if the option stands last, the loop simply ends.
            ++i;
            continue;
        }
        if (!onlyFiles && argument.startsWith(QLatin1Char('-'))) continue;
        files << argument;
    }
    return files;
}

std::vector<std::unique_ptr<RecordingView>> OpenRecordings(const QStringList& files,
                                                           QStringList& errors) {
    std::vector<std::unique_ptr<RecordingView>> views;
    for (const QString& file : files) {
        QString error;
        std::unique_ptr<RecordingView> view = RecordingView::Open(file, error);
        // One refused file does not stop the others.
        if (view == nullptr) {
            errors << error;
            continue;
        }
        view->show();
        views.push_back(std::move(view));
    }
    return views;
}

int RunRecordings(const QStringList& files) {
    PrepareStudioApplication();
    QStringList errors;
    // The vector owns the views until exec returns, so WA_DeleteOnClose is not set on them here:
    // Qt would delete a closed view and the vector would delete it again.
    const std::vector<std::unique_ptr<RecordingView>> views = OpenRecordings(files, errors);
    for (const QString& error : errors)
        std::fprintf(stderr, "rq270-studio: %s\n", qUtf8Printable(error));
    if (!errors.isEmpty()) {
        // Started from a file manager nobody reads standard error: the refusal is shown too.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Záznam trendu"),
                        errors.join(QLatin1Char('\n')), QMessageBox::Ok);
        box.exec();
    }
    // With no view there is no window whose closing could end the event loop.
    if (views.empty()) return 1;
    return QApplication::exec();
}

RecordingView* OpenRecordingFor(QWidget& window, const QString& path) {
    QString error;
    std::unique_ptr<RecordingView> view = RecordingView::Open(path, error, &window);
    if (view == nullptr) {
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Záznam trendu"), error,
                                    QMessageBox::Ok, &window);
        box->setObjectName(QStringLiteral("RecordingRefused"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        // open returns at once, so the box lives on the heap and deletes itself when closed.
        box->open();
        return nullptr;
    }
    // The window owns it (it closes with the studio); closed by the user, it goes.
    RecordingView* shown = view.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->show();
    // The pointer does not own the view and dangles once the user closes it.
    return shown;
}

QAction* AddOpenRecordingAction(QMenu& menu, QWidget& window) {
    // The window is also the connection's context, so the lambda's reference to it is not used
    // after its destruction.
    QAction* action = menu.addAction(QStringLiteral("O&tevřít záznam trendu…"), &window, [&window] {
        const QString path = QFileDialog::getOpenFileName(
            &window, QStringLiteral("Otevřít záznam trendu"), QString(),
            QStringLiteral("CSV (*.csv);;Všechny soubory (*)"));
        // A cancelled dialog returns an empty path.
        if (!path.isEmpty()) OpenRecordingFor(window, path);
    });
    action->setObjectName(QStringLiteral("OpenRecording"));
    action->setShortcut(QKeySequence::Open);
    return action;
}

}  // namespace studio
