// Program start: the main window, then the message loop until it closes.
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "main/Hlavni.h"
#include "ui/QtTranslation.h"

namespace {

// The program's icon (packaging/rq270.svg, built in) at the sizes window managers ask for.
// Drawn here rather than left to an image plug-in, which may not be installed.
QIcon ProgramIcon() {
    QSvgRenderer renderer(QStringLiteral(":/rq270.svg"));
    QIcon icon;
    if (!renderer.isValid()) return icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The name under which desktops group the windows and find the desktop entry and icon.
    QApplication::setApplicationName(QStringLiteral("rq270"));
    QApplication::setDesktopFileName(QStringLiteral("rq270"));
    QApplication::setWindowIcon(ProgramIcon());
    InstallQtCzechTranslation(application);
    TForm1 mainWindow;
    mainWindow.show();
    return application.exec();
}
