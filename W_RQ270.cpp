// Program start: the main window, then the message loop until it closes.
#include <QApplication>

#include "main/Hlavni.h"
#include "ui/ProgramIcon.h"
#include "ui/QtTranslation.h"

int main(int argc, char** argv) {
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
