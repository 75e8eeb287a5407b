// Program start: the main window, then the message loop until it closes.
#include <QApplication>

#include "main/Hlavni.h"
#include "ui/QtTranslation.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    InstallQtCzechTranslation(application);
    TForm1 mainWindow;
    mainWindow.show();
    return application.exec();
}
