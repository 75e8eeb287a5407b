// Drives an installed program from inside, for the install test: preloaded into the program
// (LD_PRELOAD), it opens "Připojení" once the message loop runs, initialises the link with
// the settings the program read, cancels the dialog and closes the main window, which saves
// the settings as a technician's closing does. What happened goes to the file named by
// RQ270_DRIVER_REPORT: "connected <status bar>" or "failed <why>", then the program's
// application and desktop-file names and whether its window shows an icon, and
// "message <text>" for each message box the closing showed (a settings file that could not
// be saved), which the driver closes so that the program ends instead of waiting.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

void Report(const QString& line) {
    const char* path = std::getenv("RQ270_DRIVER_REPORT");
    if (path == nullptr) return;
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line.toUtf8().constData());
        std::fclose(file);
    }
}

QMainWindow* MainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("Form1") && widget->isVisible()) {
            return qobject_cast<QMainWindow*>(widget);
        }
    }
    return nullptr;
}

QString StatusBarText(QMainWindow* window) {
    QStringList texts;
    for (QLabel* label : window->statusBar()->findChildren<QLabel*>()) texts << label->text();
    return texts.join(QLatin1Char('|'));
}

// Inside the modal loop of the connection dialog.
void InitialiseAndCancel(bool* connected, QString* why) {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
        *why = QStringLiteral("no connection dialog");
        return;
    }
    auto* initialise = dialog->findChild<QPushButton*>(QStringLiteral("Button1"));
    auto* panel = dialog->findChild<QLabel*>(QStringLiteral("Panel1"));
    if (initialise == nullptr || panel == nullptr) {
        *why = QStringLiteral("the dialog lacks Button1 or Panel1");
    } else {
        initialise->click();  // the dialog initialises the link before it returns
        *connected = panel->text().contains(QStringLiteral("úspěšně"));
        if (!*connected) *why = QStringLiteral("dialog says: ") + panel->text();
    }
    dialog->reject();
}

// While the main window closes: reports and closes a message box it shows, and looks again
// until the program ends.
void CloseMessageBoxes() {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        Report(QStringLiteral("message ") +
               box->text().replace(QLatin1Char('\n'), QLatin1Char(' ')));
        box->reject();
    }
    QTimer::singleShot(50, CloseMessageBoxes);
}

void Drive() {
    QMainWindow* window = MainWindow();
    auto* connect =
        window == nullptr ? nullptr : window->findChild<QAction*>(QStringLiteral("Pipojen1"));
    if (connect == nullptr) {
        Report(QStringLiteral("failed no main window with Pipojen1"));
        QCoreApplication::exit(3);
        return;
    }
    bool connected = false;
    QString why;
    QTimer::singleShot(0, [&connected, &why] { InitialiseAndCancel(&connected, &why); });
    connect->trigger();  // returns when the dialog is closed
    Report(connected ? QStringLiteral("connected ") + StatusBarText(window)
                     : QStringLiteral("failed ") + why);
    // How desktops know the program: its names and the icon on its window.
    Report(
        QStringLiteral("name %1 desktop %2 icon %3")
            .arg(QCoreApplication::applicationName(), QGuiApplication::desktopFileName(),
                 window->windowIcon().isNull() ? QStringLiteral("none") : QStringLiteral("shown")));
    CloseMessageBoxes();
    window->close();
}

void Start() {
    // Once the main window is shown and the message loop runs.
    QTimer::singleShot(0, Drive);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Start)
