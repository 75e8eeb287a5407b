// Program start: the main window, then the message loop until it closes.
#include <QApplication>

#include "main/Hlavni.h"
#include "platform/InfoOptions.h"
#include "ui/ProgramIcon.h"
#include "ui/QtTranslation.h"

namespace {

const char kHelp[] =
    "Usage: rq270 [--version] [--help] [Qt options]\n"
    "The service tool of the RQ-270 remote I/O module: its configuration, live values and\n"
    "calibration, in windows (Czech).\n"
    "\n"
    "  --version   the version of rq270\n"
    "  --help, -h  this help\n"
    "\n"
    "The options every Qt program takes (such as -platform and -style) are passed to Qt.\n"
    "rq270ctl(1) does the same work from the command line.\n";

}  // namespace

int main(int argc, char** argv) {
    // Answered before the application object, which would need a display.
    if (const int status = platform::AnswerInfoOption(argc, argv, "rq270", kHelp); status >= 0)
        return status;
    QApplication application(argc, argv);
    // The name under which desktops group the windows and find the desktop entry and icon.
    QApplication::setApplicationName(QStringLiteral("rq270"));
    QApplication::setDesktopFileName(QStringLiteral("rq270"));
    // packaging/rq270.svg, built in.
    QApplication::setWindowIcon(ProgramIcon(QStringLiteral(":/rq270.svg")));
    InstallQtCzechTranslation(application);
    TForm1 mainWindow;
    mainWindow.show();
    return application.exec();
}
