// rq270-studio: the technician's workbench beside the program, linked to the module the
// program's settings file names.
#include <QApplication>

#include "studio/StudioStart.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const studio::StudioStart studio = studio::StartStudio();
    return application.exec();
}
