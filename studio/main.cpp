// rq270-studio: the technician's workbench beside the program, linked to the module the
// program's settings file names.
#include <QApplication>
#include <QSettings>

#include "link/Dekl.h"
#include "platform/InfoOptions.h"
#include "studio/StudioLanguage.h"
#include "studio/StudioWindow.h"
#include "ui/ProgramIcon.h"
#include "ui/QtTranslation.h"

namespace {

const char kHelp[] =
    "Usage: rq270-studio [--version] [--help] [Qt options]\n"
    "The technician's workbench of the RQ-270 remote I/O module: trend, configuration files\n"
    "and scan, on the link the program's settings file names (windows in Czech).\n"
    "\n"
    "  --version   the version of rq270-studio\n"
    "  --help, -h  this help\n"
    "\n"
    "The options every Qt program takes (such as -platform and -style) are passed to Qt.\n";

}  // namespace

int main(int argc, char** argv) {
    // Answered before the application object, which would need a display.
    if (const int status = platform::AnswerInfoOption(argc, argv, "rq270-studio", kHelp);
        status >= 0)
        return status;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("rq270-studio"));
    QApplication::setOrganizationName(QStringLiteral("rq270"));
    QApplication::setDesktopFileName(QStringLiteral("rq270-studio"));
    QApplication::setWindowIcon(ProgramIcon(QStringLiteral(":/rq270-studio.svg")));
    InstallQtCzechTranslation(application);
    studio::SpeakCzech();
    // The link settings as the program and rq270ctl find them: its settings file, by the
    // same rule, over the defaults.
    TData settings;
    SetDefaults(&settings);
    ReadSettings(&settings);
    // The window's size, place and choices per user (~/.config/rq270/rq270-studio.conf);
    // the program's own settings file is never written.
    QSettings layout;
    studio::StudioWindow window(settings, &layout);
    window.show();
    return application.exec();
}
